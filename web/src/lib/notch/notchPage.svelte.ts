import { tick, untrack } from 'svelte';
import { invoke, listen, listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents, isRecord, textOrNull } from '$lib/bridge/events';
import { loadVocabulary, loadWritingPreferences } from '$lib/dictation/service';
import type { DictationTarget } from './pieces';
import { requireWorkspace, type NotchWorkspaceHandle } from './workspaceHandle';
import {
  CALL_CARD_STATES,
  CALL_STATUS_PANEL_STATES,
  DISMISSED_INTO_IDLE,
  PASSING_STATES,
  cardBeneath,
  derivePillState,
  deriveTier,
  initialNotchState,
  readActiveContact,
  readNotchTier,
  showsWorkspace,
  sizedByItsCard,
  type ActiveContact,
  type NotchStateRecord,
  type NotchTier,
  type PillState
} from './pillState';
import { reportSizesAgain, shownCardFit } from './resizeReporter';

/**
 * The notch page's controller: the state record, the pill state and tier derived from it, the reactions to a
 * change of pill state, the auto-close, the resets at account boundaries, start-up and tear-down.
 *
 * The flows that feed the record (workspace, live call, dictation, ask and act, offer cards) plug in through
 * `hooks` and `handle`: every listener is registered here at its place in the start-up order, and an event whose
 * flow has not installed a handler is dropped.
 */

export const NotchEvents = {
  state: 'voro://state',
  notchPanel: 'voro://notch-panel',
  notchTier: 'voro://notch-tier',
  hotkeyArmed: 'voro://hotkey-armed',
  teamDataReset: 'voro://team-data-reset',
  onboardingHandoffPending: 'voro://onboarding-handoff-pending',
  callAudioStatus: 'voro://call-audio-status',
  notchDetached: 'voro://notch-detached',
  notchDrag: 'voro://notch-drag',
  notchHover: 'voro://notch-hover',
  appNavigate: 'voro://app-navigate',
  onboardingStep: 'voro://onboarding-step',
  dictationStart: 'voro://dictation-start',
  dictationStop: 'voro://dictation-stop',
  openChat: 'voro://open-chat',
  notchRecordsOpen: 'voro://notch-records-open',
  crmReviewQueue: 'voro://crm-review-queue',
  draftReply: 'voro://draft-reply',
  schedulingReply: 'voro://scheduling-reply',
  calendarJoinSelected: 'voro://calendar-join-selected',
  signal: 'voro://signal',
  audioActivity: 'voro://audio-activity',
  signalsPreference: 'voro://signals-preference',
  callStreamEnded: 'voro://call-stream-ended',
  audioDevicesChanged: 'voro://audio-devices-changed',
  callStarted: 'voro://call-started',
  meetingReturnedToNotch: 'voro://meeting-returned-to-notch',
  callEnded: 'voro://call-ended',
  meetingEndRequested: 'voro://meeting-end-requested',
  meetingPauseRequested: 'voro://meeting-pause-requested',
  meetingResumeRequested: 'voro://meeting-resume-requested',
  meetingCaptureRetryRequested: 'voro://meeting-customer-capture-retry-requested',
  meetingCaptureStateRequested: 'voro://meeting-capture-state-requested',
  meetingCaptureSettingsRequested: 'voro://meeting-customer-capture-settings-requested'
} as const;

/** Listened to after the start-up reads, before the pending navigation is taken. */
const LATE_EVENTS_BEFORE_PENDING = [
  NotchEvents.state,
  NotchEvents.notchPanel,
  NotchEvents.appNavigate,
  NotchEvents.onboardingStep,
  NotchEvents.dictationStart,
  NotchEvents.dictationStop,
  NotchEvents.openChat,
  NotchEvents.notchRecordsOpen,
  NotchEvents.crmReviewQueue
];
/** Listened to after the pending navigation is taken, before the detected call is replayed. */
const LATE_EVENTS_BEFORE_REPLAY = [
  NotchEvents.draftReply,
  NotchEvents.hotkeyArmed,
  NotchEvents.notchTier,
  NotchEvents.schedulingReply,
  NotchEvents.calendarJoinSelected,
  NotchEvents.signal,
  NotchEvents.audioActivity,
  NotchEvents.signalsPreference,
  NotchEvents.callStreamEnded,
  NotchEvents.audioDevicesChanged,
  NotchEvents.callStarted,
  NotchEvents.meetingReturnedToNotch
];
/** Listened to last, once the detector's current call has been replayed. */
const LATE_EVENTS_AFTER_REPLAY = [
  NotchEvents.callEnded,
  NotchEvents.meetingEndRequested,
  NotchEvents.meetingPauseRequested,
  NotchEvents.meetingResumeRequested,
  NotchEvents.meetingCaptureRetryRequested,
  NotchEvents.meetingCaptureStateRequested,
  NotchEvents.meetingCaptureSettingsRequested
];

