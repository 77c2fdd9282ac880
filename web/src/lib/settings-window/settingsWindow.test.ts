import { describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { contractAnswer, contractByArgs } from '../../../tests/contracts';
import { grantedPermissionCount, routeNavigation } from './navigation';
import { railTranscript } from './callPage';
import {
  currentOrNextEvent,
  followUpPreview,
  homeBlocks,
  incomingErrorText,
  isStuck,
  memoryTimeline,
  readHandoffs,
  readSessionRoles,
  type CalendarEvent
} from './homeModel';
import { HomePanelModel } from './homePanel.svelte';

const answer = (reference: string) => contractAnswer(reference).answer;
const result = (reference: string) => (answer(reference) as { result: unknown }).result;

describe('settings window navigation', () => {
  it('routes every name to its place', () => {
    expect(
      ['agents', 'brief', 'inbox', 'calls', 'call', 'contacts', 'accounts', 'pipeline', 'tasks', 'permissions', 'account', 'team', 'review', 'home'].map(routeNavigation)
    ).toEqual([
      { kind: 'modal', section: 'integrations' },
      { kind: 'view', view: 'home' },
      { kind: 'workspace' },
      { kind: 'view', view: 'calls', clearCall: true },
      { kind: 'view', view: 'call' },
      { kind: 'records', subTab: 'contacts' },
      { kind: 'records', subTab: 'accounts' },
      { kind: 'records', subTab: 'pipeline' },
      { kind: 'view', view: 'contacts', crmView: 'tasks' },
      { kind: 'modal', section: 'capture' },
      { kind: 'modal', section: 'advanced' },
      { kind: 'modal', section: 'team' },
      { kind: 'view', view: 'review' },
      { kind: 'view', view: 'home' }
    ]);
  });

  it('counts the four permissions capture needs, whatever the others say', () => {
    expect(grantedPermissionCount(result('get_permission_status#all_but_calendar'))).toBe(4);
    expect(grantedPermissionCount({ ...(result('get_permission_status#all_but_calendar') as object), calendar: true, input_monitoring: false })).toBe(4);
    expect([grantedPermissionCount(result('get_permission_status#screen_recording_only')), grantedPermissionCount(result('get_permission_status#none_granted')), grantedPermissionCount(null)]).toEqual([3, 0, 0]);
  });

  it("shows the detail's own transcript when the segments could not load", () => {
    const detail = result('crm_api#call_detail');
    expect(railTranscript([], detail).map((line) => line.text)).toEqual(['Thanks for joining, Dana.']);
    expect(railTranscript(result('crm_api#call_segments') as unknown[], detail).map((line) => line.id)).toEqual(['s1', 's2']);
  });
});

describe('home rules', () => {
  const roles = (reference: string) => readSessionRoles(result(`get_session_authorization#${reference}`));

  it('shows each seat its hand-off blocks', () => {
    expect([
      homeBlocks(roles('owner'), true, 0),
      homeBlocks(roles('misconfigured_manager'), false, 0),
      homeBlocks(roles('member'), true, 0),
      homeBlocks(roles('rep'), true, 0),
      homeBlocks(roles('rep'), true, 1),
      homeBlocks(roles('member'), false, 3)
    ]).toEqual([
      { team: true, misconfigured: false, incoming: false },
      { team: false, misconfigured: true, incoming: false },
      { team: false, misconfigured: false, incoming: true },
      { team: false, misconfigured: false, incoming: false },
      { team: false, misconfigured: false, incoming: true },
      { team: false, misconfigured: false, incoming: false }
    ]);
  });

  it('counts a hand-off pending for exactly a day as stuck', () => {
    const [stuck] = readHandoffs(result('handoff_list_team#with_briefs'));
    const created = Date.parse(stuck.createdAt);
    expect([isStuck(stuck, created + 86_400_000), isStuck(stuck, created + 86_399_999), isStuck({ ...stuck, status: 'declined' }, created + 2 * 86_400_000)]).toEqual([
      true,
      false,
      false
    ]);
  });

  it('cuts the follow-up line at 140 characters', () => {
    const long = `${'a'.repeat(130)}   ${'b'.repeat(8)}`;
    expect(long.length).toBe(141);
    expect(followUpPreview(`\n  \n${long}\nsecond`)).toBe(`${'a'.repeat(130)}   bbbb`.slice(0, 137).trimEnd() + '…');
    expect(followUpPreview(`  ${'c'.repeat(140)}  `)).toBe('c'.repeat(140));
    expect(followUpPreview(null)).toBe('');
  });

  it('explains a failed incoming list by the session', () => {
    expect([
      incomingErrorText('not authenticated', false),
      incomingErrorText('Session expired, sign in', false),
      incomingErrorText('not authenticated', true),
      incomingErrorText('team is gone', true),
      incomingErrorText(null, true)
    ]).toEqual([
      'Sign in to see incoming hand-offs.',
      'Sign in to see incoming hand-offs.',
      'Could not load hand-offs — try switching back to this window.',
      'team is gone',
      'Could not send hand-off — try again.'
    ]);
  });

  it('keeps five timeline items: updates, inbox entries, then the next call', () => {
    const now = new Date(2026, 2, 3, 12, 0).getTime();
    const updates = [1, 2, 3, 4].map((index) => ({ id: `u${index}`, kind: 'deal_stage', source: 'call_extraction', summary: `S${index}` }));
    const event: CalendarEvent = { id: 'e', title: 'Acme sync', startMs: new Date(2026, 2, 4, 9, 30).getTime(), endMs: 0, attendeeCount: 1 };
    const timeline = memoryTimeline(updates, [{ loop_type: 'schedule_repropose', sender_display: 'Dana', summary: 'New times' }, { primary_action: 'draft', subject: 'Pricing', sender_display: 'Sam' }], event, now);
    expect(timeline).toEqual([
      { label: 'deal stage', body: 'S1', meta: 'call extraction' },
      { label: 'deal stage', body: 'S2', meta: 'call extraction' },
      { label: 'deal stage', body: 'S3', meta: 'call extraction' },
      { label: 'scheduling', body: 'Dana: New times', meta: 'Needs new times' },
      { label: 'follow-up', body: 'Pricing', meta: 'Sam' }
    ]);
    expect(memoryTimeline([], [], event, now)).toEqual([{ label: 'next call', body: 'Acme sync', meta: 'Tomorrow 9:30 AM · 1 attendee' }]);
  });

  it('takes the meeting under way, else the next one', () => {
    const events: CalendarEvent[] = [
      { id: 'a', title: 'A', startMs: 100, endMs: 200, attendeeCount: 2 },
      { id: 'b', title: 'B', startMs: 300, endMs: 400, attendeeCount: 2 }
    ];
    expect([150, 200, 250, 500].map((now) => currentOrNextEvent(events, now)?.id ?? null)).toEqual(['a', 'a', 'b', null]);
  });
});

describe('home brief', () => {
  it('follows the next meeting once the current one ends', async () => {
    vi.useFakeTimers({ now: new Date('2026-03-03T17:00:00Z') });
    const start = Date.parse('2026-03-03T17:00:00Z');
    const events = [
      { id: 'evt-now', title: 'Now', startMs: start - 600_000, endMs: start + 30_000, attendeeCount: 2 },
      { id: 'evt-next', title: 'Next', startMs: start + 45_000, endMs: start + 1_800_000, attendeeCount: 2 }
    ];
    const fake = installFakeNative({
      commands: {
        get_enabled_features: answer('get_enabled_features#defaults_only'),
        get_session_authorization: answer('get_session_authorization#member'),
        home_calendar_google: { result: { connected: true, events } },
        precall_dossier: answer('precall_dossier#one_person'),
        inbox_command_stack: answer('inbox_command_stack#empty_complete'),
        inbox_needs_you: { result: [] }
      }
    });
    const home = new HomePanelModel(() => Date.now());
    void home.start();
    await vi.advanceTimersByTimeAsync(100);
    expect(fake.callsOf('precall_dossier').map((call) => call.eventId)).toEqual(['evt-now']);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.callsOf('precall_dossier').map((call) => call.eventId)).toEqual(['evt-now', 'evt-next']);
    home.tearDown();
    vi.useRealTimers();
  });
});

describe('home review list', () => {
  it('approves all six fetched updates, not only the four drawn, and names a refused one', async () => {
    const fake = installFakeNative({
      commands: {
        crm_api: {
          byArgs: [
            { args: { method: 'POST', path: '/v1/review/updates/ru-6/apply' }, answer: { result: { status: 'failed', error: ' stage missing ' } } },
            { args: { method: 'POST' }, answer: { result: { status: 'applied' } } },
            ...contractByArgs(['crm_api#review_six_proposed']).byArgs
          ]
        }
      }
    });
    const home = new HomePanelModel();
    await home.loadReview();
    expect(home.review).toHaveLength(6);
    await home.approveAll();
    const applied = fake.callsOf('crm_api').filter((call) => call.method === 'POST').map((call) => call.path);
    expect(applied).toEqual([1, 2, 3, 4, 5, 6].map((index) => `/v1/review/updates/ru-${index}/apply`));
    expect([home.review.map((row) => row.id), home.reviewError, home.reviewBusy]).toEqual([['ru-6'], 'stage missing', false]);
  });
});

