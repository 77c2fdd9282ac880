import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../tests/fake-native';
import { contractAnswer } from '../../../tests/contracts';
import { NotchPage } from '$lib/notch/notchPage.svelte';
import { floatToPcm16 } from '$lib/audio/pcm';
import { DictationController } from './dictationController.svelte';
import { feedbackLine } from './feedback';
import { clearDictationMemory } from './memory';
import { dictationSummary } from './metrics';

/** Audio contexts of the page, each with the script processors it made; a test feeds buffers through them. */
const contexts: FakeAudioContext[] = [];

class FakeNode {
  connect(): void {}
  disconnect(): void {}
}
class FakeProcessor extends FakeNode {
  onaudioprocess: ((event: { inputBuffer: { getChannelData(channel: number): Float32Array } }) => void) | null = null;
}
class FakeAudioContext {
  readonly sampleRate: number;
  readonly destination = new FakeNode();
  readonly processors: FakeProcessor[] = [];
  constructor(options?: { sampleRate?: number }) {
    this.sampleRate = options?.sampleRate ?? 48_000;
    contexts.push(this);
  }
  createMediaStreamSource = () => new FakeNode();
  createGain = () => Object.assign(new FakeNode(), { gain: { value: 1 } });
  createScriptProcessor = () => {
    const processor = new FakeProcessor();
    this.processors.push(processor);
    return processor;
  };
  close = () => Promise.resolve();
}

/** Buffers of 1,024 samples into the recording; each carries its own level so their order can be told. */
function speak(buffers: number, level = 0.25): void {
  const processor = contexts.at(-1)?.processors[0];
  for (let index = 0; index < buffers; index += 1) {
    const samples = new Float32Array(1_024).fill(level + index / 100);
    processor?.onaudioprocess?.({ inputBuffer: { getChannelData: () => samples } });
  }
}

const quiet = { result: null };
const pasted = { result: { delivery: 'inline', reason: null, appKind: 'slack' } };

function scenario(commands: FakeScenario['commands']): FakeScenario {
  return {
    commands: {
      get_app_preferences: { result: { microphone_device_id: null } },
      get_auth_status: { result: { team_id: 'team-a' } },
      voro_dictation_begin: { result: { sessionId: 'dict-1', target: { appName: 'Slack', appKind: 'slack' }, needsAccessibility: false } },
      voro_dictation_target: quiet,
      voro_dictation_cancel: quiet,
      voro_dictation_stream_start: { result: { sessionId: 'stream-1' } },
      voro_dictation_stream_send_audio: quiet,
      voro_dictation_stream_cancel: quiet,
      voro_dictation_stream_finish: { result: { text: 'send the deck to dana' } },
      voro_dictation_deliver: pasted,
      crm_api: { result: { text: 'Send the deck to Dana.' } },
      set_mic_owner: quiet,
      notch_log: quiet,
      notch_collapse: quiet,
      notch_hotkey_input_end: quiet,
      ...commands
    }
  };
}

async function drive<T>(flow: Promise<T>): Promise<T> {
  let done = false;
  const result = flow.finally(() => (done = true));
  for (let turn = 0; turn < 400 && !done; turn += 1) await vi.advanceTimersByTimeAsync(1);
  return result;
}