export const Delay = {
  answerMs: 10_000,
  errorMs: 2_500,
  cancelledPreviewMs: 400,
  pointerLeftMs: 600,
  collapseAnimationMs: 180,
  cancelCollapseMs: 200,
  streamingFlashMs: 900,
  hotkeyArmedMs: 800,
  minuteTickMs: 60_000,
  nowTickMs: 20_000
} as const;

export interface CalendarJoinSelection {
  id: string;
  title: string;
  startMs: number;
  endMs: number;
  meetingUrl: string | null;
  attendees: { name: string; email: string }[];
}

export const SOMETHING_WENT_WRONG = 'Something went wrong';

/**
 * What the later flows install. Each member runs at the place its name describes; a missing one is skipped.
 * Asynchronous members are awaited where the start-up order waits for them.
 */
export interface NotchHooks {
  /** Start-up step 1: the signals preference. */
  readSignalsPreference?(): Promise<void>;
  /** The minute tick: upcoming meeting, review count, hand-offs, mentions, scheduling replies, detector state. */
  minuteTick?(): void;
  /** The first peek of the first-run hand-off (after its listener is in place). */
  firstRunPeek?(): Promise<void>;
  /** Step 4: the stream sync, then the detector sync. */
  syncStream?(): Promise<void>;
  syncDetector?(): Promise<void>;
  /** Step 5: the pending section, records target and review-queue filter. */
  takePendingNavigation?(): Promise<void>;
  /** Step 5: replay the detector's current call. */
  replayDetectedCall?(): Promise<void>;
  /** The Alt key pressed (true) or released (false). */
  altKey?(down: boolean): void;
  /** Keys while a picker or the voice-note prompt is open; answers whether the key was used. */
  pickerKey?(event: KeyboardEvent): boolean;
  /** Keys while the first-run hand-off is visible or claimed; answers whether the key was used. */
  firstRunKey?(event: KeyboardEvent): boolean;
  /** A primary pointer press or focus entering the notch (claims a visible first-run hand-off). */
  notchTouched?(how: 'press' | 'focus'): void;
  /** The pointer came over the notch and moved on its own, in "idle", "thinking" or "call_streaming". */
  pointerEntered?(): void;
  /** The pointer left the notch during a live call. */
  pointerLeftDuringCall?(): void;
  /** Escape in an open contact detail. */
  contactDetailBack?(): void;
  /** Opens the workspace through its gate (hover, pin, navigation); answers once it is shown or refused. */
  openWorkspace?(): Promise<void>;
  /** The window was given another size than the open workspace's (a native tier, a card that lay over it): it asks for its own size again. */
  workspaceSqueezed?(): void;
  /** The workspace closed by force (an armed hotkey). */
  closeWorkspace?(): void;
  /** Start-up: the window's detached and drag state as the native side has it. */
  reconcileWindow?(): Promise<void>;
  /** An armed hotkey during a streaming call: the ambient signals open as on hover. */
  armedDuringCall?(): void;
  /** Close every picker and the voice-note prompt (cancelling the dictation session when one was open). */
  closePickers?(): void;
  /** Stop dictation; `discard` drops what was recorded. */
  stopDictation?(discard: boolean): void;
  stopCallMicrophone?(): void;
  /** The live call's own flags, stream target, audio health, integrity record and the call itself. */
  resetCall?(): void;
  /** The live signals. */
  resetSignals?(): void;
  /** The workspace's ask conversation store. */
  resetAskStore?(): void;
  /** The offers' own memory: the dismissed upcoming meeting, the nudge, hand-off and mention. */
  resetOffers?(): void;
  /** Compose fields, attachments and calendar drafts. */
  resetCompose?(): void;
  /** The first-run hand-off back to dormant, its timers cleared. */
  resetFirstRun?(): void;
  /** The confirmation card carries calendar drafts (past the attendee step) or a chosen meeting update. */
  confirmCarriesForm?(): boolean;
  /** The confirmation card shows a form in the full frame. */
  confirmInFullFrame?(): boolean;
  /** "Talk" in the chat: record a spoken question (dictation's ask mode). */
  startAskRecording?(): void;
  /** A question spoken in ask mode, sent as the chat sends typed text. */
  submitSpokenQuestion?(question: string): void;
  /** A request spoken to the assistant during dictation, to be planned as an action. */
  planRequest?(request: string): void;
  /** Timers owned by the later flows, cleared at tear-down. */
  tearDown?(): void;
}

type Handler = (payload: unknown) => void;

/** Where a pointer event happened on the screen. */
export interface PointerAt {
  screenX: number;
  screenY: number;
}

/** Logs a line to the program's log, with the error's own text when there is one. */
export function warn(message: string, error?: unknown): void {
  console.warn(message, error ?? '');
  const detail = error === undefined ? '' : error instanceof Error ? error.message : String(error);
  invoke('notch_log', { message: detail ? `${message}: ${detail}` : message }).catch(() => {});
}

