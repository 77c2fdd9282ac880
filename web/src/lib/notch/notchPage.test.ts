import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { installFakeNative, type FakeNative } from '../../../tests/fake-native';
import { NotchPage } from './notchPage.svelte';
import { FirstRunHandoff } from './offers/firstRun.svelte';
import { LiveCall } from './live-call/liveCall.svelte';

const quiet = { result: null };
/** A teammate's hand-off, as the page holds one read from the service. */
const HANDOFF = { id: 'handoff-1', fromName: 'sam', headline: 'Jane is ready', nextAction: null, contactName: 'Jane', companyName: null };

function startScenario() {
  return {
    commands: {
      get_auth_status: { result: { signed_in: true, has_account: true, user_id: 'u1', team_id: null } },
      notch_window_state: { result: { detached: false, dragActive: false } },
      notch_camera_size: { result: [200, 34] },
      get_voro_state: { result: 'idle' },
      get_call_state: quiet,
      crm_get_active_contact: quiet,
      get_onboarding_status: { result: { step: 5, completed: true } },
      notch_collapse: quiet,
      notch_set_tier: quiet,
      notch_log: quiet,
      notch_hotkey_input_end: quiet,
      notch_disarm_hotkey: quiet,
      notch_expand_call_status_panel: quiet,
      notch_expand_call_log: quiet,
      notch_expand_call_panel: quiet,
      set_mic_owner: quiet,
      set_tray_meeting_reminder: quiet
    }
  };
}

/** Lets the fake native side answer (it answers on later timer turns) and the page's effects run. */
async function flush(): Promise<void> {
  for (let turn = 0; turn < 40; turn += 1) await vi.advanceTimersByTimeAsync(1);
  flushSync();
}

async function advance(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  flushSync();
}

