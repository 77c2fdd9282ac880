import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../../tests/fake-native';
import { backStep, NO_ENTRY, WorkspaceNavigation, type BackActions, type FrameView, type NavEntry } from './navigation.svelte';
import { moveAnnouncement, placeTab, stepTab, visibleTabs } from './tabOrder';
import { attendeeContactName, EMPTY_ANSWER, WorkspaceFrameModel } from './workspaceFrame.svelte';
import { ORIGIN_FRESH_MS, readCursorPoint, WindowOrigin } from './frameDisplay';
import { WORKSPACE_TABS } from '$lib/storage/keys';

const HOME: FrameView = {
  settings: 'closed',
  askOpen: false,
  tab: 'now',
  homeMode: 'command',
  reviewUpdate: null,
  reviewCallId: null,
  recordsSubTab: 'pipeline',
  recordsContactId: null
};

/** Records which undo ran; the inner views answer `step` (or null when at their root). */
function actions(step: unknown = null): BackActions & { done: string[] } {
  const done: string[] = [];
  return {
    done,
    settingsTo: (view) => done.push(`settings:${view}`),
    closeAsk: () => done.push('closeAsk'),
    homeToCommand: () => done.push('homeToCommand'),
    reviewStopEditing: () => done.push('reviewStopEditing'),
    reviewToQueue: () => done.push('reviewToQueue'),
    callsStep: () => (done.push('callsStep'), step),
    accountsStep: () => (done.push('accountsStep'), step),
    dealsStep: () => (done.push('dealsStep'), step),
    closeRecordsContact: () => done.push('closeRecordsContact')
  };
}

describe('back precedence', () => {
  const cases: [string, Partial<FrameView>, unknown, NavEntry | typeof NO_ENTRY | null, string[]][] = [
    ['settings detail over everything', { settings: 'detail', askOpen: true, homeMode: 'needs' }, null, { kind: 'settings_detail' }, ['settings:menu']],
    ['settings menu', { settings: 'menu', askOpen: true }, null, { kind: 'settings_menu' }, ['settings:closed']],
    ['Ask over the tab', { askOpen: true, homeMode: 'dossier' }, null, { kind: 'ask' }, ['closeAsk']],
    ['Home needs', { homeMode: 'needs' }, null, { kind: 'home_needs' }, ['homeToCommand']],
    ['Home dossier', { homeMode: 'dossier' }, null, { kind: 'home_dossier' }, ['homeToCommand']],
    ['Home dictation leaves no entry', { homeMode: 'dictation' }, null, NO_ENTRY, ['homeToCommand']],
    ['a Review update being edited', { tab: 'review', reviewUpdate: { id: 'u1', editing: true }, reviewCallId: 'c1' }, null, { kind: 'review_update', updateId: 'u1', editing: true }, ['reviewStopEditing']],
    ['a Review update', { tab: 'review', reviewUpdate: { id: 'u1', editing: false } }, null, { kind: 'review_update', updateId: 'u1', editing: false }, ['reviewToQueue']],
    ['an unlinked call', { tab: 'review', reviewCallId: 'c1' }, null, { kind: 'review_call', callId: 'c1' }, ['reviewToQueue']],
    ['the calls pane', { tab: 'calls' }, { view: 'transcript', callId: 'c1' }, { kind: 'calls', entry: { view: 'transcript', callId: 'c1' } }, ['callsStep']],
    ['the accounts view', { tab: 'records', recordsSubTab: 'accounts' }, 'company', { kind: 'accounts', entry: 'company' }, ['accountsStep']],
    ['the deals view before its contact', { tab: 'records', recordsContactId: 'k1' }, 'sheet', { kind: 'deals', entry: 'sheet' }, ['dealsStep']],
    ['a deals contact', { tab: 'records', recordsContactId: 'k1' }, null, { kind: 'pipeline_contact', contactId: 'k1' }, ['dealsStep', 'closeRecordsContact']],
    ['a contacts contact', { tab: 'records', recordsSubTab: 'contacts', recordsContactId: 'k2' }, null, { kind: 'contacts_contact', contactId: 'k2' }, ['closeRecordsContact']],
    ['nothing on Home', {}, null, null, []],
    ['nothing on a heat contact', { tab: 'records', recordsSubTab: 'heat', recordsContactId: 'k3' }, null, null, []],
    ['a calls pane at its root', { tab: 'calls' }, null, null, ['callsStep']]
  ];
  it.each(cases)('%s', (_name, view, step, entry, done) => {
    const act = actions(step);
    expect(backStep({ ...HOME, ...view }, act)).toEqual(entry);
    expect(act.done).toEqual(done);
  });
});