export function setMicOwner(owner: 'call' | 'assistant' | 'none'): void {
  invoke('set_mic_owner', { owner }).catch(() => {});
}

const ignoreFailure = (command: string, args: Record<string, unknown> = {}) => invoke(command, args).catch(() => {});

export class NotchPage {
  s: NotchStateRecord = $state(initialNotchState());

  expanded = $state(false);
  collapsing = $state(false);
  hotkeyArmed = $state(false);
  hotkeyInputActive = $state(false);
  hovered = $state(false);
  /**
   * The native side opened the panel while nothing on this page held it open: the tray or a shortcut asked. The
   * pointer is elsewhere then, so it stays open until the user closes it or moves into and out of the notch.
   */
  openedByRequest = $state(false);
  requestedTier: NotchTier = $state('small');
  /** The ambient signals panel is open or a pushed signal is shown. */
  signalsShown = $state(false);
  transcribeStarting = $state(false);

  workspaceOpen = $state(false);
  workspaceEverOpened = $state(false);
  pinned = $state(false);
  detached = $state(false);
  dragging = $state(false);
  interacting = $state(false);
  closing = $state(false);
  contactDetailOpen = $state(false);
  rememberedContactId: string | null = $state(null);

  activeContact: ActiveContact | null = $state(null);
  onboardingCompleted = $state(true);
  firstRunPending = $state(false);
  reviewCount = $state(0);
  cameraWidth: number | null = $state(null);
  wallNowMs = $state(Date.now());
  monotonicNowMs = $state(0);

  /** The live call's own error text, shown by the error card when the record has none. */
  liveCallError = $state('');
  transcriptionPaused = $state(false);
  callStarting = $state(false);

  dictationTarget: DictationTarget | null = $state(null);
  dictationNeedsAccessibility = $state(false);
  chatInput = $state('');
  requestLabel = $state('');
  schedulingEditing = $state(false);
  /** The team invite's dialog is up: the notch keeps a card's size until it goes. */
  inviteShown = $state(false);

  /** The calendar event the user chose to join; the next call takes it once. */
  calendarJoinSelection: CalendarJoinSelection | null = null;
  /** Installed by the workspace once it is mounted. */
  workspace: NotchWorkspaceHandle | null = null;

  accountGeneration = 0;
  callGeneration = 0;
  actGeneration = 0;
  teamId: string | null = null;

  /** What the later flows install (see NotchHooks); the tier below reads one of them. */
  readonly hooks: NotchHooks = {};
  readonly pill: PillState = $derived(derivePillState(this.s, this.workspaceOpen));
  readonly tier: NotchTier = $derived(
    deriveTier({
      pill: this.pill,
      workspaceOpen: this.workspaceOpen,
      signalsShown: this.signalsShown,
      detectorPlatform: this.s.detectorPlatform,
      inviteShown: this.inviteShown,
      confirmInFullFrame: this.hooks.confirmInFullFrame?.() ?? false
    })
  );
  /** The visibility rule: whether the notch may stay expanded now. */
  readonly keepExpanded: boolean = $derived(this.mustStayExpanded());

  /**
   * Something the user has to see or answer holds the window at its size: the open workspace, or a card that sized
   * it (a hand-off read while the page was still starting). Start-up sends the notch home only when nothing does.
   */
  get holdsWindow(): boolean {
    return this.workspaceOpen || sizedByItsCard(this.pill);
  }

  /** The open workspace is what the window shows (no card lies over it). */
  get workspaceShown(): boolean {
    return this.workspaceOpen && showsWorkspace(this.pill);
  }

  private readonly handlers = new Map<string, Handler>();
  private unlisteners: UnlistenFn[] = [];
  private timers = new Map<string, ReturnType<typeof setTimeout>>();
  private intervals: ReturnType<typeof setInterval>[] = [];
  private stopEffects: (() => void) | null = null;
  private removeDomListeners: (() => void) | null = null;
  private stopped = false;
  /** Where the pointer came over the notch, until it moves from there (see onPointerEnter). */
  private pointerCameAt: PointerAt | null = null;
  /** The state the passing one shown now lies over (a dictation over the close-the-loop card). */
  private coveredState: PillState | null = null;