describe('notch page controller', () => {
  let fake: FakeNative;
  let notch: NotchPage;

  beforeEach(async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake = installFakeNative(startScenario());
    notch = new NotchPage();
    let started = false;
    void notch.start().then(() => (started = true));
    for (let turn = 0; turn < 500 && !started; turn += 1) await vi.advanceTimersByTimeAsync(1);
    expect(started).toBe(true);
    await flush();
  });
  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
  });

  const sent = (command: string) => fake.callsOf(command);
  const pausedCall = { id: 'c1', title: 'Acme', duration: 60, platform: 'zoom', moment: 'paused' as const, failureReason: null, error: null };

  it('hands an answer over to a call card and gives it a fresh 10 s when the card goes', async () => {
    notch.s.answer = 'Dana is free at 3.';
    flushSync();
    expect(notch.pill).toBe('answer');
    await advance(5_000);

    notch.s.liveCallState = 'awaiting_consent';
    flushSync();
    expect(notch.pill).toBe('call_consent');
    expect(sent('notch_expand_call_status_panel')).toHaveLength(1);
    await advance(6_000);
    expect(notch.s.answer).toBe('Dana is free at 3.');

    notch.s.liveCallState = 'idle';
    flushSync();
    expect(notch.pill).toBe('answer');
    await advance(9_999);
    expect(notch.s.answer).toBe('Dana is free at 3.');
    await flush();
    expect(notch.s.answer).toBe('');
    expect(notch.pill).toBe('idle');
  });

  it('closes the workspace behind a consent card, so the call that streams next shows its strip, not a cut card', async () => {
    notch.workspaceOpen = true;
    await flush();
    notch.s.liveCallState = 'awaiting_consent';
    await flush();
    expect(notch.pill).toBe('call_consent');
    expect(notch.workspaceOpen).toBe(false);
    expect(sent('notch_set_tier')).toEqual([{ tier: 'medium', focus: false }]);

    notch.s.liveCallState = 'streaming';
    await flush();
    expect(notch.pill).toBe('call_streaming');
    expect(sent('notch_set_tier')).toEqual([
      { tier: 'medium', focus: false },
      { tier: 'call_idle', focus: false }
    ]);
  });

  it('asks for no tier while the workspace holds the window, and for its own tier once it closes', async () => {
    notch.workspaceOpen = true;
    notch.s.answer = 'Yes.';
    await flush();
    expect(notch.requestedTier).toBe('large');
    expect(sent('notch_set_tier')).toEqual([]);

    notch.workspaceOpen = false;
    await flush();
    expect(sent('notch_set_tier')).toEqual([{ tier: 'medium', focus: false }]);
    expect(notch.expanded).toBe(true);
  });

  it('shows a card that came up while onboarding kept the notch hidden once onboarding completes', async () => {
    fake.script({
      onboarding_handoff_peek: { result: { id: 'first-run', createdAtMs: 0, requiresExplicitDismiss: false } },
      onboarding_handoff_snapshot_peek: quiet
    });
    new FirstRunHandoff(notch).install();
    await fake.push('voro://onboarding-step', { step: 3, completed: false });
    // A teammate's hand-off read after sign-in: the native side ignores its size while onboarding runs.
    notch.s.pendingHandoff = HANDOFF;
    await flush();
    const medium = { tier: 'medium', focus: false };
    expect(sent('notch_set_tier')).toEqual([medium]);

    await fake.push('voro://onboarding-step', { step: 5, completed: true });
    await flush();
    expect(sent('notch_set_tier')).toEqual([medium, medium]);
    // The first-run reveal waits for the card to be handled.
    expect(sent('notch_open_workspace')).toEqual([]);
    await fake.push('voro://onboarding-step', { step: 5, completed: true });
    await flush();
    expect(sent('notch_set_tier')).toEqual([medium, medium]);
  });

  it.each([
    ['busy', (page: NotchPage) => (page.s.busy = true)],
    ['recording', (page: NotchPage) => (page.s.recording = true)],
    ['a picker', (page: NotchPage) => (page.s.mediaPickerOpen = true)]
  ])('drops the auto-close while %s', async (_, hold) => {
    notch.s.error = 'Could not reach Voro';
    hold(notch);
    notch.scheduleAutoClose(2_500);
    await advance(2_500);
    expect(notch.s.error).toBe('Could not reach Voro');
    expect(sent('notch_collapse')).toHaveLength(1);
  });

  it.each<[string, (page: NotchPage) => void, string]>([
    ['the close-the-loop card', (page) => (page.s.showCallLog = true), 'call_log'],
    ['the call that could not be saved', (page) => (page.s.savedCallSnapshot = { ...pausedCall, moment: 'failed' }), 'call_saved'],
    ['the saving meter', (page) => (page.s.savedCallSnapshot = { ...pausedCall, moment: 'saving' }), 'call_saving']
  ])('shows an error over %s, and the card again once it closes', async (_, show, card) => {
    show(notch);
    await flush();
    notch.showFailure('Could not reach Voro');
    await flush();
    expect(notch.pill).toBe('error');
    const collapses = sent('notch_collapse').length;
    await advance(2_500);
    await flush();
    expect(notch.s.error).toBe('');
    expect(notch.pill).toBe(card);
    expect(sent('notch_collapse')).toHaveLength(collapses);
  });

  it('closes an error card at once through its close button path', async () => {
    await fake.push('voro://state', 'error');
    await flush();
    expect(notch.pill).toBe('error');
    expect(notch.errorText).toBe('Something went wrong');
    expect(sent('notch_set_tier')).toEqual([{ tier: 'medium', focus: false }]);

    notch.scheduleAutoClose(0);
    await flush();
    expect(notch.pill).toBe('idle');
    const order = fake.calls.map((call) => call.command).filter((command) => command === 'notch_hotkey_input_end' || command === 'notch_collapse');
    expect(order.slice(-2)).toEqual(['notch_hotkey_input_end', 'notch_collapse']);
  });

  it('lets Escape in a confirmation act only on an armed hotkey', async () => {
    notch.s.actPreview = { kind: 'email', email: { to: 'dana@acme.test' } };
    await flush();
    expect(notch.pill).toBe('confirm');

    const escape = () => {
      const event = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(escape()).toBe(false);
    expect(sent('notch_disarm_hotkey')).toEqual([]);

    fake.push('voro://hotkey-armed', true);
    await flush();
    expect(escape()).toBe(true);
    expect(sent('notch_disarm_hotkey')).toHaveLength(1);
    expect(notch.s.actPreview).not.toBeNull();
  });

  it('follows the tier the native side reports and ignores unknown ones', async () => {
    fake.push('voro://notch-tier', 'large');
    await flush();
    expect(notch.requestedTier).toBe('large');
    fake.push('voro://notch-tier', 'enormous');
    fake.push('voro://notch-tier', { tier: 'small' });
    await flush();
    expect(notch.requestedTier).toBe('large');
    expect(sent('notch_camera_size')).toHaveLength(2);
  });

  // Each card that waits for the user, met by a dictation held into another application and then delivered.
  it.each<[string, (page: NotchPage) => void, string, string]>([
    ['the paused call', (page) => (page.s.savedCallSnapshot = pausedCall), 'call_paused', 'medium'],
    ['the close-the-loop card', (page) => (page.s.showCallLog = true), 'call_log', 'large'],
    // A compact confirmation fits within the medium tier: asking for the large one would draw it there first.
    ['a confirmation', (page) => (page.s.actPreview = { summary: 'Share the deck', drive: { file_name: 'deck.pdf' } }), 'confirm', 'medium'],
    ['a confirmation with its form', (page) => {
      page.hooks.confirmInFullFrame = () => true;
      page.s.actPreview = { summary: 'Share the deck', drive: { file_name: 'deck.pdf' } };
    }, 'confirm', 'large'],
    ['a mention', (page) => (page.s.pendingMention = { note_id: 'n1' }), 'mention', 'medium']
  ])('brings %s back at its own tier after a dictation, without collapsing', async (_, show, pill, tier) => {
    show(notch);
    await flush();
    expect(notch.pill).toBe(pill);
    const collapses = sent('notch_collapse').length;

    // The shortcut: the native side opens its medium panel, the page records.
    notch.hotkeyInputActive = true;
    notch.s.recording = true;
    fake.push('voro://notch-tier', 'medium');
    await flush();
    expect(notch.pill).toBe('recording');

    notch.s.recording = false;
    notch.s.transcribing = true;
    notch.dictationTarget = { appName: 'Notes', appKind: 'generic' };
    await flush();
    notch.s.transcribing = false;
    notch.closeTransientPill();
    await flush();
    expect(notch.pill).toBe(pill);
    expect(notch.hotkeyInputActive).toBe(false);
    expect(notch.dictationTarget).toBeNull();
    expect(sent('notch_collapse')).toHaveLength(collapses);
    expect(sent('notch_set_tier').at(-1)).toEqual({ tier, focus: false });
  });

  it('answers a tier the native side set on its own with the card\'s, and lets a passing card close', async () => {
    notch.s.showCallLog = true;
    await flush();
    const asked = sent('notch_set_tier').length;
    for (const tier of ['medium', 'small']) {
      fake.push('voro://notch-tier', tier);
      await flush();
    }
    expect(sent('notch_set_tier').slice(asked)).toEqual([
      { tier: 'large', focus: false },
      { tier: 'large', focus: false }
    ]);

    // An answer goes with the native side's collapse.
    notch.s.showCallLog = false;
    notch.s.answer = 'Dana is free at 3.';
    await flush();
    const before = sent('notch_set_tier').length;
    fake.push('voro://notch-tier', 'small');
    await flush();
    expect(sent('notch_set_tier')).toHaveLength(before);
  });

  it('asks for the large tier again when a card takes the full frame without changing its state', async () => {
    notch.hooks.confirmInFullFrame = () => true;
    notch.s.schedulingReply = { proposal_id: 'p1' };
    await flush();
    const asked = sent('notch_set_tier').length;
    notch.fullFrameShown();
    expect(sent('notch_set_tier').slice(asked)).toEqual([{ tier: 'large', focus: false }]);
    // The workspace's own frame asks for nothing: the workspace holds the window.
    notch.s.schedulingReply = null;
    notch.workspaceOpen = true;
    await flush();
    const open = sent('notch_set_tier').length;
    notch.fullFrameShown();
    expect(sent('notch_set_tier')).toHaveLength(open);
  });

  // The chat's shortcut over a card: the chat shows over it without the notch collapsing, and Escape brings the
  // card back whole, at its own tier, with nothing asked of the window but that tier.
  it.each<[string, (page: NotchPage) => void, string]>([
    ['the upcoming meeting', (page) => (page.s.upcomingMeeting = { id: 'e1' }), 'upcoming'],
    ['the call that could not be saved', (page) => (page.s.savedCallSnapshot = { ...pausedCall, moment: 'failed' }), 'call_saved'],
    ['the paused call', (page) => (page.s.savedCallSnapshot = pausedCall), 'call_paused'],
    ['the close-the-loop card', (page) => (page.s.showCallLog = true), 'call_log'],
    ['a hand-off', (page) => (page.s.pendingHandoff = HANDOFF), 'handoff']
  ])("shows the chat over %s and the card again after Escape", async (_, show, pill) => {
    show(notch);
    await flush();
    const collapses = sent('notch_collapse').length;
    const panels = sent('notch_expand_call_status_panel').length + sent('notch_expand_call_log').length;
    notch.hotkeyInputActive = true;
    notch.s.inputMode = 'chat';
    fake.push('voro://notch-tier', 'medium');
    await flush();
    expect(notch.pill).toBe('chat');
    expect(notch.cancelPill()).toBe(true);
    await flush();
    expect(notch.pill).toBe(pill);
    expect(sent('notch_collapse')).toHaveLength(collapses);
    expect(sent('notch_expand_call_status_panel').length + sent('notch_expand_call_log').length).toBe(panels);
  });

  // The pointer opens the workspace only by its own movement: a card growing under a resting pointer brings it over
  // the notch too, and a chat answer the user is reading must not give way to the workspace for that.
  it.each<[string, (page: NotchPage) => void, [number, number][], number]>([
    ['idle, the pointer moving in', () => {}, [[10, 10], [14, 11]], 1],
    ['idle, a window growing under a resting pointer', () => {}, [[10, 10], [10, 10]], 0],
    ['idle, the pointer only coming over', () => {}, [], 0],
    ['an answer, the pointer moving in', (page) => (page.s.answer = 'Dana is free at 3.'), [[10, 10], [14, 11]], 0],
    ['a thinking line, the pointer moving in', (page) => (page.s.busy = true), [[10, 10], [14, 11], [20, 12]], 1]
  ])('%s: the workspace opens %i times', async (_, show, moves, opens) => {
    let opened = 0;
    notch.hooks.pointerEntered = () => (opened += 1);
    show(notch);
    await flush();
    notch.onPointerEnter({ screenX: 10, screenY: 10 });
    for (const [screenX, screenY] of moves) notch.onPointerMove({ screenX, screenY });
    expect(opened).toBe(opens);
    // Out and in again: a new arrival waits for its own movement again.
    notch.onPointerLeave();
    notch.onPointerMove({ screenX: 30, screenY: 30 });
    expect(opened).toBe(opens);
  });

  it('keeps the default gutter for a camera width that is not a positive number', async () => {
    const gutter = async () => {
      const read = notch.readCameraGutter();
      await flush();
      await read;
    };
    expect(notch.cameraWidth).toBe(200);
    for (const answer of [[0, 34], ['wide', 34], [Number.NaN, 1], null]) {
      notch.cameraWidth = null;
      fake.script({ notch_camera_size: { result: answer } });
      await gutter();
      expect(notch.cameraWidth).toBeNull();
    }
    fake.script({ notch_camera_size: { error: 'no window' } });
    await gutter();
    expect(console.warn).toHaveBeenCalledWith('notch_camera_size failed; keeping default gutter', 'no window');
  });

  it('resets the call and the user data on sign-out', async () => {
    notch.s.liveCallState = 'failed';
    notch.workspaceOpen = true;
    notch.activeContact = { id: 'p1', firstName: 'Dana', lastName: '', companyName: null };
    const generation = notch.accountGeneration;
    fake.push('auth:signed-out');
    await flush();
    expect(sent('set_mic_owner')).toEqual([{ owner: 'none' }]);
    expect(sent('set_tray_meeting_reminder')).toEqual([{ meeting: null }]);
    expect(notch.s.liveCallState).toBe('idle');
    expect(notch.workspaceOpen).toBe(false);
    expect(notch.activeContact).toBeNull();
    expect(notch.accountGeneration).toBe(generation + 1);
  });
});

