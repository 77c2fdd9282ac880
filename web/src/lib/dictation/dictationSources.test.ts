import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative } from '../../../tests/fake-native';
import { contractAnswer, eventPayload } from '../../../tests/contracts';
import { NotchPage } from '$lib/notch/notchPage.svelte';
import { bytesToBase64, floatToPcm16 } from '$lib/audio/pcm';
import { MICROPHONE_AUDIO_EVENT, MICROPHONE_DISCONNECTED, MICROPHONE_ENDED_EVENT, NO_MICROPHONE_AUDIO } from '$lib/audio/nativeMicrophone';
import { DictationController } from './dictationController.svelte';

/**
 * A held dictation key under microphones that behave as real sources do: one that opens slowly, one that delivers
 * its first audio late or in blocks of seconds, one that ends mid-hold or before its start answered, one that never
 * delivers. The pill shows the recording at the key in every case; the audio reaches the stream as soon as it came;
 * what the page is told at the end is true of what was heard.
 */

const quiet = { result: null };
const STEP_MS = 10;

/** What the source does at a time after the key: `chunks` of 1,024 samples (64 ms each) at once, or its end. */
type SourceStep = { atMs: number; chunks: number } | { atMs: number; ended: true };

interface Row {
  name: string;
  opensAfterMs: number;
  source: SourceStep[];
  holdMs: number;
  /** When the first audio reached the stream, after the key; null when none did. */
  firstSendAtMs: number | null;
  /** What the page says in the end: the text delivered, or the error shown. */
  told: { delivered: string } | { error: string; atMs: number };
}

const rows: Row[] = [
  // The stream connects (150 ms here) once the microphone answered; what came meanwhile waits for it.
  { name: 'opens slowly', opensAfterMs: 1_500, source: [{ atMs: 1_600, chunks: 12 }], holdMs: 2_500, firstSendAtMs: 1_650, told: { delivered: 'Send the deck to Dana.' } },
  { name: 'delivers late', opensAfterMs: 0, source: [{ atMs: 1_900, chunks: 12 }], holdMs: 2_500, firstSendAtMs: 1_900, told: { delivered: 'Send the deck to Dana.' } },
  {
    name: 'delivers in blocks',
    opensAfterMs: 0,
    source: [
      { atMs: 2_000, chunks: 31 },
      { atMs: 4_000, chunks: 31 }
    ],
    holdMs: 4_500,
    firstSendAtMs: 2_000,
    told: { delivered: 'Send the deck to Dana.' }
  },
  {
    name: 'ends mid-hold',
    opensAfterMs: 0,
    source: [
      { atMs: 100, chunks: 20 },
      { atMs: 1_500, ended: true }
    ],
    holdMs: 5_000,
    firstSendAtMs: 150,
    told: { error: MICROPHONE_DISCONNECTED, atMs: 1_500 }
  },
  { name: 'ends before its start answered', opensAfterMs: 800, source: [{ atMs: 300, ended: true }], holdMs: 2_000, firstSendAtMs: null, told: { error: MICROPHONE_DISCONNECTED, atMs: 800 } },
  { name: 'never delivers', opensAfterMs: 0, source: [], holdMs: 3_000, firstSendAtMs: null, told: { error: NO_MICROPHONE_AUDIO, atMs: 3_000 } }
];