  constructor() {
    this.handle(NotchEvents.state, (payload) => {
      if (typeof payload === 'string') this.s.voroState = payload;
    });
    this.handle(NotchEvents.notchPanel, (payload) => {
      if (typeof payload === 'boolean') this.onNotchPanel(payload);
    });
    this.handle(NotchEvents.notchTier, (payload) => {
      const tier = readNotchTier(payload);
      if (!tier) return;
      this.requestedTier = tier;
      void this.readCameraGutter();
      // The open workspace takes its size again; a collapse ("small") is the native side closing the notch, and stays.
      if (this.workspaceShown) {
        if (tier === 'medium' || tier === 'call_idle') this.hooks.workspaceSqueezed?.();
        return;
      }
      // The native side sized the window on its own (a shortcut held, the tray, a collapse): a card shown now keeps
      // its own tier, else it would stay squeezed in a window no pointer or key could leave.
      if (tier !== this.tier && sizedByItsCard(this.pill)) this.requestTier(this.tier, true);
      // The window now has the tier's full size: a card fitted to its content fits it again, whichever tier it is.
      else reportSizesAgain();
    });
    this.handle(NotchEvents.hotkeyArmed, (payload) => {
      if (typeof payload === 'boolean') this.onHotkeyArmed(payload);
    });
  }

  /** Installs the handler of one event (one per event; a later flow replaces none of this page's own). */
  handle(event: string, handler: Handler): void {
    this.handlers.set(event, handler);
  }

  private dispatch(event: string, payload: unknown): void {
    if (this.stopped) return;
    this.handlers.get(event)?.(payload);
  }

  private async listenTo(event: string): Promise<void> {
    const unlisten = await listen(event, (payload) => this.dispatch(event, payload));
    if (this.stopped) unlisten();
    else this.unlisteners.push(unlisten);
  }

  private async listenInOrder(events: string[]): Promise<void> {
    for (const event of events) {
      if (this.stopped) return;
      await this.listenTo(event);
    }
  }

  // ---- timers ------------------------------------------------------------------------------------------------

  private startTimer(name: string, ms: number, run: () => void): void {
    this.cancelTimer(name);
    this.timers.set(
      name,
      setTimeout(() => {
        this.timers.delete(name);
        run();
      }, ms)
    );
  }

  private cancelTimer(name: string): void {
    const timer = this.timers.get(name);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(name);
  }

  // ---- reactions ---------------------------------------------------------------------------------------------

  private mustStayExpanded(): boolean {
    const s = this.s;
    const pill = this.pill;
    if (
      this.hovered ||
      this.openedByRequest ||
      this.inviteShown ||
      this.workspaceOpen ||
      s.showCallLog ||
      s.savedCallSnapshot !== null ||
      this.contactDetailOpen ||
      s.schedulingReply !== null ||
      this.hotkeyInputActive ||
      this.hotkeyArmed ||
      s.inputMode === 'chat' ||
      s.recording ||
      s.transcribing ||
      pill === 'thinking' ||
      pill === 'answer' ||
      (pill === 'idle' && !!s.detectorPlatform)
    ) {
      return true;
    }
    return pill !== 'idle';
  }

  /**
   * Onboarding just completed. Until then the native side keeps the notch hidden and ignores size requests, so a
   * card that showed meanwhile (a teammate's hand-off read after sign-in) asks for its size again, which shows it.
   */
  onboardingCompletedNow(): void {
    const held = !this.onboardingCompleted;
    this.onboardingCompleted = true;
    if (held && this.tier !== 'small') this.requestTier(this.tier, true);
  }

  private requestTier(derived: NotchTier, again = false): void {
    if (derived === this.requestedTier && !again) return;
    if (this.workspaceOpen && derived === 'large') {
      this.requestedTier = 'large';
      return;
    }
    this.requestedTier = derived;
    if (derived !== 'small' && derived !== 'call_idle') this.expanded = true;
    // A compact card asks for the medium tier with its own size, which the window takes at once, never the tier's
    // whole size first (a full frame takes its tier whole).
    const fit = derived === 'medium' ? shownCardFit(this.pill) : null;
    const size = fit ? { height: fit.height, ...(fit.width === null ? {} : { width: fit.width }) } : {};
    invoke('notch_set_tier', { tier: derived, focus: false, ...size }).catch((error) => warn('notch_set_tier failed', error));
    // The tier's size replaces the one the shown frame fitted: it fits the window to itself again.
    if (again) reportSizesAgain();
  }

  /**
   * A full frame was shown. A card that changed to it without changing its pill state (the reply's edit form) would
   * keep the window a compact card fitted, so the frame's tier is asked for again.
   */
  fullFrameShown(): void {
    if (!this.workspaceOpen && this.tier === 'large' && sizedByItsCard(this.pill)) this.requestTier('large', true);
  }

