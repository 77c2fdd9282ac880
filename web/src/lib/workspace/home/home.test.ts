import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../../tests/fake-native';
import { WorkspaceFrameModel } from '$lib/workspace/frame/workspaceFrame.svelte';
import { createdEventStays, handledLaneText, needsLaneText } from './homeLanes';

const NOW = Date.parse('2026-03-02T09:00:00Z');
const MINUTE = 60_000;

function event(id: string, startMs: number, extra: Record<string, unknown> = {}) {
  return { id, title: `Meeting ${id}`, startMs, endMs: startMs + 30 * MINUTE, meetingUrl: 'https://meet.example/x', attendeeCount: 1, attendees: [], ...extra };
}

function dossier(id: string, startMs: number, anchorKind = 'upcomingMeeting') {
  return { meeting: { id, title: 'Intro', startMs, endMs: startMs + 30 * MINUTE, meetingUrl: null, attendees: [] }, people: [], anchorKind };
}

describe('home lanes', () => {
  it('counts approvals and actions', () => {
    expect(needsLaneText(2, 1)).toBe('3 actions');
    expect(needsLaneText(2, 0)).toBe('2 approvals');
    expect(needsLaneText(1, 0)).toBe('1 approval');
    expect(needsLaneText(0, 1)).toBe('1 action');
    expect(needsLaneText(0, 0)).toBe('Nothing waiting');
    expect(handledLaneText({ loading: false, failed: false, card: { summaryLoading: false }, appliedCount: 2 })).toBe('1 call summarized · 2 updates saved');
    expect(handledLaneText({ loading: false, failed: false, card: null, appliedCount: 1 })).toBe('1 update saved');
    expect(handledLaneText({ loading: false, failed: false, card: { summaryLoading: true }, appliedCount: 0 })).toBe('Finishing call summary');
  });

  it('keeps a created event up to 5 minutes until the calendar shows it', () => {
    const created = { event: { ...event('created:1', NOW + 60 * MINUTE), title: ' Demo ' }, createdAtMs: NOW };
    expect(createdEventStays(created, [], NOW + 4 * MINUTE)).toBe(true);
    expect(createdEventStays(created, [], NOW + 5 * MINUTE)).toBe(false);
    expect(createdEventStays(created, [{ ...event('e', NOW + 60 * MINUTE + 59_000), title: 'demo' }], NOW)).toBe(false);
    expect(createdEventStays(created, [{ ...event('e', NOW + 62 * MINUTE), title: 'demo' }], NOW)).toBe(true);
  });
});

describe('home model', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  type CrmCase = { args: Record<string, unknown>; answer: { result: unknown } | { error: string } };

  function frameWith(events: unknown[], dossiers: Record<string, unknown>, crmCases: CrmCase[] = []) {
    const fake = installFakeNative({
      commands: {
        home_calendar_google: { result: { connected: true, events } },
        precall_dossier: { byArgs: Object.entries(dossiers).map(([eventId, answer]) => ({ args: { eventId }, answer: { result: answer } })) },
        voro_composio_connections: { result: [] },
        team_list_members: { result: { members: [{ is_self: true, name: 'Ada Lovelace' }] } },
        revival_insights: { result: { candidates: [] } },
        crm_api: { byArgs: [...crmCases, { args: { method: 'GET' }, answer: { result: [] } }] }
      }
    });
    const frame = new WorkspaceFrameModel({ onAsk: async () => '', onAskCrm: async () => '', onSwipeForward: () => false });
    return { fake, frame };
  }

  const settle = async () => {
    for (let turn = 0; turn < 30; turn += 1) await vi.advanceTimersByTimeAsync(1);
  };

  it('opens the next meeting’s dossier by itself once, 1 h 59 min before it', async () => {
    const start = NOW + 119 * MINUTE;
    const { frame, fake } = frameWith([event('m1', start)], { m1: dossier('m1', start) });
    frame.home.activate();
    await settle();
    expect(frame.homeMode).toBe('dossier');
    expect(frame.home.ownName).toBe('Ada Lovelace');
    frame.navigation.back();
    expect(frame.homeMode).toBe('command');
    frame.home.activate();
    await settle();
    expect(frame.homeMode).toBe('command');
    expect(fake.callsOf('precall_dossier')).toHaveLength(2);
  });

  it('never opens an e-mail-anchored dossier, shows a dossier for another meeting as unverified, and skips events without a way to meet', async () => {
    const start = NOW + 30 * MINUTE;
    let setup = frameWith([event('m2', start)], { m2: dossier('m2', start, 'emailContact') });
    setup.frame.home.activate();
    await settle();
    expect(setup.frame.homeMode).toBe('command');

    setup = frameWith([event('m3', start)], { m3: dossier('other', start) });
    setup.frame.home.activate();
    await settle();
    expect(setup.frame.home.dossier).toBeNull();
    expect(setup.frame.home.dossierError).toBe('Voro couldn’t verify this meeting against the connected calendar. Refresh Calendar and try again.');

    setup = frameWith([event('m4', start, { meetingUrl: null, attendeeCount: 0 })], {});
    setup.frame.home.activate();
    await settle();
    expect(setup.fake.callsOf('precall_dossier')).toEqual([]);
    expect(setup.frame.home.nextMeeting?.id).toBe('m4');
  });

  it('tells needs it could not read from nothing waiting', async () => {
    const queue = { method: 'GET', path: '/v1/review/queue?status=proposed&limit=200' };
    const promises = { method: 'GET', path: '/v1/promises' };
    const down = { error: 'Review is unavailable right now' };
    const cases: [CrmCase[], string][] = [
      [[{ args: queue, answer: down }, { args: promises, answer: { error: 'Promises are unavailable right now' } }], 'Review is unavailable right now'],
      [[{ args: promises, answer: { error: '{"error":"promises unavailable"}' } }], 'promises unavailable'],
      [[{ args: queue, answer: down }, { args: promises, answer: { result: [{ id: 'p1', subject: 'Send the deck' }] } }], '1 action'],
      [[], 'Nothing waiting']
    ];
    for (const [crmCases, text] of cases) {
      const { frame } = frameWith([], {}, crmCases);
      frame.home.activate();
      await settle();
      expect(frame.home.needsText).toBe(text);
    }
  });

  it('tells a latest call it could not check from no call at all', async () => {
    const history = { method: 'GET', path: '/v1/calls/history?limit=5' };
    let setup = frameWith([], {}, [{ args: history, answer: { error: 'Service unavailable (503)' } }]);
    setup.frame.home.activate();
    await settle();
    expect(setup.frame.home.handledText).toBe('Recent work unavailable');
    expect(setup.frame.home.cardError).not.toBe('');

    setup = frameWith([], {}, [{ args: history, answer: { result: { items: [] } } }]);
    setup.frame.home.activate();
    await settle();
    expect(setup.frame.home.handledText).toBe('Nothing new yet');
    expect(setup.frame.home.cardError).toBe('');
  });
});
