import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { callHeaderName, cardBeneath, contactLine, derivePillState, deriveTier, initialNotchState, readActiveContact, readNotchTier, type NotchStateRecord, type PillState } from './pillState';
import { dictationAppIcon, handoffLines, listeningStatus, signalIcon } from './pieces';
import { FIRST_FIT_LIMIT_MS, reportSize, shownCardFit } from './resizeReporter';

const snapshot = (moment: 'paused' | 'saving' | 'saved' | 'failed') => ({
  id: 'c1',
  title: 'Acme',
  duration: 60,
  platform: 'zoom',
  moment,
  failureReason: null,
  error: null
});

const state = (fields: Partial<NotchStateRecord>): NotchStateRecord => ({ ...initialNotchState(), ...fields });

describe('pill state derivation', () => {
  // Every input at once, then each row's own input taken away in turn: each row is shown to win over every lower one.
  const everything: Partial<NotchStateRecord> = {
    liveCallState: 'awaiting_consent',
    liveCallId: 'c1',
    callPlatform: 'zoom',
    savedCallSnapshot: snapshot('saving'),
    showCallLog: true,
    recording: true,
    mediaPickerOpen: true,
    dictationFeedback: 'silent',
    threadDraftOpen: true,
    answer: 'Yes.',
    busy: true,
    schedulingReply: {},
    voroState: 'thinking',
    error: 'boom',
    inputMode: 'chat',
    precallNudge: {},
    upcomingMeeting: {},
    pendingHandoff: {},
    pendingMention: {}
  };
  const order: [PillState, Partial<NotchStateRecord>][] = [
    ['call_consent', {}],
    ['call_streaming', { liveCallState: 'finalizing' }],
    // What the user's latest act shows lies over the cards that wait for them.
    ['recording', { liveCallState: 'failed' }],
    ['media_picker', { recording: false }],
    ['dictation_feedback', { mediaPickerOpen: false }],
    ['answer', { dictationFeedback: '' }],
    ['thinking', { answer: '' }],
    // A confirmation card shows the error inside itself, so the error lies over the others only without one.
    ['chat', { busy: false }],
    ['call_failed', { inputMode: 'voice' }],
    ['call_saving', { liveCallState: 'idle' }],
    ['call_paused', { savedCallSnapshot: snapshot('paused') }],
    ['call_saved', { savedCallSnapshot: snapshot('failed') }],
    ['call_log', { savedCallSnapshot: null }],
    ['error', { showCallLog: false, liveCallState: 'failed', liveCallId: null }],
    ['draft_reply', { liveCallState: 'idle' }],
    ['thinking', { threadDraftOpen: false }],
    ['confirm', { voroState: 'error' }],
    ['error', { schedulingReply: null }],
    ['precall_nudge', { voroState: 'idle', error: '' }],
    ['upcoming', { precallNudge: null }],
    ['handoff', { upcomingMeeting: null }],
    ['mention', { pendingHandoff: null }],
    ['idle', { pendingMention: null }]
  ];
  const rows = order.map(([expected], index): [PillState, Partial<NotchStateRecord>] => [
    expected,
    Object.assign({}, everything, ...order.slice(0, index + 1).map(([, off]) => off))
  ]);
  it.each(rows)('%s wins over every lower row', (expected, fields) => {
    expect(derivePillState(state(fields))).toBe(expected);
  });

  it.each<[PillState, Partial<NotchStateRecord>, boolean]>([
    // An error lies over a card, but a confirmation card shows it in its own place.
    ['error', { error: 'Could not reach Voro', showCallLog: true }, false],
    ['error', { error: 'Could not reach Voro', threadDraftOpen: true }, false],
    ['confirm', { error: 'Pick a time first.', schedulingReply: {} }, false],
    ['call_log', { voroState: 'error', showCallLog: true }, false],
    // The chat's shortcut shows the chat over any card that waits, and over an error the native side reported.
    ['chat', { inputMode: 'chat', savedCallSnapshot: snapshot('failed') }, false],
    ['chat', { inputMode: 'chat', actPreview: {} }, false],
    ['chat', { inputMode: 'chat', voroState: 'error' }, false],
    // An offer waits while a call is detected or the user works in the open workspace; the meeting about to start
    // does not wait for the workspace.
    ['idle', { pendingHandoff: {}, pendingMention: {}, precallNudge: {} }, true],
    ['upcoming', { pendingHandoff: {}, upcomingMeeting: {} }, true],
    ['idle', { pendingHandoff: {}, detectorPlatform: 'zoom' }, false],
    ['handoff', { pendingHandoff: {} }, false],
    ['thinking', { voroState: 'thinking', actPreview: {} }, false],
    ['confirm', { busy: true, actPreview: {} }, false]
  ])('%s for %j (workspace open: %s)', (expected, fields, workspaceOpen) => {
    expect(derivePillState(state(fields), workspaceOpen)).toBe(expected);
  });
});