  private onPillChange(previous: PillState, next: PillState): void {
    const s = this.s;
    // Back from what lay over it (a dictation, the chat, an answer) a card only takes its size again: the focus stays
    // where the user put it, and the tier or the card's own fit gives the size.
    const cardReturns = PASSING_STATES.has(previous) && next === this.coveredState;
    if (!PASSING_STATES.has(next)) this.coveredState = null;
    else if (!PASSING_STATES.has(previous)) this.coveredState = previous;
    if (next === 'call_log' && !cardReturns) {
      this.expanded = true;
      ignoreFailure('notch_expand_call_log');
    }
    if (CALL_CARD_STATES.has(next)) {
      // These cards take the window and size it to themselves: a workspace left open behind one would come back in
      // the card's size once it goes (a live call cut to the consent card's height).
      if ((next === 'upcoming' || CALL_STATUS_PANEL_STATES.has(next)) && this.workspaceOpen) {
        this.cancelTimer('workspaceClosing');
        this.workspaceOpen = false;
      }
      this.expanded = true;
      if (CALL_STATUS_PANEL_STATES.has(next) && !cardReturns) ignoreFailure('notch_expand_call_status_panel');
    }
    // A call's card that went with nothing to show in its place closes the notch; one the user's latest act only lies
    // over stays beneath it, and so does a card that waited beneath the call's.
    if (
      CALL_CARD_STATES.has(previous) &&
      !CALL_CARD_STATES.has(next) &&
      next !== 'call_log' &&
      !s.showCallLog &&
      !PASSING_STATES.has(next) &&
      cardBeneath(s, this.workspaceOpen) === null
    ) {
      this.collapseNotch(true);
    }
    // Whatever lay over the open workspace has gone: the workspace takes its own size again, not the card's.
    if (this.workspaceOpen && showsWorkspace(next) && !showsWorkspace(previous)) this.hooks.workspaceSqueezed?.();
    if (next === 'confirm') this.expandForConfirm();
    if (
      DISMISSED_INTO_IDLE.has(previous) &&
      next === 'idle' &&
      this.expanded &&
      !this.hotkeyInputActive &&
      s.inputMode !== 'chat' &&
      !this.workspaceOpen &&
      !s.showCallLog &&
      s.savedCallSnapshot === null
    ) {
      this.dismissConfirmation();
      this.collapseNotch(true);
    }
    if (next === 'answer') {
      s.inputMode = 'voice';
      this.startTimer('answer', Delay.answerMs, () => this.scheduleAutoClose(0));
    } else {
      this.cancelTimer('answer');
    }
  }

  /** A confirmation card without an e-mail asks for the size its content needs. */
  private expandForConfirm(): void {
    const preview = this.s.actPreview;
    if (this.s.schedulingReply !== null || !isRecord(preview) || isRecord(preview.email)) return;
    this.expanded = true;
    ignoreFailure(this.hooks.confirmCarriesForm?.() ? 'notch_expand_call_log' : 'notch_expand_call_panel');
  }

  private dismissConfirmation(): void {
    this.cancelTimer('autoClose');
    this.s.schedulingReply = null;
    this.schedulingEditing = false;
    this.s.actPreview = null;
    this.requestLabel = '';
    this.s.voroState = 'capturing';
  }

  private onStreamingChange(streaming: boolean): void {
    if (!streaming) return;
    this.transcribeStarting = true;
    this.startTimer('streamingFlash', Delay.streamingFlashMs, () => (this.transcribeStarting = false));
  }

  private startReactions(): void {
    this.stopEffects = $effect.root(() => {
      $effect(() => {
        const tier = this.tier;
        untrack(() => this.requestTier(tier));
      });
      let previous: PillState = untrack(() => this.pill);
      $effect(() => {
        const next = this.pill;
        untrack(() => {
          if (next === previous) return;
          const from = previous;
          previous = next;
          this.onPillChange(from, next);
        });
      });
      $effect(() => {
        const keep = this.keepExpanded;
        const expanded = this.expanded;
        untrack(() => {
          if (!keep && expanded) this.collapseNotch(true);
        });
      });
      $effect(() => {
        const streaming = this.s.liveCallState === 'streaming';
        untrack(() => this.onStreamingChange(streaming));
      });
    });
  }

  // ---- operations the other flows call -----------------------------------------------------------------------

  collapseNotch(animate = false): void {
    this.workspaceOpen = false;
    this.pinned = false;
    this.closing = false;
    this.expanded = false;
    if (animate) {
      this.collapsing = true;
      this.startTimer('collapse', Delay.collapseAnimationMs, () => (this.collapsing = false));
    } else {
      this.cancelTimer('collapse');
      this.collapsing = false;
    }
    invoke('notch_collapse').catch((error) => warn('notch_collapse failed', error));
  }

  /** The one pending auto-close; scheduling another replaces it. */
  scheduleAutoClose(delayMs = 0): void {
    this.startTimer('autoClose', delayMs, () => this.autoClose());
  }

  cancelAutoClose(): void {
    this.cancelTimer('autoClose');
  }

  /** Opens the expanded workspace through its gate; answers once it is shown, or the open failed or was refused. */
  openWorkspace(): Promise<void> {
    return this.hooks.openWorkspace?.() ?? Promise.resolve();
  }

