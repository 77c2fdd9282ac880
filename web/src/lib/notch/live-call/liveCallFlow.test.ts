import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../../tests/fake-native';
import { NotchPage } from '../notchPage.svelte';
import { INTEGRITY_REASON, LiveCall, NO_LIFECYCLE_TARGET } from './liveCall.svelte';
import { ActFlow } from '../assistant/actFlow.svelte';
import { ChatFlow } from '../assistant/chatFlow.svelte';

const quiet = { result: null };
const stream = (generation: number | null = 7) => ({ result: { active: true, call_id: 'c1', stream_generation: generation } });

function scenario(commands: FakeScenario['commands'] = {}): FakeScenario {
  return {
    commands: {
      live_call_stream_status: { result: { active: false } },
      crm_get_active_contact: quiet,
      notch_call_mode: quiet,
      live_call_start: { result: { call: { id: 'c1' } } },
      live_call_confirm_consent: quiet,
      live_call_stream_start: stream(),
      live_call_stream_set_processing_enabled: quiet,
      live_call_stream_wait_transcription_ready: quiet,
      live_call_stream_set_rep_sample_rate: quiet,
      start_native_microphone_capture: { result: { active: true } },
      stop_native_microphone_capture: quiet,
      start_system_audio_capture: { result: { active: true } },
      stop_system_audio_capture: quiet,
      meeting_prepare: quiet,
      meeting_close: quiet,
      live_call_stream_stop: quiet,
      live_call_finalize: quiet,
      get_app_preferences: { result: { signals_enabled: false } },
      list_audio_input_devices: { result: [] },
      set_mic_owner: quiet,
      notch_log: quiet,
      notch_collapse: quiet,
      notch_expand_call_log: quiet,
      force_call_end: { result: true },
      simulate_call_end: quiet,
      crm_api: { result: { call: { id: 'c1', state: 'ready' }, summary: { payload: { call_summary: 'Done.' } } } },
      ...commands
    }
  };
}

/** Runs a flow to its end, letting the fake native side answer on later timer turns. */
async function drive<T>(flow: Promise<T>): Promise<T> {
  let done = false;
  const result = flow.finally(() => (done = true));
  for (let turn = 0; turn < 400 && !done; turn += 1) await vi.advanceTimersByTimeAsync(1);
  return result;
}

const started = { platform: 'zoom', meeting_url: 'https://zoom.us/j/1', window_title: 'Acme renewal', detector_session_id: 'd1', started_at_ms: 0, manual: false };

