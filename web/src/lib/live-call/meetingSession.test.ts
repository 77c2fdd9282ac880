import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeScenario } from '../../../tests/fake-native';
import { MeetingSession } from './meetingSession.svelte';

const context = (call_id: string | null, stream_generation: number | null, more: Record<string, unknown> = {}) => ({
  call_id,
  stream_generation,
  platform: 'zoom',
  contact_name: 'Dana',
  started_at_ms: null,
  title: null,
  customer_capture_unavailable: false,
  customer_capture_degraded: false,
  ...more
});

/** What the native side heard of the call's stream c1/1 before the page loaded. */
const heard = (audio_statuses: unknown[], live_note_status: unknown = null) => ({ call_id: 'c1', stream_generation: 1, audio_statuses, live_note_status });
const audio = (source: string, status: string, health_event: string | null, more: Record<string, unknown> = {}) => ({
  call_id: 'c1',
  stream_generation: 1,
  source,
  stage: 'capture',
  status,
  health_event,
  message: null,
  ...more
});

const notesPath = (callId: string) => `/v1/calls/${encodeURIComponent(callId)}/notes`;

/** A call whose loads all answer quietly; a test overrides what it looks at. */
function scenario(commands: FakeScenario['commands'] = {}, notes: FakeScenario['commands'][string] = { result: { markdown: '' } }): FakeScenario {
  return {
    commands: {
      meeting_get_context: { result: context('c1', 1) },
      meeting_get_call_status: { result: heard([]) },
      live_call_detail: { result: { participants: [] } },
      crm_fetch_contacts: { result: [] },
      crm_fetch_companies: { result: [] },
      meeting_request_end: { result: null },
      meeting_return_to_notch: { result: null },
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: notesPath('c1') }, answer: notes as never },
          { args: { method: 'GET', path: notesPath('c2') }, answer: { result: { markdown: '' } } },
          { args: { method: 'PUT' }, answer: { result: { updated_at: '2025-01-01T10:00:00Z' } } },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      },
      ...commands
    }
  };
}

const sync = (markdown: string, source_revision: number, call_id = 'c1', stream_generation = 1) => ({
  call_id,
  stream_generation,
  markdown,
  source: 'notch-workspace',
  source_revision
});