describe('finishing a dictation', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let dictation: DictationController;
  const sent = (command: string) => fake.callsOf(command);

  function setUp(commands: FakeScenario['commands'] = {}) {
    fake = installFakeNative(scenario(commands));
    notch = new NotchPage();
    dictation = new DictationController(notch, () => Date.now());
    dictation.install();
  }

  /** One press of the dictation key: `buffers` of speech, then the release. */
  async function dictate(buffers: number): Promise<void> {
    await drive(dictation.start('paste'));
    speak(buffers);
    await vi.advanceTimersByTimeAsync(buffers * 64);
    await drive(dictation.finish());
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('AudioContext', FakeAudioContext);
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { getUserMedia: () => Promise.resolve({ getTracks: () => [{ stop() {} }] }) }
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
    contexts.length = 0;
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('does not hear a press under 500 ms and cancels its session', async () => {
    setUp();
    await dictate(7);
    expect(notch.s.dictationFeedback).toBe('silent');
    expect(sent('voro_dictation_cancel')).toEqual([{ sessionId: 'dict-1' }]);
    expect(sent('voro_dictation_stream_cancel')).toEqual([{ sessionId: 'stream-1' }]);
    expect(sent('voro_dictation_deliver')).toEqual([]);
  });

  it('stops a recording whose key went up while the microphone was still opening', async () => {
    setUp();
    let grant: (stream: unknown) => void = () => {};
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { getUserMedia: () => new Promise((resolve) => (grant = resolve)) }
    });
    const starting = dictation.start('paste');
    await vi.advanceTimersByTimeAsync(1);
    await dictation.finish();
    grant({ getTracks: () => [{ stop() {} }] });
    await drive(starting);
    await vi.advanceTimersByTimeAsync(200);
    expect(notch.s.recording).toBe(false);
    expect(notch.s.dictationFeedback).toBe('silent');
    expect(sent('voro_dictation_cancel')).toEqual([{ sessionId: 'dict-1' }]);
  });

  it('says that no microphone was found when the web view has none, and cancels the session', async () => {
    setUp();
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { getUserMedia: () => Promise.reject(new Error('Invalid constraint')) }
    });
    await drive(dictation.start('paste'));
    expect(notch.s.error).toBe('No microphone detected. Connect a mic and try again.');
    expect(notch.s.recording).toBe(false);
    expect(sent('voro_dictation_cancel')).toEqual([{ sessionId: 'dict-1' }]);
  });

  it('sends the chunks recorded before the stream answered after it, in order', async () => {
    setUp({ voro_dictation_stream_start: { result: { sessionId: 'stream-1' }, afterMs: 500 } });
    await drive(dictation.start('paste'));
    speak(3);
    expect(sent('voro_dictation_stream_send_audio')).toEqual([]);
    await vi.advanceTimersByTimeAsync(600);
    const levels = sent('voro_dictation_stream_send_audio').map((call) => {
      const bytes = Uint8Array.from(atob(call.audioBase64 as string), (char) => char.charCodeAt(0));
      return new Int16Array(bytes.buffer)[0];
    });
    expect(levels).toEqual([0.25, 0.26, 0.27].map((level) => floatToPcm16(new Float32Array([level]))[0]));
  });

  it('pastes the raw transcript when the polish of a plain dictation fails, and fails a rewrite', async () => {
    setUp({ crm_api: { error: 'service offline' } });
    await dictate(10);
    expect(sent('voro_dictation_deliver')).toEqual([{ sessionId: 'dict-1', text: 'send the deck to dana' }]);

    fake.script({ voro_dictation_stream_finish: { result: { text: 'make this a lot shorter, rewrite' } } });
    await dictate(10);
    expect(notch.s.error).toBe('service offline');
    expect(sent('voro_dictation_deliver')).toHaveLength(1);
    expect(sent('voro_dictation_cancel')).toContainEqual({ sessionId: 'dict-1' });
  });

  it('keeps the words of a dictation that was refused because the clipboard could not be saved', async () => {
    const refused = contractAnswer('voro_dictation_deliver#clipboard_not_saved').answer;
    setUp({ voro_dictation_deliver: refused });
    clearDictationMemory();
    localStorage.clear();
    await dictate(10);
    expect(notch.s.error).toBe('error' in refused ? refused.error : null);
    expect(dictationSummary('team-a')).toMatchObject({ lastText: 'Send the deck to Dana.', words: 0 });
  });

  it('shows the Accessibility guidance for the first clipboard fallback only', async () => {
    setUp({ voro_dictation_deliver: { result: { delivery: 'clipboard', reason: 'needs_accessibility', appKind: 'slack' } } });
    await dictate(10);
    expect(notch.s.dictationFeedback).toBe('accessibility');
    await vi.advanceTimersByTimeAsync(9_000);
    await dictate(10);
    expect(notch.s.dictationFeedback).toBe('clipboard');
  });

  it('says once that a restart brings pasting back after the accessibility connection was lost', async () => {
    setUp({ voro_dictation_deliver: contractAnswer('voro_dictation_deliver#accessibility_lost').answer });
    await dictate(10);
    expect(notch.s.dictationFeedback).toBe('accessibility_lost');
    expect(feedbackLine(notch.s.dictationFeedback)).toMatchObject({ line: 'Copied · Ctrl+V', detail: 'Restart Voro to paste into apps again' });
    await vi.advanceTimersByTimeAsync(6_000);
    await dictate(10);
    expect(notch.s.dictationFeedback).toBe('clipboard');
  });

  it.each([
    ['Ctrl+Shift+V', { result: { delivery: 'clipboard', reason: 'paste_failed', appKind: 'terminal', pasteKey: 'ctrl_shift_v' } }],
    ['Shift+Insert', contractAnswer('voro_dictation_deliver#primary_selection').answer]
  ])('names %s when the words were left for a terminal that pastes with it', async (key, answer) => {
    setUp({ voro_dictation_deliver: answer });
    await dictate(10);
    expect(feedbackLine(notch.s.dictationFeedback).line).toBe(`Copied · ${key}`);
  });
});
