import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { callHeaderName, cardBeneath, contactLine, derivePillState, deriveTier, initialNotchState, readActiveContact, readNotchTier, type NotchStateRecord, type PillState } from './pillState';
import { dictationAppIcon, handoffLines, listeningStatus, signalIcon } from './pieces';
import { reportSize } from './resizeReporter';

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
  // One row per state, each also holding the inputs of every lower row, so each row is shown to win over the rest.
  const everything: Partial<NotchStateRecord> = {
    showCallLog: true,
    recording: true,
    mediaPickerOpen: true,
    dictationFeedback: 'silent',
    threadDraftOpen: true,
    answer: 'Yes.',
    busy: true,
    schedulingReply: {},
    voroState: 'error',
    error: 'boom',
    inputMode: 'chat',
    precallNudge: {},
    upcomingMeeting: {},
    pendingHandoff: {},
    pendingMention: {}
  };
  const rows: [PillState, Partial<NotchStateRecord>][] = [
    ['call_consent', { liveCallState: 'awaiting_consent', savedCallSnapshot: snapshot('saving') }],
    ['call_streaming', { liveCallState: 'finalizing', savedCallSnapshot: snapshot('saving') }],
    ['recording', { liveCallState: 'failed', liveCallId: 'c1', callPlatform: 'zoom', savedCallSnapshot: snapshot('saving') }],
    ['call_failed', { liveCallState: 'failed', liveCallId: 'c1', callPlatform: 'zoom', savedCallSnapshot: snapshot('saving'), recording: false }],
    ['call_saving', { savedCallSnapshot: snapshot('saving'), recording: false }],
    ['call_paused', { savedCallSnapshot: snapshot('paused'), recording: false }],
    ['call_saved', { savedCallSnapshot: snapshot('failed'), recording: false }],
    ['call_log', { recording: false }],
    ['error', { showCallLog: false, liveCallState: 'failed', liveCallId: null, callPlatform: 'zoom', recording: false }],
    ['media_picker', { showCallLog: false, recording: false }],
    ['dictation_feedback', { showCallLog: false, recording: false, mediaPickerOpen: false }],
    ['draft_reply', { showCallLog: false, recording: false, mediaPickerOpen: false, dictationFeedback: '' }]
  ];
  it.each(rows)('%s wins over every lower row', (expected, fields) => {
    expect(derivePillState(state({ ...everything, ...fields }))).toBe(expected);
  });

  const quiet: Partial<NotchStateRecord> = { precallNudge: {}, upcomingMeeting: {}, pendingHandoff: {}, pendingMention: {} };
  it.each<[PillState, Partial<NotchStateRecord>]>([
    ['answer', { actResult: 'Sent.', busy: true, schedulingReply: {}, error: 'x' }],
    ['thinking', { busy: true, schedulingReply: {}, error: 'x' }],
    ['thinking', { voroState: 'thinking', actPreview: {} }],
    ['confirm', { busy: true, actPreview: {}, error: 'x' }],
    ['error', { voroState: 'error', inputMode: 'chat' }],
    ['error', { error: 'Could not reach Voro', inputMode: 'chat' }],
    ['chat', { inputMode: 'chat' }],
    ['precall_nudge', {}],
    ['upcoming', { precallNudge: null }],
    ['handoff', { precallNudge: null, upcomingMeeting: null }],
    ['mention', { precallNudge: null, upcomingMeeting: null, pendingHandoff: null }],
    ['idle', { ...quiet, detectorPlatform: 'zoom' }],
    ['idle', { precallNudge: null, upcomingMeeting: null, pendingHandoff: null, pendingMention: null }]
  ])('%s for %j', (expected, fields) => {
    expect(derivePillState(state({ ...quiet, ...fields }))).toBe(expected);
  });
});

describe('the card beneath', () => {
  // What a dictation, a feedback line, an answer or an error covers: the card comes back once they go.
  const passing: Partial<NotchStateRecord> = { recording: true, transcribing: true, dictationFeedback: 'clipboard', answer: 'Yes.', error: 'boom', inputMode: 'chat' };
  it.each<[PillState | null, Partial<NotchStateRecord>]>([
    ['call_log', { showCallLog: true }],
    ['call_paused', { savedCallSnapshot: snapshot('paused') }],
    ['call_saved', { savedCallSnapshot: snapshot('failed') }],
    ['confirm', { schedulingReply: {} }],
    ['confirm', { actPreview: {} }],
    ['draft_reply', { threadDraftOpen: true }],
    ['mention', { pendingMention: {} }],
    ['precall_nudge', { precallNudge: {} }],
    [null, { pendingMention: {}, detectorPlatform: 'zoom' }],
    [null, { savedCallSnapshot: snapshot('saving') }],
    [null, {}]
  ])('%s beneath %j', (expected, fields) => {
    expect(cardBeneath(state({ ...passing, ...fields }))).toBe(expected);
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
    ['confirm', false, false, null, 'large'],
    ['draft_reply', false, false, null, 'large']
  ])('%s (workspace %s, signals %s, detector %s) asks for %s', (pill, workspaceOpen, signalsShown, detectorPlatform, tier) => {
    expect(deriveTier({ pill, workspaceOpen, signalsShown, detectorPlatform, inviteShown: false })).toBe(tier);
  });

  it.each<[PillState, string]>([
    ['idle', 'medium'],
    ['call_streaming', 'medium'],
    ['confirm', 'large']
  ])('a team invite shown over %s asks for %s', (pill, tier) => {
    expect(deriveTier({ pill, workspaceOpen: false, signalsShown: false, detectorPlatform: null, inviteShown: true })).toBe(tier);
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
    node.getBoundingClientRect = () => ({ height, width }) as DOMRect;
    Object.defineProperty(node, 'scrollHeight', { value: height + 0.4 });
    return node;
  }

  const resized = (fake: ReturnType<typeof installFakeNative>) => fake.callsOf('notch_resize');

  it('waits 60 ms after the last change and sends a changed pair only', async () => {
    const fake = installFakeNative({ commands: { notch_resize: { result: null } } });
    const node = element(96.6, 300.2);
    const reporter = reportSize(node, { tier: 2, enabled: true, fitWidth: true });
    await vi.advanceTimersByTimeAsync(59);
    observed?.();
    await vi.advanceTimersByTimeAsync(59);
    expect(resized(fake)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(resized(fake)).toEqual([{ tier: 2, height: 97, width: 300 }]);

    observed?.();
    reporter.update({ tier: 2, enabled: true, fitWidth: true });
    await vi.advanceTimersByTimeAsync(100);
    expect(resized(fake)).toHaveLength(1);

    reporter.update({ tier: 2, enabled: true, fitWidth: false });
    await vi.advanceTimersByTimeAsync(60);
    expect(resized(fake)).toEqual([{ tier: 2, height: 97, width: 300 }, { tier: 2, height: 97, width: null }]);
    reporter.destroy();
  });

  it('stays silent while disabled and after it is destroyed', async () => {
    const fake = installFakeNative({ commands: { notch_resize: { result: null } } });
    const reporter = reportSize(element(40, 200), { tier: 2, enabled: false, fitWidth: false });
    await vi.advanceTimersByTimeAsync(200);
    reporter.update({ tier: 2, enabled: true, fitWidth: false });
    reporter.destroy();
    await vi.advanceTimersByTimeAsync(200);
    expect(resized(fake)).toEqual([]);
  });
});