describe('the card beneath', () => {
  // What a dictation, the chat, a feedback line, an answer or an error covers: the card comes back once they go.
  const passing: Partial<NotchStateRecord> = {
    recording: true,
    transcribing: true,
    dictationFeedback: 'clipboard',
    answer: 'Yes.',
    busy: true,
    error: 'boom',
    inputMode: 'chat'
  };
  it.each<[PillState | null, Partial<NotchStateRecord>, boolean]>([
    ['call_log', { showCallLog: true }, false],
    ['call_paused', { savedCallSnapshot: snapshot('paused') }, false],
    ['call_saved', { savedCallSnapshot: snapshot('failed') }, false],
    ['call_saving', { savedCallSnapshot: snapshot('saving') }, false],
    ['confirm', { schedulingReply: {} }, false],
    ['confirm', { actPreview: {} }, false],
    ['draft_reply', { threadDraftOpen: true }, false],
    ['mention', { pendingMention: {} }, false],
    ['precall_nudge', { precallNudge: {} }, false],
    [null, { pendingMention: {} }, true],
    [null, { pendingMention: {}, detectorPlatform: 'zoom' }, false],
    [null, {}, false]
  ])('%s beneath %j (workspace open: %s)', (expected, fields, workspaceOpen) => {
    expect(cardBeneath(state({ ...passing, ...fields }), workspaceOpen)).toBe(expected);
  });
});

describe('size tiers', () => {
  it.each<[PillState, boolean, boolean, string | null, string]>([
    ['call_log', true, false, null, 'large'],
    ['idle', true, false, null, 'large'],
    ['call_streaming', false, false, null, 'call_idle'],
    ['call_streaming', false, true, null, 'medium'],
    ['idle', false, false, null, 'small'],
    ['idle', false, false, 'meet', 'medium'],
    ['thinking', false, false, null, 'medium'],
    ['mention', false, false, null, 'medium'],
    ['call_saved', false, false, null, 'medium'],
    ['call_log', false, false, null, 'large'],
    ['draft_reply', false, false, null, 'large']
  ])('%s (workspace %s, signals %s, detector %s) asks for %s', (pill, workspaceOpen, signalsShown, detectorPlatform, tier) => {
    expect(deriveTier({ pill, workspaceOpen, signalsShown, detectorPlatform, inviteShown: false, confirmInFullFrame: false })).toBe(tier);
  });

  // A compact confirmation fits itself within the medium tier; one with a form takes the large tier's full frame.
  it.each<[boolean, boolean, string]>([
    [false, false, 'medium'],
    [true, false, 'large'],
    [false, true, 'large']
  ])('a confirmation (form %s, workspace %s) asks for %s', (confirmInFullFrame, workspaceOpen, tier) => {
    expect(deriveTier({ pill: 'confirm', workspaceOpen, signalsShown: false, detectorPlatform: null, inviteShown: false, confirmInFullFrame })).toBe(tier);
  });

  it.each<[PillState, string]>([
    ['idle', 'medium'],
    ['call_streaming', 'medium'],
    ['confirm', 'large']
  ])('a team invite shown over %s asks for %s', (pill, tier) => {
    expect(deriveTier({ pill, workspaceOpen: false, signalsShown: false, detectorPlatform: null, inviteShown: true, confirmInFullFrame: false })).toBe(tier);
  });

  it('reads only the four tier names', () => {
    expect(['small', 'large', 'huge', 3, null, 'Large'].map(readNotchTier)).toEqual(['small', 'large', null, null, null, null]);
  });
});