describe('a dictation under sources that deliver late, in blocks or end', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let dictation: DictationController;
  let heard = 0;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
  });

  function speak(chunks: number): void {
    for (let index = 0; index < chunks; index += 1, heard += 1) {
      const samples = floatToPcm16(new Float32Array(1_024).fill(0.2 + (heard % 50) / 100));
      fake.push(MICROPHONE_AUDIO_EVENT, { captureId: 1, audioBase64: bytesToBase64(samples) });
    }
  }

  it.each(rows)('$name', async (row) => {
    heard = 0;
    fake = installFakeNative({
      commands: {
        get_app_preferences: { result: { microphone_device_id: null } },
        start_page_microphone: { ...contractAnswer('start_page_microphone#started').answer, afterMs: row.opensAfterMs },
        stop_page_microphone: quiet,
        get_auth_status: { result: { team_id: 'team-a' } },
        voro_dictation_begin: { result: { sessionId: 'dict-1', target: { appName: 'Slack', appKind: 'slack' }, needsAccessibility: false } },
        voro_dictation_target: quiet,
        voro_dictation_cancel: quiet,
        voro_dictation_stream_start: { result: { sessionId: 'stream-1' }, afterMs: 150 },
        voro_dictation_stream_send_audio: quiet,
        voro_dictation_stream_cancel: quiet,
        voro_dictation_stream_finish: { result: { text: 'send the deck to dana' } },
        voro_dictation_deliver: { result: { delivery: 'inline', reason: null, appKind: 'slack' } },
        crm_api: { result: { text: 'Send the deck to Dana.' } },
        set_mic_owner: quiet,
        notch_log: quiet,
        notch_collapse: quiet,
        notch_hotkey_input_end: quiet
      }
    });
    notch = new NotchPage();
    dictation = new DictationController(notch, () => Date.now());
    dictation.install();
    const sends = () => fake.callsOf('voro_dictation_stream_send_audio');

    const key = Date.now();
    void dictation.start('paste');
    // At the key, whatever the source will do.
    expect(notch.pill).toBe('recording');
    let firstSendAtMs: number | null = null;
    let toldAtMs: number | null = null;
    let told: [string, string] | null = null;
    for (let at = 0; at < row.holdMs; at += STEP_MS) {
      for (const step of row.source.filter((step) => step.atMs === at)) {
        if ('ended' in step) fake.push(MICROPHONE_ENDED_EVENT, eventPayload('microphone-ended#ended').payload);
        else speak(step.chunks);
      }
      await vi.advanceTimersByTimeAsync(STEP_MS);
      if (firstSendAtMs === null && sends().length > 0) firstSendAtMs = Date.now() - key - STEP_MS;
      if (toldAtMs === null && notch.s.error !== '') [toldAtMs, told] = [Date.now() - key - STEP_MS, [notch.s.error, notch.pill]];
      // Until it is told otherwise, the pill keeps the recording.
      if (toldAtMs === null) expect(notch.pill).toBe('recording');
    }
    void dictation.finish();
    for (let turn = 0; turn < 400 && (notch.s.transcribing || notch.s.recording); turn += 1) await vi.advanceTimersByTimeAsync(1);
    if (toldAtMs === null && notch.s.error !== '') [toldAtMs, told] = [row.holdMs, [notch.s.error, notch.pill]];

    expect(firstSendAtMs).toBe(row.firstSendAtMs);
    // Every chunk heard reached the stream, in order, unless the recording was cut.
    if ('delivered' in row.told) {
      const levels = sends().map((call) => new Int16Array(Uint8Array.from(atob(call.audioBase64 as string), (c) => c.charCodeAt(0)).buffer)[0]);
      expect(levels).toEqual(Array.from({ length: heard }, (_, index) => floatToPcm16(new Float32Array([0.2 + (index % 50) / 100]))[0]));
      expect(fake.callsOf('voro_dictation_deliver')).toEqual([{ sessionId: 'dict-1', text: row.told.delivered }]);
      expect(notch.s.error).toBe('');
    } else {
      expect([told, toldAtMs]).toEqual([[row.told.error, 'error'], row.told.atMs]);
      expect(fake.callsOf('voro_dictation_deliver')).toEqual([]);
      expect(fake.callsOf('voro_dictation_cancel')).toEqual([{ sessionId: 'dict-1' }]);
      expect(fake.callsOf('stop_page_microphone')).toEqual([{ captureId: 1 }]);
    }
    expect(fake.callsOf('set_mic_owner').at(-1)).toEqual({ owner: 'none' });
  });
});