describe('the notch page starting', () => {
  afterEach(() => vi.useRealTimers());

  // Start-up sends the notch home (no call, onboarding done), but not from under a card that came up meanwhile: the
  // native side's answer ("small") comes before the page hears tiers, so the card would stay squeezed in the pill.
  it.each([
    { shown: 'nothing', handoff: false, home: [[{}], [{ active: false }]] },
    { shown: 'a hand-off', handoff: true, home: [[], []] }
  ])('with $shown up before its window steps', async ({ handoff, home }) => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const fake = installFakeNative({ commands: { ...startScenario().commands, notch_call_mode: quiet } });
    const notch = new NotchPage();
    new LiveCall(notch, () => Date.now()).install();
    if (handoff) notch.s.pendingHandoff = HANDOFF;
    let started = false;
    void notch.start().then(() => (started = true));
    for (let turn = 0; turn < 500 && !started; turn += 1) await vi.advanceTimersByTimeAsync(1);
    await flush();
    expect(started).toBe(true);
    expect([fake.callsOf('notch_collapse'), fake.callsOf('notch_call_mode')]).toEqual(home);
    expect(fake.callsOf('notch_set_tier')).toEqual(handoff ? [{ tier: 'medium', focus: false }] : []);
    notch.tearDown();
  });
});
