import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../../tests/fake-native';
import { NotchPage } from '../notchPage.svelte';
import type { NotchWorkspaceHandle } from '../workspaceHandle';
import { ActFlow } from '../assistant/actFlow.svelte';
import { ChatFlow } from '../assistant/chatFlow.svelte';
import { Offers } from './offers.svelte';
import { FirstRunHandoff, AUTO_DISMISS_MS } from './firstRun.svelte';
import { nudgeCandidate, nudgeFromAnswer, reminderParts, startsIn, upcomingWindow, type CalendarEvent } from './offerRules';

const MINUTE = 60_000;
const NOW = Date.parse('2026-03-03T15:00:00Z');
const quiet = { result: null };

const event = (id: string, startInMinutes: number, attendees = [{ name: 'Dana Reyes', email: 'Dana@Acme.io' }]): CalendarEvent => ({
  id,
  title: `Meeting ${id}`,
  startMs: NOW + startInMinutes * MINUTE,
  endMs: NOW + (startInMinutes + 30) * MINUTE,
  meetingUrl: 'https://meet.example/abc',
  attendees
});

describe('offer windows', () => {
  it('offers a meeting from 10 minutes after its start until 5 minutes before it', () => {
    const events = [event('late', -9), event('soon', 6), event('now', 5), event('gone', -11), event('alone', 1, [])];
    expect(upcomingWindow(events, NOW).map((e) => e.id)).toEqual(['late', 'now']);
    expect(startsIn(NOW + 2.2 * MINUTE, NOW)).toBe('in 3 min');
    expect(startsIn(NOW - MINUTE, NOW)).toBe('now');
  });

  it('nudges only between 4 and 6 minutes ahead', () => {
    expect(nudgeCandidate([event('a', 3), event('b', 7)], NOW)).toBeNull();
    expect(nudgeCandidate([event('b', 5.5), event('a', 3.5)], NOW)?.id).toBe('a');
  });

  it('shows a nudge only when the answer names a contact or a line', () => {
    const e = event('a', 5);
    expect(nudgeFromAnswer(e, { contact_name: null, nudge: {} })).toBeNull();
    expect(nudgeFromAnswer(e, { nudge: { line: 'Ask about the pilot.' } })).toEqual({
      eventId: 'a',
      contactName: 'Dana Reyes',
      line1: 'Dana Reyes in 5 min',
      line2: 'Ask about the pilot.',
      hasMemoryFact: true
    });
    expect(nudgeFromAnswer(e, { contact_name: ' Kim ' })).toMatchObject({ line1: 'Kim in 5 min', line2: 'open the dossier.', hasMemoryFact: false });
    // The time is kept apart from the name, so the card cuts the name and never the time.
    expect(['Kim in 5 min', 'Dana Reyes · Acme in 5 min', 'Kim', 'in 5 min'].map(reminderParts)).toEqual([
      { who: 'Kim', when: ' in 5 min' },
      { who: 'Dana Reyes · Acme', when: ' in 5 min' },
      { who: 'Kim', when: '' },
      { who: 'in 5 min', when: '' }
    ]);
  });
});

async function flush(turns = 30): Promise<void> {
  for (let turn = 0; turn < turns; turn += 1) await vi.advanceTimersByTimeAsync(1);
  flushSync();
}

function stubWorkspace(): NotchWorkspaceHandle & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    showCalendarCreated: () => calls.push('showCalendarCreated'),
    openPrecallDossier: (id) => calls.push(`openPrecallDossier:${id}`),
    openFirstRunHandoff: () => calls.push('openFirstRunHandoff'),
    focusFirstRunDismiss: () => calls.push('focusFirstRunDismiss'),
    openRecords: (section, id) => calls.push(`openRecords:${section}:${id ?? ''}`),
    refreshReview: () => calls.push('refreshReview'),
    openTab: (tab) => calls.push(`openTab:${tab}`),
    openCall: (id) => calls.push(`openCall:${id}`),
    openSettings: (section) => calls.push(`openSettings:${section}`),
    openReview: (filter) => calls.push(`openReview:${filter}`),
    openContact: (id) => calls.push(`openContact:${id}`),
    clearContactDetail: () => calls.push('clearContactDetail'),
    refreshPipeline: () => calls.push('refreshPipeline')
  };
}