describe('meeting window session', () => {
  let session: MeetingSession;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    session = new MeetingSession();
  });
  afterEach(() => {
    session.tearDown();
    vi.useRealTimers();
  });

  const run = (ms = 50) => vi.advanceTimersByTimeAsync(ms);
  const puts = (fake: ReturnType<typeof installFakeNative>) =>
    fake.callsOf('crm_api').filter((args) => args.method === 'PUT');

  it('lets a context event that arrives during the first fetch win', async () => {
    const fake = installFakeNative(scenario({ meeting_get_context: { result: context('old', 1), afterMs: 200 } }));
    void session.start();
    await run(20);
    fake.push('voro://meeting-context', context('c2', 4));
    await run(500);
    expect(session.context.call_id).toBe('c2');
    expect(session.context.stream_generation).toBe(4);
  });

  it('keeps what is typed while the notes load', async () => {
    installFakeNative(scenario({}, { result: { markdown: 'from the service', updated_at: '2025-01-01T10:00:00Z' }, afterMs: 300 }));
    void session.start();
    await run(20);
    session.editNotes('typed first');
    await run(400);
    expect(session.notes.markdown).toBe('typed first');
  });

  it('opens a local draft the service lacks with "Save issue", and the next keystroke saves it', async () => {
    localStorage.setItem('voro.meeting.notes.c1', 'kept offline');
    const fake = installFakeNative(scenario());
    void session.start();
    await run();
    expect(session.notes).toMatchObject({ markdown: 'kept offline', status: 'error' });
    session.editNotes('kept offline!');
    await run(900);
    expect(puts(fake).map((args) => args.body)).toEqual([{ markdown: 'kept offline!' }]);
  });

  it('sends the newer text at once when a save fails after newer typing, without "Save issue"', async () => {
    const fake = installFakeNative(scenario());
    void session.start();
    await run();
    fake.script({
      crm_api: {
        byArgs: [
          { args: { method: 'PUT' }, answer: [{ error: 'offline', afterMs: 100 }, { result: { updated_at: '2025-01-01T10:00:00Z' } }] }
        ]
      }
    });
    session.editNotes('old');
    await run(900);
    session.editNotes('newer');
    const statuses: string[] = [];
    for (let step = 0; step < 20; step += 1) {
      await run(10);
      statuses.push(session.notes.status);
    }
    expect(puts(fake).map((args) => (args.body as { markdown: string }).markdown)).toEqual(['old', 'newer']);
    expect(statuses).not.toContain('error');
    expect(session.notes.status).toBe('saved');
  });

  it('applies a draft received before the context once the context arrives', async () => {
    const fake = installFakeNative(scenario({ meeting_get_context: { result: context(null, null) } }));
    void session.start();
    await run();
    fake.push('voro://call-notes-draft-sync', sync('from the notch', 1));
    await run();
    expect(session.notes.markdown).toBe('');
    fake.push('voro://meeting-context', context('c1', 1));
    await run();
    expect(session.notes.markdown).toBe('from the notch');
  });

  it('refuses its own and stale revisions, and takes revision 1 again for a new call', async () => {
    const fake = installFakeNative(scenario());
    void session.start();
    await run();
    fake.push('voro://call-notes-draft-sync', sync('two', 2));
    fake.push('voro://call-notes-draft-sync', sync('one', 1));
    fake.push('voro://call-notes-draft-sync', { ...sync('mine', 3), source: 'meeting-window' });
    await run();
    expect(session.notes.markdown).toBe('two');

    fake.push('voro://meeting-context', context('c2', 1));
    await run();
    fake.push('voro://call-notes-draft-sync', sync('new call', 1, 'c2'));
    await run();
    expect(session.notes.markdown).toBe('new call');
  });

  it('returning to the notch after an account boundary during the flush sends nothing', async () => {
    const fake = installFakeNative(scenario());
    void session.start();
    await run();
    fake.script({ crm_api: { byArgs: [{ args: { method: 'PUT' }, answer: { result: {}, afterMs: 200 } }] } });
    session.editNotes('unsaved');
    const returning = session.returnToNotch();
    await run(20);
    fake.push('auth:account-boundary');
    await run(400);
    await returning;
    expect(fake.callsOf('meeting_return_to_notch')).toEqual([]);
    expect(session.returning).toBe(false);
    expect(session.context.call_id).toBeNull();
  });

  it('ends the call after starting the flush, even while saves fail', async () => {
    const fake = installFakeNative(scenario());
    void session.start();
    await run();
    fake.script({ crm_api: { byArgs: [{ args: { method: 'PUT' }, answer: { error: 'offline' } }] } });
    session.editNotes('end notes');
    void session.endCall();
    await run();
    expect(puts(fake)).toHaveLength(1);
    expect(fake.callsOf('meeting_request_end')).toEqual([{ callId: 'c1', streamGeneration: 1 }]);
    expect(localStorage.getItem('voro.meeting.notes.c1')).toBe('end notes');
    expect(session.ending).toBe(true);
  });

  it('loading mid-call, shows what was said before it listened and asks the notch for the capture state', async () => {
    const said = (id: string, text: string, started_at_ms: number) => ({ id, speaker: 'rep', text, started_at_ms, is_final: true, speaker_spans: [] });
    const fake = installFakeNative(scenario({ live_call_detail: { result: { participants: [], transcript: [said('s1', 'Thanks for joining.', 1_000), said('s2', 'Shall we start?', 2_000)] }, afterMs: 100 } }));
    void session.start();
    await run(20);
    // A segment heard while the detail loads is kept beside the earlier ones.
    fake.push('voro://transcript-segment', { ...said('s3', 'Sure.', 3_000), speaker: 'customer', call_id: 'c1', stream_generation: 1, timestamp_ms: 3_000 });
    await run(200);
    expect(session.transcript.map((segment) => segment.text)).toEqual(['Thanks for joining.', 'Shall we start?', 'Sure.']);
    expect(fake.callsOf('plugin:event|emit').filter((args) => args.event === 'voro://meeting-capture-state-requested')).toEqual([
      { event: 'voro://meeting-capture-state-requested', payload: { call_id: 'c1', stream_generation: 1 } }
    ]);
    fake.push('voro://meeting-capture-state', { call_id: 'c1', stream_generation: 1, state: 'paused' });
    await run();
    expect(session.captureState).toBe('paused');
  });

  it('opened again for the same call, keeps the notes it heard while hidden and the tab the user chose', async () => {
    const fake = installFakeNative(scenario());
    void session.start();
    await run();
    const note = (id: string, text: string) => ({ id, category: 'next_step', text, source_segment_ids: [], speaker_index: 0, speaker_label: 'Dana', confidence: 0.9 });
    for (const [sequence, id] of [[1, 'n1'], [2, 'n4'], [3, 'n5']] as const) {
      fake.push('voro://live-note-batch', { call_id: 'c1', stream_generation: 1, id: `b${sequence}`, sequence, started_at_ms: 1_000 * sequence, items: [note(id, `Note ${id}`)] });
    }
    await run();
    session.tab = 'mine';
    session.editNotes('my own words');
    fake.push('voro://meeting-context', context('c1', 1, { title: 'Acme renewal' }));
    await run(500);
    expect(session.insights.map((insight) => insight.id).sort()).toEqual(['n1', 'n4', 'n5']);
    expect(session.tab).toBe('mine');
    expect(session.notes.markdown).toBe('my own words');
    expect(session.titleText).toBe('Acme renewal');

    // Another call starts afresh.
    fake.push('voro://meeting-context', context('c2', 1));
    await run(500);
    expect(session.insights).toEqual([]);
    expect(session.tab).toBe('transcript');
  });

  it('buffers audio events of another target and replays them for that target', async () => {
    const fake = installFakeNative(scenario());
    void session.start();
    await run();
    fake.push('voro://call-audio-status', { call_id: 'c2', stream_generation: 1, source: 'customer', stage: 'capture', status: 'failed' });
    await run();
    expect(session.audioHealth.customer.capture.failure).toBeNull();
    fake.push('voro://meeting-context', context('c2', 1));
    await run();
    expect(session.audioHealth.customer.capture.failure).toBe('Guest audio isn’t being captured.');
  });

  // The window is built on its first open, mid-call: what happened before it opened is read from the native side,
  // and what arrives while that read runs comes after it, so the newest word wins.
  const GUEST_GAP = 'Some guest audio may be missing from this call.';
  const rows: {
    name: string;
    before: unknown;
    meanwhile?: unknown[];
    guest: string | null;
    rep: string | null;
    notes: string;
    warnings?: string[];
  }[] = [
    { name: 'nothing happened', before: heard([]), guest: null, rep: null, notes: 'listening' },
    { name: 'guest capture never started', before: heard([audio('customer', 'failed', 'capture_start_failed')]), guest: 'Guest audio isn’t being captured.', rep: null, notes: 'listening' },
    {
      name: 'the sound server stopped: both captures lost and working notes unavailable',
      before: heard(
        [audio('rep', 'active', 'first_pcm'), audio('customer', 'failed', 'callback_gap'), audio('rep', 'failed', 'callback_gap', { message: 'Native microphone capture stopped receiving PCM callbacks. Voro is attempting recovery.' })],
        { call_id: 'c1', stream_generation: 1, status: 'unavailable' }
      ),
      guest: 'Guest audio isn’t being captured.',
      rep: 'Native microphone capture stopped receiving PCM callbacks. Voro is attempting recovery.',
      notes: 'unavailable'
    },
    {
      name: 'guest audio lost and back before the window opened',
      before: heard([audio('customer', 'failed', 'callback_gap'), audio('customer', 'active', 'callback_recovered')]),
      guest: null,
      rep: null,
      notes: 'listening',
      warnings: [GUEST_GAP]
    },
    {
      name: 'guest audio comes back while the page reads',
      before: heard([audio('customer', 'failed', 'callback_gap')], { call_id: 'c1', stream_generation: 1, status: 'unavailable' }),
      meanwhile: [audio('customer', 'active', 'callback_recovered')],
      guest: null,
      rep: null,
      notes: 'unavailable',
      warnings: [GUEST_GAP]
    },
    { name: 'statuses of an earlier stream only', before: { ...heard([]), audio_statuses: [{ ...audio('customer', 'failed', 'callback_gap'), stream_generation: 0 }] }, guest: null, rep: null, notes: 'listening' },
    { name: 'the read failed', before: 'unknown', meanwhile: [audio('rep', 'failed', 'callback_gap', { message: 'Mic lost.' })], guest: null, rep: 'Mic lost.', notes: 'listening' }
  ];
  it.each(rows)('opened late after $name, shows it as the notch does', async (row) => {
    const answer = row.before === 'unknown' ? { error: 'meeting is already closed', afterMs: 100 } : { result: row.before, afterMs: 100 };
    const fake = installFakeNative(scenario({ meeting_get_call_status: answer }));
    void session.start();
    await run(20);
    for (const status of row.meanwhile ?? []) fake.push('voro://call-audio-status', status);
    await run(200);
    expect(session.audioHealth.customer.capture.failure).toBe(row.guest);
    expect(session.audioHealth.rep.capture.failure).toBe(row.rep);
    expect(session.audioHealth.customer.capture.warnings).toEqual(row.warnings ?? (row.guest ? [GUEST_GAP] : []));
    expect(session.liveNoteStatus).toBe(row.notes);
  });

  it.each([
    ['a manual call with an empty title and no contact', { title: '', contact_name: null }, 'Untitled call'],
    ['a blank title and a blank contact', { title: '  ', contact_name: ' ' }, 'Untitled call'],
    ['an empty title beside a contact', { title: '', contact_name: 'Dana' }, 'Dana'],
    ['a title with spaces around it', { title: ' Acme renewal ', contact_name: 'Dana' }, 'Acme renewal']
  ])('names %s by the first name with text', async (_case, names, shown) => {
    installFakeNative(scenario({ meeting_get_context: { result: context('c1', 1, names) } }));
    void session.start();
    await run();
    expect(session.titleText).toBe(shown);
    session.titleText = 'something else';
    session.cancelTitle();
    expect(session.titleText).toBe(shown);
  });
});
