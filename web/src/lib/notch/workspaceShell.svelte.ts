import { tick } from 'svelte';
import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { NotchEvents, warn, type NotchPage } from './notchPage.svelte';
import type { LiveCall } from './live-call/liveCall.svelte';
import type { FirstRunHandoff } from './offers/firstRun.svelte';
import { showsWorkspace, type NotchTier } from './pillState';
import { requireWorkspace, type NotchWorkspaceHandle, type RecordsSubTab } from './workspaceHandle';

/**
 * The expanded workspace above the pill: opening and closing it (hover, pin, the interaction lock), following the
 * notch window when the user drags it out of the notch and back, the records dossier shown over it, and the
 * navigation requests that reach it from the native side and from other windows.
 *
 * Every open goes through one gate, so a card the user is reading (a confirmation, a dictation) is never covered by
 * the workspace, whoever asks. An open sequence number drops the completions of opens and closes that were overtaken.
 */

export const WorkspaceDelay = {
  revealMs: 420,
  closeMs: 420,
  closeSafetyMs: 920,
  hoverLeaveMs: 450
} as const;

/** How far from the top of the page a press on the notch may start a window drag. */
export const DRAG_ZONE_PX = 48;

const OPENABLE = new Set(['idle', 'thinking', 'call_streaming']);
const RECORDS_SUB_TABS = new Set<RecordsSubTab>(['contacts', 'accounts', 'pipeline']);
const INTERACTIVE =
  'button, a, input, select, textarea, summary, [contenteditable=""], [contenteditable="true"], [role="button"], [role="tab"], [role="menuitem"], [data-no-notch-pull]';

const nextFrame = () =>
  new Promise<void>((resolve) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 16)));

/** Where an app-navigate section leads; anything unknown opens settings at that section. */
export type NavigationTarget =
  | { kind: 'tab'; tab: 'now' | 'inbox' | 'calls' | 'review' }
  | { kind: 'call' }
  | { kind: 'records'; subTab: RecordsSubTab }
  | { kind: 'settings'; section: string };

export function navigationTarget(section: string): NavigationTarget {
  const key = section.trim().toLowerCase();
  switch (key) {
    case 'home':
    case 'brief':
    case 'now':
      return { kind: 'tab', tab: 'now' };
    case 'inbox':
    case 'calls':
    case 'review':
      return { kind: 'tab', tab: key };
    case 'call':
      return { kind: 'call' };
    case 'contacts':
      return { kind: 'records', subTab: 'contacts' };
    case 'records':
    case 'pipeline':
    case 'crm':
      return { kind: 'records', subTab: 'pipeline' };
    default:
      return { kind: 'settings', section: section.trim() || 'general' };
  }
}

export function readRecordsTarget(payload: unknown): { subTab: RecordsSubTab; contactId: string | null } | null {
  if (!isRecord(payload)) return null;
  const subTab = RECORDS_SUB_TABS.has(payload.sub_tab as RecordsSubTab) ? (payload.sub_tab as RecordsSubTab) : 'pipeline';
  const contactId = typeof payload.contact_id === 'string' ? payload.contact_id.trim() || null : null;
  return { subTab, contactId };
}

export class WorkspaceShell {
  revealPending = $state(false);
  revealActive = $state(false);
  inboxComposeOpen = $state(false);
  contactDetailId: string | null = $state(null);
  contactDetailSeed: unknown = $state(null);

  private sequence = 0;
  private detachedEventSeen = false;
  private dragEventSeen = false;
  private pinnedBeforeDrag = false;
  private closeAfterRelease = false;
  private closeTimer: ReturnType<typeof setTimeout> | null = null;
  private safetyTimer: ReturnType<typeof setTimeout> | null = null;
  private hoverTimer: ReturnType<typeof setTimeout> | null = null;
  private revealTimer: ReturnType<typeof setTimeout> | null = null;
  private releaseListeners: (() => void) | null = null;

  constructor(
    private readonly notch: NotchPage,
    private readonly call: LiveCall,
    private readonly firstRun: FirstRunHandoff
  ) {}