  /** Opens the workspace and answers its handle, or fails with WORKSPACE_UNAVAILABLE when it is not there. */
  async revealWorkspace(): Promise<NotchWorkspaceHandle> {
    await this.openWorkspace();
    if (!this.workspace) await tick();
    return requireWorkspace(this.workspace);
  }

  /** A failed ask or act: its text in the error card, closed after 2,500 ms. */
  showFailure(text: string): void {
    this.s.error = text;
    this.s.voroState = 'capturing';
    this.scheduleAutoClose(Delay.errorMs);
  }

  private autoClose(): void {
    const s = this.s;
    const nothingToShow = s.answer === '' && s.actResult === '' && s.error === '';
    if (
      s.recording ||
      s.transcribing ||
      s.busy ||
      s.mediaPickerOpen ||
      (s.inputMode === 'chat' && nothingToShow)
    ) {
      return;
    }
    // An answer or error over a post-call card goes; the card stays (see closeTransientPill).
    this.closeTransientPill();
  }

  /**
   * What a dictation, a feedback line, an answer or an error showed goes. A card that waits for the user beneath it
   * comes back whole, at its own size; with none the notch collapses.
   */
  closeTransientPill(): void {
    if (cardBeneath(this.s, this.workspaceOpen) !== null) {
      this.resetTransientPill(true);
      return;
    }
    this.resetTransientPill();
    this.collapseNotch(true);
  }

  /** Clears what the pill showed in passing; `keepCard` keeps the confirmation or reply the user has still to answer. */
  resetTransientPill(keepCard = false): void {
    const s = this.s;
    this.cancelTimer('autoClose');
    this.hooks.closePickers?.();
    s.answer = '';
    s.actResult = '';
    s.error = '';
    this.chatInput = '';
    s.dictationFeedback = '';
    this.dictationTarget = null;
    this.dictationNeedsAccessibility = false;
    if (!keepCard) {
      this.actGeneration += 1;
      s.actPreview = null;
      s.schedulingReply = null;
      this.schedulingEditing = false;
      this.requestLabel = '';
    }
    s.inputMode = 'voice';
    this.hotkeyInputActive = false;
    s.voroState = 'capturing';
    ignoreFailure('notch_hotkey_input_end');
  }

  /** Escape: answers whether it acted (the caller then prevents the key's default). */
  cancelPill(): boolean {
    const pill = this.pill;
    if (pill === 'recording' || pill === 'chat') {
      this.hotkeyArmed = false;
      this.hotkeyInputActive = false;
      this.hooks.stopDictation?.(true);
      this.s.busy = false;
      if (cardBeneath(this.s, this.workspaceOpen) !== null) {
        this.resetTransientPill(true);
        return true;
      }
      this.resetTransientPill();
      this.collapsing = true;
      this.startTimer('collapse', Delay.cancelCollapseMs, () => (this.collapsing = false));
      invoke('notch_collapse').catch((error) => warn('notch_collapse failed', error));
      return true;
    }
    let acted = false;
    if (pill === 'media_picker' && this.hooks.closePickers) {
      this.hooks.closePickers();
      acted = true;
    }
    if (this.hotkeyArmed) {
      this.hotkeyArmed = false;
      ignoreFailure('notch_disarm_hotkey');
      acted = true;
    }
    return acted;
  }

  /** The window's key handler, in the order the flows claim keys. */
  onKeyDown(event: KeyboardEvent): void {
    if (event.key === 'Alt') {
      this.hooks.altKey?.(true);
      return;
    }
    const s = this.s;
    if (s.mediaPickerOpen && !s.recording && !s.transcribing && this.hooks.pickerKey?.(event)) return;
    if (this.hooks.firstRunKey?.(event)) return;
    if (event.key !== 'Escape') return;
    if (this.contactDetailOpen && this.hooks.contactDetailBack) {
      this.hooks.contactDetailBack();
      return;
    }
    if (this.cancelPill()) event.preventDefault();
  }

  onKeyUp(event: KeyboardEvent): void {
    if (event.key === 'Alt') this.hooks.altKey?.(false);
  }

  /**
   * The pointer came over the notch. A card that grows, or a window that moves, under a pointer at rest brings it
   * over the notch too, without the user doing anything: so the pointer opens the workspace only once it moves on
   * its own from where it came over (onPointerMove).
   */
  onPointerEnter(at: PointerAt): void {
    this.pointerCameAt = { screenX: at.screenX, screenY: at.screenY };
  }

  onPointerMove(at: PointerAt): void {
    const came = this.pointerCameAt;
    if (came === null || (came.screenX === at.screenX && came.screenY === at.screenY)) return;
    this.pointerCameAt = null;
    const pill = this.pill;
    if (pill === 'idle' || pill === 'thinking' || pill === 'call_streaming') this.hooks.pointerEntered?.();
  }

