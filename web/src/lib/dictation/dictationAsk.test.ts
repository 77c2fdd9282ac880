import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../tests/fake-native';
import { NotchPage } from '$lib/notch/notchPage.svelte';
import { DictationController, SilenceGate, rms } from './dictationController.svelte';

describe('ask mode silence', () => {
  it('measures a window and stops only after speech and 1.5 s of quiet', () => {
    expect(rms(new Float32Array([0.5, -0.5, 0.5, -0.5]))).toBeCloseTo(0.5);
    expect(rms(new Float32Array([]))).toBe(0);
    const gate = new SilenceGate();
    const steps: [number, number, boolean][] = [
      // [level, time, stops]
      [0.001, 0, false], // quiet before anyone spoke never stops
      [0.001, 5_000, false],
      [0.2, 5_100, false],
      [0.01, 6_000, false],
      [0.016, 6_500, false], // still speech
      [0.0, 7_999, false],
      [0.0, 8_000, true]
    ];
    for (const [level, time, stops] of steps) expect(gate.quietAfterSpeech(level, time)).toBe(stops);
  });

  it('reads a chunk of 16-bit samples window by window, as full-scale levels', () => {
    const gate = new SilenceGate();
    const chunk = (levels: number[]) => Int16Array.from(levels.flatMap((level) => new Array(512).fill(Math.round(level * 32_767))));
    expect(gate.chunkEndsSpeech(chunk([0.2, 0]), 0)).toBe(false);
    expect(gate.chunkEndsSpeech(chunk([0, 0.02]), 1_000)).toBe(false);
    expect(gate.chunkEndsSpeech(chunk([0, 0]), 2_499)).toBe(false);
    expect(gate.chunkEndsSpeech(chunk([0, 0]), 2_500)).toBe(true);
  });
});

describe('accessibility guidance', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let dictation: DictationController;

  function setUp(commands: FakeScenario['commands']) {
    fake = installFakeNative({ commands: { notch_log: { result: null }, ...commands } });
    notch = new NotchPage();
    dictation = new DictationController(notch);
    dictation.install();
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
  });

  it('waits for the grant and reports it ready', async () => {
    setUp({
      request_accessibility_access: { result: false },
      check_accessibility_access: [{ result: false }, { error: 'busy' }, { result: true }]
    });
    const running = dictation.accessibilityAction('accessibility');
    await vi.advanceTimersByTimeAsync(1);
    expect(notch.s.dictationFeedback).toBe('accessibility_checking');
    await vi.advanceTimersByTimeAsync(2_000);
    await running;
    expect(notch.s.dictationFeedback).toBe('accessibility_ready');
    expect(fake.callsOf('check_accessibility_access')).toHaveLength(3);
  });

  it('gives up after 16 checks and walks on to the settings, then to reopening', async () => {
    setUp({
      request_accessibility_access: { error: 'denied' },
      check_accessibility_access: { result: false },
      open_accessibility_settings: { result: null },
      restart_app: { error: 'not allowed' }
    });
    const running = dictation.accessibilityAction('accessibility');
    await vi.advanceTimersByTimeAsync(9_000);
    await running;
    expect(fake.callsOf('check_accessibility_access')).toHaveLength(16);
    expect(notch.s.dictationFeedback).toBe('accessibility_settings');

    const settings = dictation.accessibilityAction('accessibility_settings');
    await vi.advanceTimersByTimeAsync(1);
    await settings;
    expect(notch.s.dictationFeedback).toBe('accessibility_repair');
    const reopen = dictation.accessibilityAction('accessibility_repair');
    await vi.advanceTimersByTimeAsync(1);
    await reopen;
    expect(fake.callsOf('notch_log').map((call) => call.message)).toContainEqual(expect.stringMatching(/^could not reopen Voro: ./));
    await vi.advanceTimersByTimeAsync(12_000);
    expect(notch.s.dictationFeedback).toBe('');
  });
});