describe('minute-tick offers', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let offers: Offers;

  function setUp(commands: FakeScenario['commands']) {
    fake = installFakeNative({
      commands: {
        set_tray_meeting_reminder: quiet,
        notch_log: quiet,
        live_call_stream_status: { result: { active: false } },
        mark_precall_nudge_shown: quiet,
        product_event: quiet,
        crm_api: {
          byArgs: [
            { args: { method: 'GET', path: '/v1/crm/contacts' }, answer: { result: [{ email: 'dana@acme.io' }] } },
            { args: { method: 'GET' }, answer: { result: { contact_name: 'Dana', nudge: { line: 'Ask about the pilot.' } } } }
          ]
        },
        ...commands
      }
    });
    notch = new NotchPage();
    const act = new ActFlow(notch);
    offers = new Offers(notch, new ChatFlow(notch, act));
    offers.install();
  }

  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
  });

  const calendar = (events: CalendarEvent[]) => ({ result: { connected: true, events } });

  it('offers the upcoming meeting with its CRM count and keeps a dismissed one away', async () => {
    setUp({ home_calendar_google: calendar([event('m1', 3)]), precall_nudge_was_shown: { result: true } });
    notch.hooks.minuteTick?.();
    await flush();
    expect(offers.upcoming).toMatchObject({ id: 'm1', inCrm: 1, total: 1 });
    expect(notch.pill).toBe('upcoming');
    expect(fake.callsOf('set_tray_meeting_reminder').at(-1)).toEqual({
      meeting: { title: 'Meeting m1', startMs: NOW + 3 * MINUTE, endMs: NOW + 33 * MINUTE }
    });
    offers.dismissUpcoming();
    notch.hooks.minuteTick?.();
    await flush();
    expect(offers.upcoming).toBeNull();
  });

  it('nudges once per event and hides the nudge after 30 s', async () => {
    setUp({ home_calendar_google: calendar([event('m2', 5)]), precall_nudge_was_shown: [{ result: false }, { result: true }] });
    notch.hooks.minuteTick?.();
    await flush();
    expect(offers.nudge).toMatchObject({ eventId: 'm2', line1: 'Dana in 5 min' });
    expect(notch.pill).toBe('precall_nudge');
    expect(fake.callsOf('mark_precall_nudge_shown')).toEqual([{ eventId: 'm2' }]);
    expect(fake.callsOf('crm_api').map((call) => call.path)).toContain(`/v1/precall/nudge?event_id=m2&tz_offset_minutes=${-new Date().getTimezoneOffset()}`);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(offers.nudge).toBeNull();
    notch.hooks.minuteTick?.();
    await flush();
    expect(offers.nudge).toBeNull();
    expect(fake.callsOf('precall_nudge_was_shown')).toHaveLength(2);
  });

  it('opens the nudge dossier through the workspace, and fails plainly without one', async () => {
    setUp({ home_calendar_google: calendar([event('m3', 5)]), precall_nudge_was_shown: { result: false }, notch_open_workspace: quiet });
    notch.hooks.minuteTick?.();
    await flush();
    offers.openNudgeDossier();
    await flush();
    expect(notch.s.error).toBe('Notch workspace is unavailable.');
    expect(notch.workspaceOpen).toBe(false);
  });
});

describe('first-run hand-off', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let firstRun: FirstRunHandoff;
  let workspace: ReturnType<typeof stubWorkspace>;

  function setUp(requiresExplicitDismiss: boolean) {
    fake = installFakeNative({
      commands: {
        onboarding_handoff_peek: { result: { id: 'h1', createdAtMs: NOW, requiresExplicitDismiss } },
        onboarding_handoff_snapshot_peek: { result: { title: 'Dossier' } },
        onboarding_handoff_ack: quiet,
        start_voro_command: quiet,
        notch_open_workspace: quiet,
        notch_collapse: quiet,
        notch_log: quiet
      }
    });
    notch = new NotchPage();
    workspace = stubWorkspace();
    notch.workspace = workspace;
    firstRun = new FirstRunHandoff(notch);
    firstRun.install();
  }

  beforeEach(() => {
    vi.useFakeTimers({ now: NOW, toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
  });

  const readyEvents = () =>
    fake.callsOf('plugin:event|emit').filter((call) => call.event === 'voro://onboarding-handoff-ready').map((call) => call.payload);

  it('reveals the workspace, tells onboarding it is visible and dismisses itself after 8 s', async () => {
    setUp(false);
    const peek = notch.hooks.firstRunPeek?.();
    await flush(80);
    await peek;
    expect(firstRun.phase).toBe('visible');
    expect(readyEvents()).toEqual([{ id: 'h1' }]);
    expect(workspace.calls).toEqual(['openFirstRunHandoff']);
    await vi.advanceTimersByTimeAsync(AUTO_DISMISS_MS);
    await flush();
    expect(firstRun.phase).toBe('dormant');
    expect(fake.callsOf('onboarding_handoff_ack')).toEqual([{ handoffId: 'h1' }]);
  });

  it('never dismisses a record that asks for an explicit dismiss, nor on Escape in a text field', async () => {
    setUp(true);
    const peek = notch.hooks.firstRunPeek?.();
    await flush(80);
    await peek;
    expect(firstRun.phase).toBe('visible');
    expect(workspace.calls).toEqual(['openFirstRunHandoff', 'focusFirstRunDismiss']);
    await vi.advanceTimersByTimeAsync(AUTO_DISMISS_MS * 2);
    expect(firstRun.phase).toBe('visible');
    const field = document.createElement('input');
    document.body.append(field);
    const escape = new KeyboardEvent('keydown', { key: 'Escape' });
    Object.defineProperty(escape, 'target', { value: field });
    expect(notch.hooks.firstRunKey?.(escape)).toBe(false);
    expect(firstRun.phase).toBe('visible');
    field.remove();
  });

  it('goes back to pending when a call is detected during the reveal and reveals after the call', async () => {
    setUp(false);
    fake.script({ start_voro_command: { result: null, afterMs: 50 } });
    const peek = notch.hooks.firstRunPeek?.();
    await flush(5);
    expect(firstRun.phase).toBe('opening');
    notch.s.detectorPlatform = 'zoom';
    await flush();
    expect(firstRun.phase).toBe('pending');
    expect(notch.workspaceOpen).toBe(false);
    await vi.advanceTimersByTimeAsync(2_000);
    await peek;
    expect(readyEvents()).toEqual([]);
    notch.s.detectorPlatform = null;
    await vi.advanceTimersByTimeAsync(1_000);
    await flush(120);
    expect(firstRun.phase).toBe('visible');
    expect(readyEvents()).toEqual([{ id: 'h1' }]);
  });
});