describe('forward stack', () => {
  it('replays the newest entry, keeps the older ones while replaying, and swipes forward when empty', async () => {
    const restored: NavEntry[] = [];
    const swiped = { value: false };
    const view: FrameView = { ...HOME, askOpen: true, settings: 'menu' };
    let nav!: WorkspaceNavigation;
    nav = new WorkspaceNavigation(
      () => view,
      actions(),
      async (entry) => {
        restored.push(entry);
        nav.navigated();
      },
      () => ((swiped.value = true), true)
    );
    expect(nav.back()).toBe(true);
    view.settings = 'closed';
    expect(nav.back()).toBe(true);
    expect(nav.entries.map((entry) => entry.kind)).toEqual(['settings_menu', 'ask']);
    await nav.forward();
    expect(restored).toEqual([{ kind: 'ask' }]);
    expect(nav.entries).toEqual([{ kind: 'settings_menu' }]);
    nav.navigated();
    expect(nav.entries).toEqual([]);
    expect(await nav.forward()).toBe(true);
    expect(swiped.value).toBe(true);
  });

  it('steps back once for two Escapes within 500 ms, and never from a text field', () => {
    const view = { ...HOME, settings: 'detail' as FrameView['settings'] };
    const act = actions();
    act.settingsTo = (next) => {
      act.done.push(`settings:${next}`);
      view.settings = next === 'menu' ? 'menu' : 'closed';
    };
    const nav = new WorkspaceNavigation(() => view, act, () => {}, () => false);
    expect(nav.key('Escape', document.body, 10_000)).toBe(true);
    expect(nav.key('Escape', document.body, 10_300)).toBe(false);
    const field = document.createElement('input');
    expect(nav.key('Escape', field, 11_000)).toBe(false);
    expect(nav.key('Enter', document.body, 12_000)).toBe(false);
    expect(act.done).toEqual(['settings:menu']);
    expect(nav.key('Escape', document.body, 12_000)).toBe(true);
    expect(act.done).toEqual(['settings:menu', 'settings:closed']);
  });

  it('leaves a horizontal swipe over a list that can still scroll to the list', () => {
    const view = { ...HOME, askOpen: true };
    const nav = new WorkspaceNavigation(() => view, actions(), () => {}, () => false);
    const list = document.createElement('div');
    list.style.overflowX = 'auto';
    Object.defineProperties(list, { scrollWidth: { value: 500 }, clientWidth: { value: 200 }, scrollLeft: { value: 100, writable: true } });
    document.body.append(list);
    expect(nav.wheel(-20, 0, list, 1_000)).toBe(false);
    expect(nav.wheel(-20, 0, list, 1_010)).toBe(false);
    expect(nav.entries).toEqual([]);
    expect(nav.wheel(-20, 0, document.body, 2_000)).toBe(false);
    expect(nav.wheel(-20, 0, document.body, 2_010)).toBe(true);
    expect(nav.entries).toEqual([{ kind: 'ask' }]);
    list.remove();
  });
});

describe('tab row', () => {
  it('shows Admin only to owners and admins', () => {
    const order = [...WORKSPACE_TABS];
    expect(visibleTabs(order, 'rep')).not.toContain('admin');
    expect(visibleTabs(order, null)).not.toContain('admin');
    expect(visibleTabs(order, 'admin')).toContain('admin');
    expect(visibleTabs(order, 'owner')).toEqual(order);
  });

  it('places a dragged tab before or after another, and steps one place among the visible tabs', () => {
    const order = [...WORKSPACE_TABS];
    expect(placeTab(order, 'calls', 'review', true)).toEqual(['now', 'inbox', 'review', 'calls', 'records', 'admin']);
    expect(placeTab(order, 'calls', 'review', false)).toBe(order);
    expect(stepTab(order, visibleTabs(order, 'rep'), 'records', 1)).toBe(order);
    expect(stepTab(order, order, 'now', -1)).toBe(order);
    expect(stepTab(order, order, 'inbox', -1)).toEqual(['inbox', 'now', 'calls', 'review', 'records', 'admin']);
    expect(moveAnnouncement('calls', ['now', 'inbox', 'review', 'calls', 'records'])).toBe('Calls moved to position 4 of 5.');
  });

  it('takes a cursor point only as two numbers', () => {
    expect(readCursorPoint([10, 20.5])).toEqual({ x: 10, y: 20.5 });
    for (const bad of [null, [1], [1, '2'], [1, 2, 3], { x: 1, y: 2 }, [Number.NaN, 1]]) expect(readCursorPoint(bad)).toBeNull();
  });
});