  install(): void {
    const notch = this.notch;
    notch.handle(NotchEvents.notchHover, (payload) => {
      if (typeof payload === 'boolean') this.onHover(payload);
    });
    notch.handle(NotchEvents.notchDetached, (payload) => {
      if (typeof payload !== 'boolean') return;
      this.detachedEventSeen = true;
      this.applyDetached(payload);
    });
    notch.handle(NotchEvents.notchDrag, (payload) => {
      if (!isRecord(payload) || typeof payload.active !== 'boolean') return;
      this.dragEventSeen = true;
      this.onDrag(payload.active, textOrNull(payload.outcome));
    });
    notch.handle(NotchEvents.appNavigate, (payload) => {
      if (isRecord(payload) && typeof payload.section === 'string') void this.navigate(payload.section);
    });
    notch.handle(NotchEvents.notchRecordsOpen, (payload) => {
      const target = readRecordsTarget(payload);
      if (target) void this.openRecordsTarget(target.subTab, target.contactId);
    });
    notch.handle(NotchEvents.crmReviewQueue, (payload) => {
      void this.openReviewQueue(isRecord(payload) ? textOrNull(payload.source_filter) : null);
    });
    notch.handle(NotchEvents.meetingReturnedToNotch, (payload) => this.meetingReturned(payload));
    const tearDown = notch.hooks.tearDown;
    Object.assign(notch.hooks, {
      openWorkspace: () => this.openWorkspace(),
      workspaceSqueezed: () => this.refit(),
      closeWorkspace: () => this.closeWorkspace(true),
      reconcileWindow: () => this.reconcileWindow(),
      takePendingNavigation: () => this.takePendingNavigation(),
      pointerEntered: () => void this.openWorkspace(),
      pointerLeftDuringCall: () => this.closeWorkspace(),
      contactDetailBack: () => this.closeContactDetail(),
      tearDown: () => {
        tearDown?.();
        this.clearTimers();
        this.releaseListeners?.();
      }
    });
  }

  // ---- open and close ----------------------------------------------------------------------------------------

  private gateAllows(): boolean {
    const notch = this.notch;
    const pill = notch.pill;
    const allowed = OPENABLE.has(pill) && !notch.hotkeyArmed && !(pill === 'call_streaming' && notch.signalsShown);
    if (!allowed) warn(`hover-open gated: pill=${pill} hotkeyArmed=${notch.hotkeyArmed}`);
    return allowed;
  }

  private cancelClose(): void {
    if (this.closeTimer !== null) clearTimeout(this.closeTimer);
    if (this.safetyTimer !== null) clearTimeout(this.safetyTimer);
    this.closeTimer = null;
    this.safetyTimer = null;
    this.notch.closing = false;
  }

  /** Opens the workspace through the gate; answers once it is shown (or the open failed or was overtaken). */
  async openWorkspace(): Promise<void> {
    const notch = this.notch;
    if (!this.gateAllows()) return;
    this.cancelClose();
    if (notch.workspaceOpen) return;
    if (!showsWorkspace(notch.pill)) {
      // Opened while a request is at work: the workspace shows, at its size, once the thinking line has gone (the page
      // asks for the size then). Sized now, the answer that follows would first be drawn in the workspace's window.
      notch.workspaceOpen = true;
      notch.workspaceEverOpened = true;
      notch.expanded = true;
      return;
    }
    const sequence = ++this.sequence;
    const everOpened = notch.workspaceEverOpened;
    const tier: NotchTier = notch.requestedTier;
    this.revealPending = true;
    this.revealActive = false;
    notch.workspaceOpen = true;
    notch.workspaceEverOpened = true;
    notch.expanded = true;
    notch.requestedTier = 'large';
    const command = this.sizingCommand();
    try {
      await invoke(command);
    } catch (error) {
      if (sequence !== this.sequence) return;
      warn(`${command} failed`, error);
      this.revealPending = false;
      this.revealActive = false;
      notch.workspaceOpen = false;
      notch.pinned = false;
      notch.expanded = false;
      notch.requestedTier = tier;
      notch.workspaceEverOpened = everOpened;
      return;
    }
    await nextFrame();
    await nextFrame();
    if (sequence !== this.sequence || !notch.workspaceOpen || notch.closing) {
      if (!notch.workspaceOpen) invoke('notch_collapse').catch(() => {});
      return;
    }
    this.revealActive = true;
    if (this.revealTimer !== null) clearTimeout(this.revealTimer);
    this.revealTimer = setTimeout(() => {
      this.revealTimer = null;
      if (sequence !== this.sequence || notch.closing) return;
      this.revealPending = false;
      this.revealActive = false;
    }, WorkspaceDelay.revealMs);
  }

  /** The command that gives the window the open workspace's size. */
  private sizingCommand(): string {
    const notch = this.notch;
    return notch.contactDetailOpen ? 'notch_expand_contact_detail' : notch.pill === 'call_streaming' ? 'notch_open_live_call_workspace' : 'notch_open_workspace';
  }