describe('live call in the notch', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let call: LiveCall;

  const setUp = (commands: FakeScenario['commands'] = {}) => {
    fake = installFakeNative(scenario(commands));
    notch = new NotchPage();
    call = new LiveCall(notch, () => Date.now());
  };
  const sent = (command: string) => fake.callsOf(command);

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => vi.useRealTimers());

  it('registers a detected call, asks for consent and starts the stream and both lanes in order', async () => {
    setUp();
    await drive(call.callStarted(started));
    expect(notch.s.liveCallState).toBe('awaiting_consent');
    expect(call.consentTitle).toBe('Acme renewal');
    await drive(call.startTranscription(true));
    expect(notch.s.liveCallState).toBe('streaming');
    // The microphone lane waits for its own readiness ("rep") alongside; the call's steps keep their order.
    const order = fake.calls
      .filter((entry) => entry.args.source !== 'rep')
      .map((entry) => entry.command)
      .filter((name) =>
      [
        'live_call_confirm_consent',
        'live_call_stream_status',
        'live_call_stream_start',
        'live_call_stream_set_processing_enabled',
        'live_call_stream_wait_transcription_ready',
        'start_system_audio_capture',
        'meeting_prepare'
      ].includes(name)
    );
    expect(order.slice(1)).toEqual([
      'live_call_confirm_consent',
      'live_call_stream_status',
      'live_call_stream_start',
      'live_call_stream_set_processing_enabled',
      'live_call_stream_wait_transcription_ready',
      'start_system_audio_capture',
      'meeting_prepare'
    ]);
    expect(sent('set_mic_owner')).toContainEqual({ owner: 'call' });
  });

  it('fails a start whose stream names no generation', async () => {
    setUp({ live_call_stream_start: stream(null) });
    await drive(call.callStarted(started));
    await drive(call.startTranscription(true));
    expect(notch.s.liveCallState).toBe('failed');
    expect(notch.liveCallError).toBe(NO_LIFECYCLE_TARGET);
  });

  it('shows a failed start and a failed save as sentences, with what the connection and the service said in the log', async () => {
    const logged = () => sent('notch_log').map((entry) => entry.message);
    setUp({ live_call_stream_start: { error: 'secure call stream connection failed: websocket upgrade refused: HTTP 404' } });
    await drive(call.callStarted(started));
    await drive(call.startTranscription(true));
    expect(notch.s.liveCallState).toBe('failed');
    expect(notch.liveCallError).toBe('Live transcription failed — try again.');
    expect(logged()).toContainEqual(expect.stringContaining('websocket upgrade refused: HTTP 404'));

    const cases: [string, string | null][] = [
      ['{"detail":[{"loc":["body","duration_seconds"],"msg":"value is not a valid integer"}]}', ''],
      ['{"error":"Voro could not save this call.","code":"conflict"}', 'Voro could not save this call.']
    ];
    for (const [body, shown] of cases) {
      setUp({ live_call_finalize: { error: body } });
      await drive(call.callStarted(started));
      await drive(call.startTranscription(true));
      await drive(call.callEnded({ detector_session_id: 'd1' }));
      expect(notch.s.savedCallSnapshot).toMatchObject({ moment: 'failed', error: shown });
      expect(logged()).toContainEqual(`call save failed: ${body}`);
    }
  });

  it('ends a start silently when the call ends during the transcription wait', async () => {
    setUp({ live_call_stream_wait_transcription_ready: { result: null, afterMs: 1_000 } });
    await drive(call.callStarted(started));
    const starting = call.startTranscription(true);
    await vi.advanceTimersByTimeAsync(50);
    await drive(call.callEnded({ detector_session_id: 'd1' }));
    await vi.advanceTimersByTimeAsync(1_000);
    await drive(starting);
    expect(notch.s.liveCallState).toBe('idle');
    expect(notch.liveCallError).toBe('');
    expect(sent('start_system_audio_capture')).toEqual([]);
  });

  it('finalises with the integrity reason when the guest-audio report is not acknowledged in 4 s', async () => {
    setUp({
      start_system_audio_capture: { result: { active: false, degraded_reason: 'no permission', permission_denied: true } },
      live_call_stream_report_customer_capture_unavailable: { result: null, afterMs: 60_000 },
      meeting_report_customer_capture_unavailable: quiet
    });
    await drive(call.callStarted(started));
    await drive(call.startTranscription(true));
    await vi.advanceTimersByTimeAsync(5_000);
    const ending = call.callEnded({ detector_session_id: 'd1' });
    await vi.advanceTimersByTimeAsync(3_990);
    expect(sent('live_call_finalize')).toEqual([]);
    await drive(ending);
    expect(sent('live_call_finalize')).toEqual([{ callId: 'c1', durationSeconds: 5, failureReason: INTEGRITY_REASON }]);
  });

  it('counts a "not_found" finalisation of a ready call as saved and opens the close-the-loop card', async () => {
    setUp({ live_call_finalize: { error: 'live call not_found' }, live_call_detail: { result: { call: { state: 'ready' } } } });
    await drive(call.callStarted(started));
    await drive(call.startTranscription(true));
    await drive(call.callEnded({ detector_session_id: 'd1' }));
    expect(notch.s.showCallLog).toBe(true);
    expect(notch.s.savedCallSnapshot).toBeNull();
    expect(call.closeLoop.callId).toBe('c1');
  });

  it('ends a call started by hand that the post-call guard hides, and shows the next detected call', async () => {
    setUp();
    const told = vi.spyOn(console, 'info').mockImplementation(() => {});
    const unlinked = { ...started, meeting_url: null };
    await drive(call.callStarted(unlinked));
    await drive(call.callEnded({ detector_session_id: 'd1' }));
    await vi.advanceTimersByTimeAsync(5_000);
    await drive(call.callStarted({ ...unlinked, detector_session_id: 'd1b' }));
    expect(sent('force_call_end')).toHaveLength(0);
    expect(told).toHaveBeenCalledWith('ignoring call-started during post-call guard');
    await drive(call.callStarted({ ...unlinked, platform: 'other', detector_session_id: 'm1', manual: true }));
    expect(sent('force_call_end')).toHaveLength(1);
    expect(notch.s.detectorPlatform).toBeNull();
    const generation = notch.callGeneration;
    await drive(call.callEnded({ detector_session_id: 'm1' }));
    expect(notch.callGeneration).toBe(generation);

    await vi.advanceTimersByTimeAsync(12_000);
    await drive(call.callStarted({ ...started, detector_session_id: 'd2' }));
    expect(notch.s.detectorPlatform).toBe('zoom');
  });

  it('sends no finalisation when consent is declined', async () => {
    setUp();
    await drive(call.callStarted(started));
    await drive(call.endCall());
    expect(notch.s.liveCallState).toBe('idle');
    expect(notch.s.liveCallId).toBeNull();
    expect(sent('live_call_finalize')).toEqual([]);
    expect(sent('notch_call_mode').at(-1)).toEqual({ active: false });
  });

  it('ends a demo call asked for by the meeting window without stopping the stream', async () => {
    setUp();
    await drive(call.callStarted({ ...started, platform: 'demo' }));
    await drive(call.startTranscription(true));
    fake.calls.length = 0;
    await drive((call as unknown as { endRequestedByMeeting(payload: unknown): Promise<void> }).endRequestedByMeeting({ call_id: 'c1', stream_generation: 7 }));
    expect(sent('simulate_call_end')).toHaveLength(1);
    expect(sent('live_call_stream_stop')).toEqual([]);
  });

  it('polls the close-the-loop card until the summary is ready, and never past 90 s', async () => {
    const processing = { result: { call: { id: 'c1', state: 'processing' }, summary: null } };
    setUp({ crm_api: processing });
    notch.s.showCallLog = false;
    call.closeLoop.open({ id: 'c1', title: '', duration: 60, platform: 'zoom', moment: 'saving', failureReason: null, error: null });
    await vi.advanceTimersByTimeAsync(90_000);
    const atLimit = sent('crm_api').length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sent('crm_api').length).toBe(atLimit);
    expect(atLimit).toBeGreaterThan(40);

    fake.script({ crm_api: { result: { call: { id: 'c1', state: 'ready' }, summary: { payload: { call_summary: 'Pilot agreed.' } } } } });
    call.closeLoop.open({ id: 'c1', title: '', duration: 60, platform: 'zoom', moment: 'saving', failureReason: null, error: null });
    await vi.advanceTimersByTimeAsync(2_500);
    const afterReady = sent('crm_api').length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sent('crm_api').length).toBe(afterReady);
    expect(call.closeLoop.model?.summary).toBe('Pilot agreed.');
  });

  it('pauses a streaming call into a paused snapshot, and saves it with Done', async () => {
    setUp();
    await drive(call.callStarted(started));
    await drive(call.startTranscription(true));
    await vi.advanceTimersByTimeAsync(65_000);
    await drive(call.endCall());
    expect(sent('live_call_stream_set_processing_enabled').at(-1)).toEqual({ enabled: false, callId: 'c1', streamGeneration: 7 });
    expect(notch.s.savedCallSnapshot).toMatchObject({ id: 'c1', moment: 'paused', duration: 65 });
    expect(notch.transcriptionPaused).toBe(true);

    await drive(call.savePausedCall());
    expect(sent('live_call_stream_stop')).toContainEqual({ callId: 'c1', streamGeneration: 7 });
    expect(sent('live_call_finalize')).toEqual([{ callId: 'c1', durationSeconds: 65, failureReason: null }]);
    expect(notch.s.showCallLog).toBe(true);
  });

  it('tells a meeting window that loads mid-call the capture state it missed, and no window of another call', async () => {
    setUp();
    call.install();
    const hear = (event: string, payload: unknown) => (notch as unknown as { dispatch(name: string, value: unknown): void }).dispatch(event, payload);
    const published = () =>
      fake.callsOf('plugin:event|emit').filter((args) => args.event === 'voro://meeting-capture-state').map((args) => (args.payload as { state: string }).state);
    const askedAt = async (target: { call_id: string; stream_generation: number }) => {
      const before = published().length;
      hear('voro://meeting-capture-state-requested', target);
      await vi.advanceTimersByTimeAsync(10);
      return published().slice(before);
    };
    await drive(call.callStarted(started));
    await drive(call.startTranscription(true));
    expect(await askedAt({ call_id: 'c1', stream_generation: 7 })).toEqual(['listening']);
    expect(await askedAt({ call_id: 'c1', stream_generation: 6 })).toEqual([]);
    hear('voro://meeting-pause-requested', { call_id: 'c1', stream_generation: 7 });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(notch.transcriptionPaused).toBe(true);
    expect(await askedAt({ call_id: 'c1', stream_generation: 7 })).toEqual(['paused']);
  });

  it('retries a failed start from the state the call detail reports', async () => {
    setUp({ live_call_stream_start: [stream(null), stream(8)], live_call_detail: { result: { call: { state: 'awaiting_consent' } } } });
    await drive(call.callStarted(started));
    await drive(call.startTranscription(true));
    expect(notch.s.liveCallState).toBe('failed');
    await drive(call.retryCall());
    expect(notch.s.liveCallState).toBe('streaming');
    expect(call.streamGeneration).toBe(8);
    expect(sent('live_call_confirm_consent')).toHaveLength(2);
  });
});