  onPointerLeave(): void {
    this.pointerCameAt = null;
    this.openedByRequest = false;
    const pill = this.pill;
    if (pill === 'call_streaming') {
      // While the native side still reports the pointer over the window, a leave comes from the window being
      // resized or moved under a still pointer (the live workspace opening), not from the user: the native leave
      // closes the workspace when the pointer really goes.
      if (!this.pinned && !this.interacting && !this.hovered) this.hooks.pointerLeftDuringCall?.();
      return;
    }
    const s = this.s;
    if (pill !== 'answer' && (s.answer !== '' || s.actResult !== '' || s.error !== '')) this.scheduleAutoClose(Delay.pointerLeftMs);
  }

  private onNotchPanel(open: boolean): void {
    this.openedByRequest = open && (this.openedByRequest || !this.keepExpanded);
    this.expanded = open;
    if (open) {
      this.cancelTimer('autoClose');
      // The tray or a shortcut opened an idle notch: it shows the workspace, as the pointer's arrival does.
      if (this.openedByRequest && this.pill === 'idle') void this.openWorkspace();
      return;
    }
    const s = this.s;
    s.answer = '';
    s.actResult = '';
    s.error = '';
    s.dictationFeedback = '';
    s.inputMode = 'voice';
  }

  private onHotkeyArmed(armed: boolean): void {
    this.hotkeyArmed = armed;
    if (!armed) return;
    this.hooks.closeWorkspace?.();
    this.startTimer('hotkeyArmed', Delay.hotkeyArmedMs, () => {
      if (!this.hotkeyInputActive) this.hotkeyArmed = false;
    });
    if (this.pill === 'call_streaming') this.hooks.armedDuringCall?.();
  }

  // ---- account boundaries ------------------------------------------------------------------------------------

  resetAccountState(): void {
    this.accountGeneration += 1;
    this.callGeneration += 1;
    this.hooks.stopDictation?.(true);
    this.hooks.closePickers?.();
    this.hooks.stopCallMicrophone?.();
    setMicOwner('none');
    this.liveCallError = '';
    this.transcriptionPaused = false;
    this.callStarting = false;
    this.hooks.resetCall?.();
    this.s.liveCallState = 'idle';
    this.s.savedCallSnapshot = null;
  }

  resetUserData(): void {
    this.hooks.resetAskStore?.();
    ignoreFailure('set_tray_meeting_reminder', { meeting: null });
    this.actGeneration += 1;
    this.s.actPreview = null;
    this.hooks.resetCompose?.();
    this.hooks.resetFirstRun?.();
    this.firstRunPending = false;
    this.hooks.resetOffers?.();
    this.s.upcomingMeeting = null;
    this.reviewCount = 0;
    this.activeContact = null;
    this.dragging = false;
    this.interacting = false;
    this.detached = false;
    this.pinned = false;
    this.workspaceOpen = false;
    this.workspaceEverOpened = false;
    this.rememberedContactId = null;
    this.contactDetailOpen = false;
    this.s.precallNudge = null;
    this.hooks.resetSignals?.();
  }

  private async accountListeners(): Promise<void> {
    const stop = await listenAll([
      [
        AuthEvents.accountBoundary,
        () => {
          this.resetAccountState();
          this.hooks.resetAskStore?.();
        }
      ],
      [
        AuthEvents.signedOut,
        () => {
          this.resetAccountState();
          this.resetUserData();
        }
      ],
      [
        AuthEvents.signedIn,
        () => {
          this.resetAccountState();
          this.resetUserData();
          this.minuteTick();
          void this.hooks.firstRunPeek?.().catch((error) => warn('first-run handoff peek failed', error));
        }
      ],
      [NotchEvents.teamDataReset, () => this.hooks.resetAskStore?.()]
    ]);
    if (this.stopped) stop();
    else this.unlisteners.push(stop);
  }

  // ---- start-up and tear-down --------------------------------------------------------------------------------

  private refreshNow(): void {
    this.wallNowMs = Date.now();
    this.monotonicNowMs = performance.now();
  }

  private minuteTick(): void {
    this.refreshNow();
    this.hooks.minuteTick?.();
  }

  /** Sets the gutter the pill leaves for the camera from the camera notch's width. */
  async readCameraGutter(): Promise<void> {
    try {
      const size = await invoke('notch_camera_size');
      const width = Array.isArray(size) ? size[0] : undefined;
      if (typeof width === 'number' && Number.isFinite(width) && width > 0) this.cameraWidth = Math.round(width);
    } catch (error) {
      warn('notch_camera_size failed; keeping default gutter', error);
    }
  }

  private async readAuthTeam(): Promise<void> {
    try {
      const status = await invoke('get_auth_status');
      this.teamId = isRecord(status) ? textOrNull(status.team_id) : null;
    } catch {
      this.teamId = null;
    }
    if (!this.teamId) return;
    // The dictation settings are warmed in the background; a failure leaves the defaults in use.
    void loadWritingPreferences(this.teamId).catch(() => {});
    void loadVocabulary(this.teamId).catch(() => {});
  }