  /** The open workspace's window was given another size (a native tier, a card that lay over it): it takes its own again. */
  private refit(): void {
    const notch = this.notch;
    // An open under way sizes the window itself.
    if (!notch.workspaceOpen || notch.closing || notch.detached || (this.revealPending && !this.revealActive)) return;
    const command = this.sizingCommand();
    invoke(command).catch((error) => warn(`${command} failed`, error));
  }

  private stateLine(force: boolean): string {
    const notch = this.notch;
    return `force=${force} hovered=${notch.hovered} pinned=${notch.pinned} interacting=${notch.interacting} composing=${this.inboxComposeOpen}`;
  }

  closeWorkspace(force = false): void {
    const notch = this.notch;
    if (!notch.workspaceOpen || notch.closing) return;
    if (!force && (notch.pinned || notch.interacting)) {
      warn(`closeHoverMenu blocked ${this.stateLine(force)}`);
      return;
    }
    if (this.firstRun.phase === 'claimed') notch.hooks.resetFirstRun?.();
    warn(`closeHoverMenu ${this.stateLine(force)}`);
    this.sequence += 1;
    if (this.revealPending && !this.revealActive) {
      this.revealPending = false;
      notch.workspaceOpen = false;
      notch.pinned = false;
      notch.expanded = false;
      return;
    }
    notch.closing = true;
    this.closeTimer = setTimeout(() => {
      this.closeTimer = null;
      notch.closing = false;
      this.revealPending = false;
      this.revealActive = false;
      notch.workspaceOpen = false;
      notch.pinned = false;
      notch.interacting = false;
      this.inboxComposeOpen = false;
      // Through the notch, so it also stops counting as expanded and nothing collapses it a second time.
      if (notch.pill === 'idle') notch.collapseNotch();
    }, WorkspaceDelay.closeMs);
    this.safetyTimer = setTimeout(() => {
      this.safetyTimer = null;
      if (!notch.closing) return;
      warn('menuClosing safety clear — releasing input lock');
      notch.closing = false;
    }, WorkspaceDelay.closeSafetyMs);
  }

  // ---- hover, pin, the interaction lock ----------------------------------------------------------------------

  onHover(hovered: boolean): void {
    const notch = this.notch;
    warn(`hover event received: ${hovered} pill=${notch.pill}`);
    notch.hovered = hovered;
    if (!hovered) notch.openedByRequest = false;
    if (this.hoverTimer !== null) clearTimeout(this.hoverTimer);
    this.hoverTimer = null;
    this.closeAfterRelease = false;
    if (hovered) {
      void this.openWorkspace();
      return;
    }
    if (notch.pinned) return;
    if (!notch.interacting) {
      this.closeWorkspace();
      return;
    }
    // The user is pressing inside the workspace (selecting text, dragging a tab): close once they have let go.
    this.closeAfterRelease = true;
  }

  /** The pointer left during a press: 450 ms after the release, close unless it came back or the user pinned. */
  private scheduleHoverClose(): void {
    this.closeAfterRelease = false;
    if (this.hoverTimer !== null) clearTimeout(this.hoverTimer);
    this.hoverTimer = setTimeout(() => {
      this.hoverTimer = null;
      const notch = this.notch;
      if (notch.hovered || notch.pinned) return;
      notch.interacting = false;
      this.closeWorkspace();
    }, WorkspaceDelay.hoverLeaveMs);
  }

  togglePin(): void {
    const notch = this.notch;
    this.firstRun.claim();
    notch.pinned = !notch.pinned;
    if (notch.pinned && !notch.workspaceOpen) void this.openWorkspace();
    else if (!notch.pinned && !notch.hovered) this.closeWorkspace();
  }

  interactStart(): void {
    const notch = this.notch;
    this.firstRun.claim();
    notch.interacting = true;
    this.cancelClose();
    if (this.releaseListeners || typeof window === 'undefined') return;
    const release = () => this.interactEnd();
    window.addEventListener('pointerup', release);
    window.addEventListener('pointercancel', release);
    this.releaseListeners = () => {
      window.removeEventListener('pointerup', release);
      window.removeEventListener('pointercancel', release);
      this.releaseListeners = null;
    };
  }

  interactEnd(): void {
    const notch = this.notch;
    this.releaseListeners?.();
    notch.interacting = false;
    if (this.closeAfterRelease) this.scheduleHoverClose();
    warn(`interact end hovered=${notch.hovered} pinned=${notch.pinned} closing=${notch.closing} composing=${this.inboxComposeOpen}`);
  }

