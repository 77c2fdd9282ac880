import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative } from '../../../tests/fake-native';
import { contractAnswer } from '../../../tests/contracts';
import { NotchPage } from '$lib/notch/notchPage.svelte';
import { bytesToBase64, floatToPcm16 } from '$lib/audio/pcm';
import { MICROPHONE_AUDIO_EVENT, NO_MICROPHONE_AUDIO } from '$lib/audio/nativeMicrophone';
import { DictationController } from './dictationController.svelte';

/**
 * A tap of the dictation key (300 ms, too short to speak in) and a hold (2 s), each under a microphone that sends
 * audio, one that opens and sends nothing, a sound server that is stopped (the open fails at once), one that hangs
 * (the open fails at the native side's limit), one that is starting again (the open answers late, nothing comes) and
 * one that hangs once the capture is open (the stop answers late). A tap is the speaker's: "Couldn't hear you" at the
 * release, unless the microphone's failure was already told while the key was down. A hold that brought nothing is
 * the microphone's.
 */

const quiet = { result: null };
const STEP_MS = 10;
const UNAVAILABLE = (contractAnswer('start_page_microphone#sound_server_silent').answer as { error: string }).error;
const SILENT = 'silent';

interface Source {
  name: string;
  /** How the open answers: after this long, with the capture or with the native side's line. */
  open: { afterMs: number; fails?: boolean };
  /** When the source sends its 64 ms chunks after the key, and how many; none for a silent one. */
  audio: { atMs: number; chunks: number }[];
  stopAfterMs: number;
}

const sources: Record<string, Source> = {
  audio: { name: 'sends audio', open: { afterMs: 0 }, audio: [{ atMs: 50, chunks: 3 }, { atMs: 1_000, chunks: 12 }], stopAfterMs: 0 },
  noAudio: { name: 'sends nothing', open: { afterMs: 0 }, audio: [], stopAfterMs: 0 },
  stopped: { name: 'sound server stopped', open: { afterMs: 30, fails: true }, audio: [], stopAfterMs: 0 },
  hung: { name: 'sound server hung', open: { afterMs: 4_000, fails: true }, audio: [], stopAfterMs: 0 },
  restarting: { name: 'sound server starting again', open: { afterMs: 600 }, audio: [], stopAfterMs: 0 },
  hungOpen: { name: 'sound server hangs once open', open: { afterMs: 0 }, audio: [], stopAfterMs: 900 }
};

interface Row {
  source: Source;
  holdMs: number;
  /** The feedback code or error the pill shows, and when after the key. */
  told: { feedback: string } | { error: string };
  atMs: number;
}

const TAP = 300;
const HOLD = 2_000;
const rows: Row[] = [
  { source: sources.audio, holdMs: TAP, told: { feedback: SILENT }, atMs: TAP },
  { source: sources.noAudio, holdMs: TAP, told: { feedback: SILENT }, atMs: TAP },
  { source: sources.stopped, holdMs: TAP, told: { error: UNAVAILABLE }, atMs: 30 },
  { source: sources.hung, holdMs: TAP, told: { feedback: SILENT }, atMs: TAP },
  { source: sources.restarting, holdMs: TAP, told: { feedback: SILENT }, atMs: TAP },
  { source: sources.hungOpen, holdMs: TAP, told: { feedback: SILENT }, atMs: TAP },
  { source: sources.audio, holdMs: HOLD, told: { feedback: '' }, atMs: HOLD },
  // A hold is judged on its recording, after the last buffer's 70 ms and the capture's stop.
  { source: sources.noAudio, holdMs: HOLD, told: { error: NO_MICROPHONE_AUDIO }, atMs: HOLD + 70 },
  { source: sources.stopped, holdMs: HOLD, told: { error: UNAVAILABLE }, atMs: 30 },
  { source: sources.hung, holdMs: HOLD, told: { error: UNAVAILABLE }, atMs: 4_000 },
  { source: sources.restarting, holdMs: HOLD, told: { error: NO_MICROPHONE_AUDIO }, atMs: HOLD + 70 },
  { source: sources.hungOpen, holdMs: HOLD, told: { error: NO_MICROPHONE_AUDIO }, atMs: HOLD + 70 + 900 }
];

describe('a tap and a hold of the dictation key under each microphone', () => {
  let fake: FakeNative;
  let notch: NotchPage;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
  });

  it.each(rows.map((row) => ({ ...row, name: `${row.holdMs === TAP ? 'tap' : 'hold'}, ${row.source.name}` })))('$name', async (row) => {
    const { source } = row;
    const started = contractAnswer('start_page_microphone#started').answer;
    fake = installFakeNative({
      commands: {
        get_app_preferences: { result: { microphone_device_id: null } },
        start_page_microphone: source.open.fails ? { error: UNAVAILABLE, afterMs: source.open.afterMs } : { ...started, afterMs: source.open.afterMs },
        stop_page_microphone: { ...quiet, afterMs: source.stopAfterMs },
        get_auth_status: { result: { team_id: 'team-a' } },
        voro_dictation_begin: { result: { sessionId: 'dict-1', target: { appName: 'Slack', appKind: 'slack' }, needsAccessibility: false } },
        voro_dictation_target: quiet,
        voro_dictation_cancel: quiet,
        voro_dictation_stream_start: { result: { sessionId: 'stream-1' } },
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
    const dictation = new DictationController(notch, () => Date.now());
    dictation.install();

    const key = Date.now();
    const told = () => notch.s.error || notch.s.dictationFeedback;
    let toldAtMs: number | null = null;
    let first = '';
    void dictation.start('paste');
    const watch = async (untilMs: number) => {
      while (Date.now() - key < untilMs) {
        const at = Date.now() - key;
        for (const { chunks } of source.audio.filter((block) => block.atMs === at)) {
          for (let chunk = 0; chunk < chunks; chunk += 1) {
            const samples = floatToPcm16(new Float32Array(1_024).fill(0.3));
            fake.push(MICROPHONE_AUDIO_EVENT, { captureId: 1, audioBase64: bytesToBase64(samples) });
          }
        }
        await vi.advanceTimersByTimeAsync(STEP_MS);
        if (toldAtMs === null && told() !== '') [toldAtMs, first] = [Date.now() - key - STEP_MS, told()];
      }
    };
    await watch(row.holdMs);
    void dictation.finish();
    await vi.advanceTimersByTimeAsync(0);
    if (toldAtMs === null && told() !== '') [toldAtMs, first] = [row.holdMs, told()];
    // Whatever answers late afterwards changes nothing of what was told.
    await watch(6_000);

    if ('feedback' in row.told && row.told.feedback === '') {
      expect(fake.callsOf('voro_dictation_deliver')).toEqual([{ sessionId: 'dict-1', text: 'Send the deck to Dana.' }]);
      return;
    }
    const expected = 'error' in row.told ? row.told.error : row.told.feedback;
    expect([first, toldAtMs]).toEqual([expected, row.atMs]);
    expect(fake.callsOf('voro_dictation_deliver')).toEqual([]);
    expect(fake.callsOf('voro_dictation_cancel')).toEqual([{ sessionId: 'dict-1' }]);
    expect(notch.s.recording).toBe(false);
    expect(fake.callsOf('set_mic_owner').at(-1)).toEqual({ owner: 'none' });
    // A capture that opened was stopped, however late it opened.
    if (!source.open.fails) expect(fake.callsOf('stop_page_microphone')).toEqual([{ captureId: 1 }]);
  });
});