describe('small pill pieces', () => {
  it('chooses icons by the exact signal text', () => {
    expect(['Why? · Price', 'How? · Decision', 'Listen', 'why? · price', 'Anything'].map(signalIcon)).toEqual(['coin', 'coin', 'pause', 'target', 'target']);
  });

  it('prefers the icon URL over the application kind', () => {
    expect(dictationAppIcon({ appName: 'Gmail', appKind: 'gmail', appIconDataUrl: 'data:image/png;base64,AA' })).toEqual({ kind: 'image', src: 'data:image/png;base64,AA' });
    expect(dictationAppIcon({ appName: 'Gmail', appKind: 'gmail' })).toEqual({ kind: 'image', src: '/integrations/gmail.png' });
    expect(dictationAppIcon({ appName: 'Slack', appKind: 'slack', appIconDataUrl: '' })).toEqual({ kind: 'badge', text: '#' });
    expect(dictationAppIcon({ appName: 'Outlook', appKind: 'outlook' })).toEqual({ kind: 'envelope' });
    expect(dictationAppIcon(null)).toEqual({ kind: 'window' });
  });

  it('shows the headline for a blank next action and the contact alone without a company', () => {
    expect(handoffLines('Dana', 'Acme', '  ', 'Renewal at risk')).toEqual(['Dana · Acme', 'Renewal at risk']);
    expect(handoffLines('Dana', null, ' Call Thursday ', 'Renewal at risk')).toEqual(['Dana', 'Call Thursday']);
  });

  it('reads the listening status', () => {
    expect(listeningStatus(false, 'Guest audio is quiet.')).toBe('Voro is listening. Guest audio is quiet.');
    expect(listeningStatus(true, 'Guest audio is quiet.')).toBe('Voro is finishing the call');
  });

  it('reads the active contact for the idle pill', () => {
    expect(contactLine(readActiveContact({ id: 'p1', first_name: 'Dana', company_name: 'Acme' }))).toBe('Dana · Acme');
    expect(contactLine(readActiveContact({ id: 'p1', first_name: 'Dana', company_name: ' ' }))).toBe('Dana');
    expect(readActiveContact('Dana')).toBeNull();
  });

  it.each([
    ['the chosen contact’s full name', { first_name: 'Dana', last_name: 'Reyes' }, 'Sam', 'zoom', 'Dana Reyes'],
    ['a chosen contact without a name', { first_name: ' ' }, 'Sam', 'zoom', 'Listening'],
    ['who identification matched', null, ' Sam Lee ', 'zoom', 'Sam Lee'],
    ['the platform', null, null, 'zoom', 'Zoom'],
    ['no label for a demo call', null, null, 'demo', 'Listening'],
    ['no label for another platform', null, '', 'other', 'Listening']
  ])('names the live call by %s', (_case, contact, identified, platform, name) => {
    expect(callHeaderName(readActiveContact(contact), identified, platform)).toBe(name);
  });
});