  inboxComposeChanged(open: boolean): void {
    this.inboxComposeOpen = open;
    if (open) {
      this.firstRun.claim();
      this.cancelClose();
    }
    warn(`inbox compose open=${open} pinned=${this.notch.pinned}`);
  }

  // ---- drag, detach, reattach --------------------------------------------------------------------------------

  async startDrag(): Promise<void> {
    const notch = this.notch;
    if (notch.dragging) return;
    this.firstRun.claim();
    this.pinnedBeforeDrag = notch.pinned;
    notch.dragging = true;
    notch.interacting = true;
    this.cancelClose();
    try {
      await invoke('notch_begin_detach_drag');
    } catch (error) {
      warn('native notch drag failed', error);
      notch.dragging = false;
      notch.interacting = false;
      notch.pinned = this.pinnedBeforeDrag;
    }
  }

  /** A press on the notch itself: near the top, on nothing the user can operate, it moves the window. */
  pressOnNotch(event: PointerEvent): void {
    const notch = this.notch;
    if (event.button !== 0 || notch.detached || notch.dragging || notch.s.detectorPlatform) return;
    if (event.clientY > DRAG_ZONE_PX || !(notch.pill === 'idle' || notch.workspaceOpen)) return;
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest(INTERACTIVE)) return;
    event.preventDefault();
    void this.startDrag();
  }

  private onDrag(active: boolean, outcome: string | null): void {
    const notch = this.notch;
    if (active) {
      notch.dragging = true;
      this.cancelClose();
      return;
    }
    notch.dragging = false;
    notch.interacting = false;
    if (outcome === 'noop' || outcome === 'failed') {
      notch.workspaceOpen = true;
      notch.expanded = true;
      notch.pinned = this.pinnedBeforeDrag;
    }
  }

  private applyDetached(detached: boolean): void {
    const notch = this.notch;
    notch.detached = detached;
    if (detached) {
      notch.workspaceOpen = true;
      notch.workspaceEverOpened = true;
      notch.expanded = true;
    } else {
      notch.workspaceOpen = false;
      notch.pinned = false;
    }
  }

  /** Start-up: the window may have been detached or mid-drag before this page listened. */
  async reconcileWindow(): Promise<void> {
    const notch = this.notch;
    try {
      const state = await invoke('notch_window_state');
      if (!isRecord(state)) return;
      // Only a difference is applied: a workspace opened meanwhile (the first run's reveal) stays open.
      if (!this.detachedEventSeen && typeof state.detached === 'boolean' && state.detached !== notch.detached) {
        this.applyDetached(state.detached);
      }
      if (!this.dragEventSeen && typeof state.dragActive === 'boolean') {
        if (state.dragActive) {
          this.pinnedBeforeDrag = notch.pinned;
          notch.dragging = true;
          notch.interacting = true;
        } else {
          if (notch.dragging) notch.pinned = this.pinnedBeforeDrag;
          notch.dragging = false;
          notch.interacting = false;
        }
      }
    } catch (error) {
      warn('native notch state reconciliation failed', error);
    }
  }

  async returnToNotch(): Promise<void> {
    const notch = this.notch;
    try {
      await invoke('notch_reattach');
      notch.detached = false;
      notch.workspaceOpen = false;
      notch.pinned = false;
      notch.expanded = false;
    } catch (error) {
      warn('notch reattach failed', error);
    }
  }

  // ---- the records dossier -----------------------------------------------------------------------------------

  openContactDetail(contactId: string, seed: unknown = null, fromForwardGesture = false): void {
    const notch = this.notch;
    if (contactId.includes(':')) return;
    if (!fromForwardGesture) notch.rememberedContactId = null;
    this.contactDetailId = contactId;
    const brief = isRecord(seed) && isRecord(seed.brief) ? seed.brief : null;
    this.contactDetailSeed = brief && brief.contact_id === contactId ? seed : null;
    notch.contactDetailOpen = true;
    notch.workspaceOpen = true;
    notch.workspaceEverOpened = true;
    notch.expanded = true;
    invoke('notch_expand_contact_detail').catch((error) => warn('notch_expand_contact_detail failed', error));
  }

  closeContactDetail(): void {
    const notch = this.notch;
    if (!notch.contactDetailOpen) return;
    notch.rememberedContactId = this.contactDetailId;
    notch.contactDetailOpen = false;
    this.contactDetailId = null;
    this.contactDetailSeed = null;
    notch.workspace?.clearContactDetail();
    if (!notch.workspaceOpen) {
      notch.workspaceOpen = true;
      invoke('notch_open_workspace').catch((error) => warn('notch_open_workspace failed', error));
    }
    if (!notch.pinned && !notch.hovered) this.closeWorkspace();
  }

  /** The forward gesture with nothing left in the workspace's own history: the last closed dossier. */
  swipeForward(): boolean {
    const notch = this.notch;
    const remembered = notch.rememberedContactId;
    if (remembered === null || notch.contactDetailOpen) return false;
    notch.rememberedContactId = null;
    this.openContactDetail(remembered, null, true);
    return true;
  }

  // ---- navigation --------------------------------------------------------------------------------------------

  /** Opens the workspace and answers its handle when it is there. */
  private async workspaceFor(): Promise<NotchWorkspaceHandle | null> {
    await this.openWorkspace();
    if (!this.notch.workspace) await tick();
    return this.notch.workspace;
  }

  async navigate(section: string): Promise<void> {
    const workspace = await this.workspaceFor();
    if (!workspace) return;
    const target = navigationTarget(section);
    switch (target.kind) {
      case 'tab':
        workspace.openTab(target.tab);
        return;
      case 'records':
        workspace.openRecords(target.subTab);
        return;
      case 'settings':
        workspace.openSettings(target.section);
        return;
      case 'call': {
        let callId: string | null = null;
        try {
          const pending = await invoke('crm_take_pending_call_page');
          callId = isRecord(pending) ? textOrNull(pending.call_id) : null;
        } catch {
          callId = null;
        }
        if (callId) workspace.openCall(callId);
        else workspace.openTab('calls');
      }
    }
  }

  async openRecordsTarget(subTab: RecordsSubTab, contactId: string | null): Promise<void> {
    (await this.workspaceFor())?.openRecords(subTab, contactId);
  }

  async openReviewQueue(sourceFilter: string | null): Promise<void> {
    (await this.workspaceFor())?.openReview(sourceFilter);
  }

  private meetingReturned(payload: unknown): void {
    const notch = this.notch;
    const target = this.call.target();
    if (!isRecord(payload) || !target || notch.pill !== 'call_streaming') return;
    if (payload.call_id !== target.callId || payload.stream_generation !== target.streamGeneration) return;
    notch.pinned = true;
    void this.openWorkspace();
  }

  /** What the native side kept for this page while no page listened. */
  async takePendingNavigation(): Promise<void> {
    const take = async (command: string): Promise<unknown> => {
      try {
        return await invoke(command);
      } catch {
        return null;
      }
    };
    const section = await take('app_take_pending_section');
    if (typeof section === 'string' && section.trim() !== '') await this.navigate(section);
    const records = readRecordsTarget(await take('notch_take_pending_records'));
    if (records) {
      await this.openRecordsTarget(records.subTab, records.contactId);
    } else {
      const contactId = await take('crm_take_pending_contact');
      if (typeof contactId === 'string' && contactId.trim() !== '') await this.openRecordsTarget('contacts', contactId.trim());
    }
    const filter = await take('crm_take_pending_review_queue_filter');
    if (typeof filter === 'string' && filter !== '') await this.openReviewQueue(filter);
  }

  /** The saved-call cards and the dossier open a call's page in the workspace. */
  async openCallReview(callId: string): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    const id = callId.trim();
    if (id === '' || s.liveCallState === 'awaiting_consent' || s.liveCallState === 'streaming' || s.liveCallState === 'finalizing') return;
    notch.cancelAutoClose();
    if (s.savedCallSnapshot !== null || s.showCallLog) this.call.dropPostCall();
    if (notch.contactDetailOpen) {
      notch.contactDetailOpen = false;
      this.contactDetailId = null;
      this.contactDetailSeed = null;
    }
    this.cancelClose();
    notch.workspaceOpen = true;
    notch.workspaceEverOpened = true;
    notch.expanded = true;
    try {
      await invoke('notch_open_workspace');
      if (!notch.workspace) await tick();
      requireWorkspace(notch.workspace).openCall(id);
    } catch (error) {
      warn('notch call review failed', error);
      notch.workspaceOpen = false;
      notch.pinned = false;
      notch.expanded = false;
      invoke('notch_collapse').catch(() => {});
      throw error;
    }
  }

  private clearTimers(): void {
    for (const timer of [this.closeTimer, this.safetyTimer, this.hoverTimer, this.revealTimer]) if (timer !== null) clearTimeout(timer);
    this.closeTimer = null;
    this.safetyTimer = null;
    this.hoverTimer = null;
    this.revealTimer = null;
  }
}
