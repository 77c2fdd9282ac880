import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../tests/fake-native';
import { contractAnswer } from '../../../tests/contracts';
import { NotchPage } from '$lib/notch/notchPage.svelte';
import { bytesToBase64, floatToPcm16 } from '$lib/audio/pcm';
import { MICROPHONE_AUDIO_EVENT } from '$lib/audio/nativeMicrophone';
import { DictationController } from './dictationController.svelte';
import { feedbackLine } from './feedback';
import { clearDictationMemory } from './memory';
import { dictationSummary } from './metrics';

let fake: FakeNative;

/** Chunks of 1,024 samples from the native microphone; each carries its own level so their order can be told. */
function speak(buffers: number, level = 0.25, captureId = 1): void {
  for (let index = 0; index < buffers; index += 1) {
    const samples = floatToPcm16(new Float32Array(1_024).fill(level + index / 100));
    fake.push(MICROPHONE_AUDIO_EVENT, { captureId, audioBase64: bytesToBase64(samples) });
  }
}

const quiet = { result: null };
const pasted = { result: { delivery: 'inline', reason: null, appKind: 'slack' } };

function scenario(commands: FakeScenario['commands']): FakeScenario {
  return {
    commands: {
      get_app_preferences: { result: { microphone_device_id: null } },
      start_page_microphone: contractAnswer('start_page_microphone#started').answer,
      stop_page_microphone: quiet,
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
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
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
    setUp({ start_page_microphone: { ...contractAnswer('start_page_microphone#started').answer, afterMs: 300 } });
    const starting = dictation.start('paste');
    await vi.advanceTimersByTimeAsync(1);
    await dictation.finish();
    await drive(starting);
    await vi.advanceTimersByTimeAsync(400);
    expect(notch.s.recording).toBe(false);
    expect(notch.s.dictationFeedback).toBe('silent');
    expect(sent('voro_dictation_cancel')).toEqual([{ sessionId: 'dict-1' }]);
    expect(sent('stop_page_microphone')).toEqual([{ captureId: 1 }]);
  });

  it.each(['no_microphone', 'sound_server_silent'])(
    'shows the native line when the microphone cannot start (%s), cancels the session and never opens its own',
    async (reason) => {
      const getUserMedia = vi.fn();
      vi.stubGlobal('navigator', { ...navigator, mediaDevices: { getUserMedia } });
      const failed = contractAnswer(`start_page_microphone#${reason}`).answer;
      setUp({ start_page_microphone: { ...failed, afterMs: 4_000 } });
      const starting = dictation.start('paste');
      await vi.advanceTimersByTimeAsync(4_001);
      await drive(starting);
      expect(notch.s.error).toBe('error' in failed ? failed.error : null);
      expect(notch.s.recording).toBe(false);
      expect(sent('voro_dictation_cancel')).toEqual([{ sessionId: 'dict-1' }]);
      expect(sent('voro_dictation_stream_start')).toEqual([]);
      expect(getUserMedia).not.toHaveBeenCalled();
      vi.unstubAllGlobals();
    }
  );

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
    expect(notch.s.dictationFeedback).toBe('clipboard:needs_accessibility');
  });

  it('says once that accessibility reconnects after the accessibility connection was lost', async () => {
    setUp({ voro_dictation_deliver: contractAnswer('voro_dictation_deliver#accessibility_lost').answer });
    await dictate(10);
    expect(notch.s.dictationFeedback).toBe('accessibility_lost');
    expect(feedbackLine(notch.s.dictationFeedback)).toMatchObject({ line: 'Copied · Ctrl+V', detail: 'Reconnecting accessibility for the next one' });
    await vi.advanceTimersByTimeAsync(6_000);
    await dictate(10);
    expect(feedbackLine(notch.s.dictationFeedback)).toMatchObject({ line: 'Copied · Ctrl+V', detail: 'The accessibility connection was lost' });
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