describe('resize reporter', () => {
  let observed: (() => void) | null = null;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          observed = callback;
        }
        observe() {}
        disconnect() {
          observed = null;
        }
      }
    );
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  function element(height: number, width: number): HTMLElement {
    const node = document.createElement('div');
    return resizeTo(node, height, width);
  }
  function resizeTo(node: HTMLElement, height: number, width: number): HTMLElement {
    node.getBoundingClientRect = () => ({ height, width }) as DOMRect;
    Object.defineProperty(node, 'scrollHeight', { value: height + 0.4, configurable: true });
    return node;
  }

  const resized = (fake: ReturnType<typeof installFakeNative>) => fake.callsOf('notch_resize');

  /** The native side gives the window a size. */
  const windowTakes = (width: number, height: number) => {
    vi.stubGlobal('innerWidth', width);
    vi.stubGlobal('innerHeight', height);
    window.dispatchEvent(new Event('resize'));
  };

  it('waits 60 ms after the last change and sends a changed pair only, its frame unseen until the window fits it', async () => {
    const fake = installFakeNative({ commands: { notch_resize: { result: null } } });
    windowTakes(660, 400);
    let fitted = false;
    const node = element(96.6, 300.2);
    const reporter = reportSize(node, { tier: 2, enabled: true, fitWidth: true, state: 'call_saved' }, () => (fitted = true));
    await vi.advanceTimersByTimeAsync(59);
    expect(resized(fake)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(resized(fake)).toEqual([{ tier: 2, height: 97, width: 300 }]);
    expect(shownCardFit('call_saved')).toEqual({ height: 97, width: 300 });
    expect(shownCardFit('answer')).toBeNull();
    // Unseen until the window has the card's size.
    windowTakes(660, 97);
    expect(fitted).toBe(false);
    windowTakes(300, 97);
    expect(fitted).toBe(true);

    resizeTo(node, 120.2, 300.2);
    observed?.();
    await vi.advanceTimersByTimeAsync(59);
    observed?.();
    await vi.advanceTimersByTimeAsync(59);
    expect(resized(fake)).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(resized(fake)).toEqual([{ tier: 2, height: 97, width: 300 }, { tier: 2, height: 121, width: 300 }]);
    expect(shownCardFit('call_saved')).toEqual({ height: 121, width: 300 });

    observed?.();
    reporter.update({ tier: 2, enabled: true, fitWidth: true, state: 'call_saved' });
    await vi.advanceTimersByTimeAsync(100);
    expect(resized(fake)).toHaveLength(2);

    reporter.update({ tier: 2, enabled: true, fitWidth: false, state: 'call_saved' });
    await vi.advanceTimersByTimeAsync(60);
    expect(resized(fake).at(-1)).toEqual({ tier: 2, height: 121, width: null });
    reporter.destroy();
    expect(shownCardFit('call_saved')).toBeNull();
  });

  it('shows the frame at once in a window of its size, and after a while in one that never takes it', async () => {
    installFakeNative({ commands: { notch_resize: { result: null } } });
    windowTakes(660, 34);
    let ready = false;
    reportSize(element(34, 200), { tier: 2, enabled: true, fitWidth: false }, () => (ready = true)).destroy();
    expect(ready).toBe(true);

    windowTakes(720, 580);
    let fitted = false;
    const reporter = reportSize(element(40, 200), { tier: 2, enabled: true, fitWidth: false }, () => (fitted = true));
    await vi.advanceTimersByTimeAsync(FIRST_FIT_LIMIT_MS - 1);
    expect(fitted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(fitted).toBe(true);
    reporter.destroy();
  });

  it('stays silent while disabled and after it is destroyed', async () => {
    const fake = installFakeNative({ commands: { notch_resize: { result: null } } });
    let fitted = false;
    const reporter = reportSize(element(40, 200), { tier: 2, enabled: false, fitWidth: false }, () => (fitted = true));
    expect(fitted).toBe(true);
    expect(shownCardFit('call_saved')).toBeNull();
    await vi.advanceTimersByTimeAsync(200);
    reporter.update({ tier: 2, enabled: true, fitWidth: false });
    reporter.destroy();
    await vi.advanceTimersByTimeAsync(200);
    expect(resized(fake)).toEqual([]);
  });
});
