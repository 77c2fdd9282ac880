import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../../tests/fake-native';
import { NotchPage } from '../notchPage.svelte';
import { LiveCall, SETTINGS_UNAVAILABLE } from './liveCall.svelte';
import { CallIdentification } from './callIdentification.svelte';

const quiet = { result: null };
const target = { call_id: 'c1', stream_generation: 7 };
const running = (processing: boolean, signals = false) => ({ result: { active: true, call_id: 'c1', stream_generation: 7, processing_enabled: processing, signals_enabled: signals } });
const detail = (state: string, extra: Record<string, unknown> = {}) => ({ result: { call: { id: 'c1', state, started_at: '1970-01-01T00:00:10Z', customer_capture_degraded_at: null, ...extra } } });

function scenario(commands: FakeScenario['commands']): FakeScenario {
  return {
    commands: {
      live_call_stream_status: { result: { active: false } },
      get_call_state: { result: 'zoom' },
      live_call_detail: detail('streaming'),
      live_call_stream_stop: quiet,
      meeting_get_context: { result: { ...target, customer_capture_unavailable: false, customer_capture_degraded: false } },
      system_audio_capture_status: { result: { active: true, degraded_reason: null, permission_denied: false } },
      start_system_audio_capture: { result: { active: true, degraded_reason: null, permission_denied: false } },
      stop_system_audio_capture: quiet,
      start_native_microphone_capture: { result: { active: true } },
      stop_native_microphone_capture: quiet,
      live_call_stream_set_rep_sample_rate: quiet,
      live_call_stream_wait_transcription_ready: quiet,
      live_call_stream_report_customer_capture_unavailable: quiet,
      meeting_report_customer_capture_unavailable: quiet,
      meeting_set_customer_capture_unavailable: quiet,
      get_app_preferences: { result: { signals_enabled: true } },
      list_audio_input_devices: { result: [] },
      set_mic_owner: quiet,
      notch_log: quiet,
      notch_call_mode: quiet,
      'plugin:event|emit': quiet,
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

describe('a live call after a reload and its guest audio', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let call: LiveCall;
  const sent = (command: string) => fake.callsOf(command);
  const logged = () => sent('notch_log').map((entry) => entry.message);
  /** An event as the page's listener hands it on. */
  const hear = (event: string, payload: unknown) => (notch as unknown as { dispatch(name: string, value: unknown): void }).dispatch(event, payload);

  function setUp(commands: FakeScenario['commands'] = {}) {
    fake = installFakeNative(scenario(commands));
    notch = new NotchPage();
    call = new LiveCall(notch, () => Date.now());
    call.install();
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(70_000);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
  });

  it('takes back a stream still running for the detected call, with its lanes and the elapsed time', async () => {
    setUp({ live_call_stream_status: running(true, true) });
    await drive(call.syncStream());
    expect([notch.s.liveCallId, call.streamGeneration, notch.s.liveCallState, notch.s.callPlatform, notch.transcriptionPaused]).toEqual(['c1', 7, 'streaming', 'zoom', false]);
    expect(sent('start_native_microphone_capture')).toMatchObject([{ callId: 'c1', streamGeneration: 7 }]);
    expect(sent('live_call_stream_stop')).toEqual([]);
    // Started at 10 s, now 70 s; the count moves on each second while the call streams.
    expect(call.elapsedSeconds).toBe(60);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(call.elapsedLabel).toBe('1:03');
  });

  it.each([
    ['a call the service finished', { live_call_detail: detail('ready') }],
    ['a call the detector no longer sees', { get_call_state: { result: '' } }]
  ])('stops the stream of %s', async (_name, commands) => {
    setUp({ live_call_stream_status: running(true), ...commands });
    await drive(call.syncStream());
    expect(sent('live_call_stream_stop')).toEqual([{ callId: 'c1', streamGeneration: 7 }]);
    expect(notch.s.liveCallId).toBeNull();
  });

  it('adopts a paused stream without its microphone and reports guest audio the meeting window lost', async () => {
    setUp({
      live_call_stream_status: running(false),
      meeting_get_context: { result: { ...target, customer_capture_unavailable: true, customer_capture_degraded: false } }
    });
    await drive(call.syncStream());
    expect(notch.transcriptionPaused).toBe(true);
    expect(sent('start_native_microphone_capture')).toEqual([]);
    expect(sent('meeting_report_customer_capture_unavailable')).toEqual([{ callId: 'c1', streamGeneration: 7 }]);
    // Processing is off: system audio is not restarted for a paused call.
    expect(sent('start_system_audio_capture')).toEqual([]);
  });

  it('restarts system audio when the reloaded page finds it down', async () => {
    setUp({ live_call_stream_status: running(true), system_audio_capture_status: { result: { active: false, degraded_reason: null, permission_denied: false } } });
    await drive(call.syncStream());
    expect(sent('stop_system_audio_capture')).toEqual([{ callId: 'c1', streamGeneration: 7 }]);
    expect(sent('start_system_audio_capture')).toEqual([{ callId: 'c1', streamGeneration: 7, platform: 'zoom' }]);
  });

  it('tells the meeting window cache about guest capture and reports its failure', async () => {
    setUp({ live_call_stream_status: running(true) });
    await drive(call.syncStream());
    notch.s.liveCallState = 'streaming';
    hear('voro://call-audio-status', { ...target, source: 'customer', stage: 'capture', status: 'failed', health_event: 'capture_unavailable' });
    hear('voro://call-audio-status', { ...target, source: 'rep', stage: 'capture', status: 'failed', message: 'No audio' });
    hear('voro://call-audio-status', { ...target, stream_generation: 6, source: 'customer', status: 'failed' });
    await vi.advanceTimersByTimeAsync(10);
    expect(sent('meeting_set_customer_capture_unavailable')).toEqual([{ callId: 'c1', streamGeneration: 7, unavailable: true }]);
    expect(sent('live_call_stream_report_customer_capture_unavailable')).toHaveLength(1);
    expect(call.systemAudioWarning).toContain('Guest capture: Guest audio isn’t being captured.');
  });

  it('retries guest capture once at a time and falls back to the second settings pane', async () => {
    setUp({
      live_call_stream_status: running(true),
      start_system_audio_capture: { result: { active: true, degraded_reason: null, permission_denied: false }, afterMs: 100 },
      open_screen_recording_settings: { error: 'no pane' },
      open_system_audio_settings: { error: 'no pane' }
    });
    await drive(call.syncStream());
    hear('voro://meeting-customer-capture-retry-requested', target);
    hear('voro://meeting-customer-capture-retry-requested', target);
    await vi.advanceTimersByTimeAsync(200);
    expect(sent('start_system_audio_capture')).toHaveLength(1);
    expect(sent('plugin:event|emit').at(-1)).toMatchObject({ event: 'voro://meeting-capture-state', payload: { ...target, state: 'listening' } });

    hear('voro://meeting-customer-capture-settings-requested', target);
    await vi.advanceTimersByTimeAsync(10);
    expect(call.systemAudioError).toBe(SETTINGS_UNAVAILABLE);
    expect(logged()).toEqual(expect.arrayContaining(['preferred customer-capture settings pane failed: no pane', 'fallback customer-capture settings pane failed: no pane']));
  });
});

describe('identifying who is on a registered call', () => {
  beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));

  const identifyAnswer = {
    participants: [
      { name: 'Dana Reyes', email: 'dana@acme.io', contact_id: 'k-dana' },
      { name: 'Lee Park', email: 'lee@acme.io', contact_id: null, company_name: 'Acme' }
    ],
    candidates: [{ contact_id: 'k-dana', contact_name: 'Dana Reyes', company_name: 'Acme', lifecycle_status: 'active' }],
    best: { contact_id: 'k-dana', auto_attach: true, identified_via: 'calendar_attendee', confidence: 0.93 }
  };

  async function identify(commands: FakeScenario['commands']) {
    const fake = installFakeNative({
      commands: {
        notch_log: quiet,
        current_calendar_call_signals: { result: { attendeeEmails: ['Dana@Acme.io', 'not-an-email'], attendees: [{ name: 'Dana Reyes', email: 'dana@acme.io' }], eventTitle: 'Acme renewal' } },
        current_call_candidate_names: { result: ['Dana'] },
        identify_call: { result: identifyAnswer },
        live_call_set_contact: quiet,
        live_call_set_participants: quiet,
        live_call_set_caller_identity: quiet,
        current_call_identity: { result: { phone_number: ' +1 415 555 0100 ', display_name: 'Dana Reyes' } },
        ...commands
      }
    });
    const notch = new NotchPage();
    const identification = new CallIdentification(notch);
    await identification.run({
      callId: 'c1',
      platform: 'zoom',
      windowTitle: 'Zoom Meeting',
      meetingUrl: 'https://zoom.us/j/1',
      callerPhone: null,
      chosenAttendees: null,
      externalCalendarEventId: null,
      isCurrent: () => true
    });
    return { fake, notch, identification };
  }

  it('links an automatic match, names the new people and records every participant', async () => {
    const { fake, notch, identification } = await identify({});
    expect(fake.callsOf('identify_call')[0]).toMatchObject({ attendeeEmails: ['dana@acme.io'], candidateNames: ['Zoom Meeting', 'Dana'], meetingUrl: 'https://zoom.us/j/1' });
    expect(fake.callsOf('live_call_set_contact')).toEqual([{ callId: 'c1', contactId: 'k-dana' }]);
    expect(notch.activeContact).toMatchObject({ id: 'k-dana', firstName: 'Dana', companyName: 'Acme' });
    expect(identification.title).toBe('Acme renewal');
    expect(identification.matchLine).toBe('Dana Reyes · Acme · matched from calendar attendee');
    expect(identification.matchNote).toBe('Matched Dana Reyes from calendar attendee · 1 new person from Acme — add them from the meeting window.');
    expect(fake.callsOf('live_call_set_participants')).toEqual([
      {
        callId: 'c1',
        names: [],
        attendees: [
          { name: 'Dana Reyes', email: 'dana@acme.io', contactId: 'k-dana' },
          { name: 'Lee Park', email: 'lee@acme.io', contactId: null }
        ]
      }
    ]);
  });

  it('asks for review when the link fails, and names the caller when nobody is known', async () => {
    const failed = await identify({ live_call_set_contact: { error: 'offline' } });
    expect(failed.identification.identified).toBeNull();
    expect(failed.identification.matchNote).toContain('Voro found a likely CRM match, but could not attach it.');
    expect(failed.fake.callsOf('notch_log').map((entry) => entry.message)).toContain('live_call_set_contact failed for automatic match: offline');

    const unknown = await identify({ current_calendar_call_signals: { error: 'no calendar' }, identify_call: { result: { participants: [], candidates: [] } } });
    expect(unknown.fake.callsOf('live_call_set_participants')).toEqual([]);
    expect(unknown.fake.callsOf('live_call_set_caller_identity')).toEqual([]);
    expect(unknown.identification.matchNote).toBe('');
  });
});