describe('a call between the notch cards and the detector', () => {
  const meeting = { platform: 'google_meet', meeting_url: 'https://meet.google.com/abc-defg-hij', window_title: 'Pilot review', detector_session_id: 'd2', started_at_ms: 0, manual: false };
  const byHand = { platform: 'other', meeting_url: null, window_title: '', detector_session_id: 'm1', started_at_ms: 0, manual: true };

  let fake: FakeNative;
  let notch: NotchPage;
  let call: LiveCall;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    fake = installFakeNative(scenario({ get_detected_call_snapshot: quiet, live_call_detail: { result: { call: { state: 'ready' } } } }));
    notch = new NotchPage();
    call = new LiveCall(notch, () => Date.now());
  });
  afterEach(() => vi.useRealTimers());

  /** A call the page streamed and that ended: the close-the-loop card, or the failed save card. */
  const endStreamedCall = async () => {
    await drive(call.callStarted(started));
    await drive(call.startTranscription(true));
    await drive(call.callEnded({ detector_session_id: 'd1' }));
  };

  /** How the page gets to what it shows; the detector starts its call (or none) as the page shows it. */
  const pageStates = {
    consent: async (detected: Record<string, unknown> | null) => {
      if (detected) await drive(call.callStarted(detected));
    },
    close_the_loop: async (detected: Record<string, unknown> | null) => {
      await endStreamedCall();
      if (detected) await drive(call.callStarted(detected));
    },
    failed_save: async (detected: Record<string, unknown> | null) => {
      fake.script({ live_call_finalize: { error: 'Voro could not save this call.' } });
      await endStreamedCall();
      if (detected) await drive(call.callStarted(detected));
    }
  };
  const actions = {
    skip: () => call.endCall(),
    dismiss: () => call.closeLoop.finish(),
    dismiss_save_issue: () => call.dismissSaveIssue()
  };

  // page state × detector state × user action → what the user sees and what the detector holds afterwards. The
  // detector stand-in holds its call until the page ends it with force_call_end: a call started by hand is never
  // polled, and a detected one lasts while its evidence does.
  const cases: { page: keyof typeof pageStates; detector: string; detected: Record<string, unknown> | null; action: keyof typeof actions; sees: string; holds: 'its call' | 'nothing' }[] = [
    { page: 'consent', detector: 'a detected call', detected: started, action: 'skip', sees: 'idle', holds: 'its call' },
    { page: 'consent', detector: 'a call started by hand', detected: byHand, action: 'skip', sees: 'idle', holds: 'nothing' },
    { page: 'close_the_loop', detector: 'nothing', detected: null, action: 'dismiss', sees: 'idle', holds: 'nothing' },
    { page: 'close_the_loop', detector: 'a meeting detected behind the card', detected: meeting, action: 'dismiss', sees: 'call_consent', holds: 'its call' },
    { page: 'close_the_loop', detector: 'a call started by hand behind the card', detected: byHand, action: 'dismiss', sees: 'idle', holds: 'nothing' },
    { page: 'failed_save', detector: 'a meeting detected behind the card', detected: meeting, action: 'dismiss_save_issue', sees: 'call_consent', holds: 'its call' }
  ];

  it.each(cases)('$page card, detector holding $detector, $action: the user sees $sees and the detector holds $holds', async ({ page, detected, action, sees, holds }) => {
    await pageStates[page](detected);
    const held = () => (detected !== null && fake.callsOf('force_call_end').length === 0 ? detected : null);
    // Asked for its current call, the detector answers what it still holds.
    fake.script({ get_detected_call_snapshot: { result: held() } });
    await vi.advanceTimersByTimeAsync(15_000);
    await drive(Promise.resolve(actions[action]()));
    await vi.advanceTimersByTimeAsync(100);
    expect(notch.pill).toBe(sees);
    expect(held() ? 'its call' : 'nothing').toBe(holds);
    if (sees === 'call_consent') expect(call.consentTitle).toBe('Pilot review');
  });
  // What lies over a post-call card (the chat's shortcut, a held dictation, an error) or ends a call that is not
  // the card's leaves the card whole; once the user leaves it, the next call is offered.
  const covers: Record<string, () => Promise<void>> = {
    'the chat, then Escape': async () => {
      const chat = new ChatFlow(notch, new ActFlow(notch));
      chat.openChat();
      expect(notch.pill).toBe('chat');
      notch.cancelPill();
    },
    'a dictation': async () => {
      notch.s.recording = true;
      expect(notch.pill).toBe('recording');
      notch.s.recording = false;
      notch.closeTransientPill();
    },
    'an error that closes': async () => {
      notch.showFailure('Could not reach Voro');
      expect(notch.pill).toBe('error');
      await vi.advanceTimersByTimeAsync(2_500);
    },
    "the end of a call that is not the card's": async () => {
      await drive(call.callEnded({ detector_session_id: 'elsewhere' }));
    }
  };
  const cards = [
    { page: 'close_the_loop' as const, pill: 'call_log', leave: () => call.closeLoop.finish() },
    { page: 'failed_save' as const, pill: 'call_saved', leave: () => call.dismissSaveIssue() }
  ];
  it.each(cards.flatMap((card) => Object.keys(covers).map((cover) => ({ ...card, cover }))))(
    '$page card under $cover comes back, and the call after it is offered',
    async ({ page, pill, cover, leave }) => {
      fake.script({ crm_fetch_contacts: { result: [] }, team_list_members: { result: { members: [] } }, notch_expand: quiet, notch_hotkey_input_end: quiet });
      await pageStates[page](null);
      expect(notch.pill).toBe(pill);
      await covers[cover]();
      expect(notch.pill).toBe(pill);

      await drive(Promise.resolve(leave()));
      expect(notch.pill).toBe('idle');
      await vi.advanceTimersByTimeAsync(12_000);
      await drive(call.callStarted({ ...meeting, detector_session_id: 'next' }));
      expect(notch.pill).toBe('call_consent');
    }
  );
});