  private watchDom(): void {
    const keyDown = (event: KeyboardEvent) => this.onKeyDown(event);
    const keyUp = (event: KeyboardEvent) => this.onKeyUp(event);
    window.addEventListener('keydown', keyDown);
    window.addEventListener('keyup', keyUp);
    this.removeDomListeners = () => {
      window.removeEventListener('keydown', keyDown);
      window.removeEventListener('keyup', keyUp);
    };
  }

  private async readInto(command: string, failure: string, apply: (value: unknown) => void): Promise<void> {
    try {
      const value = await invoke(command);
      if (!this.stopped) apply(value);
    } catch (error) {
      warn(failure, error);
    }
  }

  private async runStep(hook: (() => Promise<void>) | undefined, failure: string): Promise<void> {
    try {
      await hook?.();
    } catch (error) {
      warn(failure, error);
    }
  }

  /** Start-up, in order. Answers when every listener is in place. */
  async start(): Promise<void> {
    this.startReactions();

    // 1. The session's team and its dictation settings, the signals preference, device changes.
    await this.readAuthTeam();
    await this.runStep(this.hooks.readSignalsPreference, 'signals preference read failed');
    this.watchDom();
    if (this.stopped) return;

    // 2. The clocks.
    this.minuteTick();
    this.intervals.push(setInterval(() => this.minuteTick(), Delay.minuteTickMs));
    this.intervals.push(setInterval(() => this.refreshNow(), Delay.nowTickMs));

    // 3. The first-run hand-off and the account listeners, side by side.
    const firstRun = (async () => {
      await this.listenTo(NotchEvents.onboardingHandoffPending);
      await this.hooks.firstRunPeek?.();
    })();
    firstRun.catch(() => {});
    await this.accountListeners();
    if (this.stopped) return;

    // 4. Window, call and onboarding state.
    try {
      await this.listenTo(NotchEvents.callAudioStatus);
    } catch (error) {
      warn('call audio-health listener unavailable', error);
    }
    await this.listenTo(NotchEvents.notchDetached);
    await this.listenTo(NotchEvents.notchDrag);
    await this.runStep(this.hooks.reconcileWindow, 'native notch state reconciliation failed');
    await this.readCameraGutter();
    await this.listenTo(NotchEvents.notchHover);
    await this.readInto('get_voro_state', 'get_voro_state failed', (value) => {
      if (typeof value === 'string') this.s.voroState = value;
    });
    await this.readInto('get_call_state', 'get_call_state failed', (value) => {
      this.s.detectorPlatform = typeof value === 'string' && value !== '' ? value : null;
    });
    await this.runStep(this.hooks.syncStream, 'stream sync failed');
    await this.runStep(this.hooks.syncDetector, 'detector sync failed');
    await this.readInto('crm_get_active_contact', 'crm_get_active_contact failed', (value) => {
      this.activeContact = readActiveContact(value);
    });
    await this.readInto('get_onboarding_status', 'get_onboarding_status failed', (value) => {
      if (isRecord(value) && typeof value.completed === 'boolean') this.onboardingCompleted = value.completed;
    });
    try {
      await firstRun;
    } catch (error) {
      warn('first-run handoff bootstrap failed', error);
    }
    if (this.stopped) return;
    if (this.onboardingCompleted && !this.firstRunPending && !this.holdsWindow) {
      invoke('notch_collapse').catch((error) => warn('notch_collapse failed', error));
    }

    // 5. Everything the flows hear, in order.
    await this.listenInOrder(LATE_EVENTS_BEFORE_PENDING);
    await this.runStep(this.hooks.takePendingNavigation, 'pending navigation failed');
    await this.listenInOrder(LATE_EVENTS_BEFORE_REPLAY);
    await this.runStep(this.hooks.replayDetectedCall, 'detected call replay failed');
    await this.listenInOrder(LATE_EVENTS_AFTER_REPLAY);
  }

  tearDown(): void {
    this.stopped = true;
    for (const unlisten of this.unlisteners) unlisten();
    this.unlisteners = [];
    for (const interval of this.intervals) clearInterval(interval);
    this.intervals = [];
    for (const name of [...this.timers.keys()]) this.cancelTimer(name);
    this.hooks.tearDown?.();
    this.accountGeneration += 1;
    this.callGeneration += 1;
    this.hooks.stopDictation?.(true);
    this.hooks.stopCallMicrophone?.();
    this.removeDomListeners?.();
    this.removeDomListeners = null;
    this.stopEffects?.();
    this.stopEffects = null;
  }

  /** The error card's text: the pill's error, else the live call's, else the general sentence. */
  get errorText(): string {
    return this.s.error || this.liveCallError || SOMETHING_WENT_WRONG;
  }
}