describe('window origin', () => {
  it('reads the origin on open, then at most once a second while points arrive, and never while none do', async () => {
    let now = 0;
    let reads = 0;
    let position = { x: 200, y: 100, scale: 2 };
    const origin = new WindowOrigin(async () => (reads++, position), () => now);
    await origin.refresh();
    expect(reads).toBe(1);
    expect(await origin.current()).toEqual({ x: 100, y: 50 });

    // Points every 60 ms for three seconds: read at 1.02 s and 2.04 s, finding the moved window.
    position = { x: 400, y: 0, scale: 2 };
    let last = { x: 0, y: 0 };
    for (let at = 60; at <= 3_000; at += 60) {
      now = at;
      last = await origin.current();
    }
    expect(reads).toBe(3);
    expect(last).toEqual({ x: 200, y: 0 });

    // A closed workspace gets no points: an hour passes without a read.
    now += 3_600_000;
    expect(reads).toBe(3);
    await origin.current();
    expect(reads).toBe(4);
  });

  it('joins a read under way and keeps the last origin when a read fails', async () => {
    let now = 0;
    let reads = 0;
    let answer: Promise<{ x: number; y: number; scale: number }> = Promise.resolve({ x: 30, y: 40, scale: 0 });
    const origin = new WindowOrigin(() => (reads++, answer), () => now);
    const both = await Promise.all([origin.current(), origin.current()]);
    expect(reads).toBe(1);
    expect(both).toEqual([{ x: 30, y: 40 }, { x: 30, y: 40 }]);
    now = ORIGIN_FRESH_MS;
    answer = Promise.reject(new Error('window gone'));
    expect(await origin.current()).toEqual({ x: 30, y: 40 });
    expect(reads).toBe(2);
  });
});

describe('frame model', () => {
  afterEach(() => vi.useRealTimers());

  it('sends a question with the answered pairs, shows a blank answer as an error and drops an abandoned answer', async () => {
    installFakeNative({ commands: {} });
    const answers = ['A', '   '];
    const asked: unknown[][] = [];
    const model = new WorkspaceFrameModel({
      onAsk: async (question, history) => (asked.push([question, history]), answers.shift() ?? ''),
      onAskCrm: async () => 'crm',
      onSwipeForward: () => false
    });
    model.ask.reset();
    model.askFromHome('  first  ');
    await vi.waitFor(() => expect(model.ask.busy).toBe(false));
    await model.sendAsk('second');
    expect(asked).toEqual([
      ['first', []],
      ['second', [{ user: 'first', assistant: 'A' }]]
    ]);
    expect(model.ask.messages.at(-1)).toMatchObject({ role: 'assistant', status: 'error', content: EMPTY_ANSWER, retryable: true });

    let release: (text: string) => void = () => {};
    const late = new WorkspaceFrameModel({
      onAsk: () => new Promise((resolve) => (release = resolve)),
      onAskCrm: async () => '',
      onSwipeForward: () => false
    });
    late.ask.reset();
    late.askFromHome('question');
    late.askFromRecords('another context');
    release('too late');
    await Promise.resolve();
    expect(late.ask.messages.map((message) => message.content)).not.toContain('too late');
    expect(late.ask.archivedThreads[0].preview).toBe('question');
    late.ask.reset();
  });

  it('reads Home’s calendar again once the calendar is connected or disconnected from the integrations panel', async () => {
    const fake = installFakeNative({ commands: { home_calendar_google: { result: { connected: true, events: [] } } } });
    const model = new WorkspaceFrameModel({ onAsk: async () => '', onAskCrm: async () => '', onSwipeForward: () => false });
    const calendar = { id: 'c1', provider: 'google_calendar', status: 'ACTIVE', account_label: null };
    const mail = { id: 'c2', provider: 'gmail', status: 'ACTIVE', account_label: null };
    model.connectionsChanged([mail], 0);
    expect(fake.callsOf('home_calendar_google')).toHaveLength(0);
    model.connectionsChanged([mail, calendar], 0);
    await vi.waitFor(() => expect(model.home.calendarConnected).toBe(true));
    expect(fake.callsOf('home_calendar_google')).toHaveLength(1);
    model.connectionsChanged([calendar, mail], 0);
    model.connectionsChanged([mail], 0);
    expect(fake.callsOf('home_calendar_google')).toHaveLength(2);
  });

  it('reads an attendee into a contact name', () => {
    expect(attendeeContactName({ email: ' Dana.M_Reyes@Acme.io ', display_name: '' })).toEqual({ email: 'dana.m_reyes@acme.io', firstName: 'dana', lastName: 'm reyes' });
    expect(attendeeContactName({ email: 'x@y.z', display_name: '  Sam   Lee Jr ' })).toEqual({ email: 'x@y.z', firstName: 'Sam', lastName: 'Lee Jr' });
    expect(attendeeContactName({ email: null, display_name: ' ' })).toBeNull();
  });
});
