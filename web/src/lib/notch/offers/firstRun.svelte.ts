import { tick } from 'svelte';
import { emit, invoke } from '$lib/bridge/native';
import { isRecord, PageEvents } from '$lib/bridge/events';
import { currentWindow } from '$lib/bridge/window';
import { NotchEvents, warn, type NotchPage } from '../notchPage.svelte';
import { requireWorkspace } from '../workspaceHandle';

/**
 * The first-run hand-off: once, right after onboarding, the notch reveals the workspace with the dossier the
 * onboarding window prepared, tells that window it is visible, and lets the user claim or dismiss it.
 */

export type FirstRunPhase = 'dormant' | 'pending' | 'opening' | 'visible' | 'claimed';

export interface FirstRunRecord {
  id: string;
  createdAtMs: number;
  requiresExplicitDismiss: boolean;
  eventId: string | null;
}

export const RETRY_MS = 1_000;
export const AUTO_DISMISS_MS = 8_000;
const SNAPSHOT_RETRY_MS = 150;

export function readFirstRunRecord(value: unknown): FirstRunRecord | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id === '') return null;
  return {
    id: value.id,
    createdAtMs: typeof value.createdAtMs === 'number' ? value.createdAtMs : 0,
    requiresExplicitDismiss: value.requiresExplicitDismiss === true,
    eventId: typeof value.eventId === 'string' && value.eventId !== '' ? value.eventId : null
  };
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const nextFrame = () =>
  new Promise<void>((resolve) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 16)));

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT';
}

export class FirstRunHandoff {
  record: FirstRunRecord | null = $state(null);
  phase: FirstRunPhase = $state('dormant');
  /** Drives the first-run look of the notch. */
  reveal = $state(false);
  /** Passed to the workspace. */
  handoffVisible = $state(false);
  acknowledged = false;
  snapshot: unknown = null;

  private sequence = 0;
  private running: Promise<void> | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private dismissTimer: ReturnType<typeof setTimeout> | null = null;
  private stopWatch: (() => void) | null = null;

  constructor(private readonly notch: NotchPage) {}

  install(): void {
    const notch = this.notch;
    notch.handle(NotchEvents.onboardingHandoffPending, (payload) => {
      const record = readFirstRunRecord(payload);
      if (record) void this.handle(record);
    });
    notch.handle(NotchEvents.onboardingStep, (payload) => {
      if (!isRecord(payload) || typeof payload.completed !== 'boolean') return;
      if (!payload.completed) {
        notch.onboardingCompleted = false;
        return;
      }
      notch.onboardingCompletedNow();
      void this.handle();
    });
    notch.hooks.firstRunPeek = () => this.handle();
    notch.hooks.resetFirstRun = () => this.toDormant();
    notch.hooks.firstRunKey = (event) => this.key(event);
    const touched = notch.hooks.notchTouched;
    notch.hooks.notchTouched = (how) => {
      touched?.(how);
      if (how === 'press' || (this.phase === 'visible' && !this.record?.requiresExplicitDismiss)) this.claim();
    };
    const tearDown = notch.hooks.tearDown;
    notch.hooks.tearDown = () => {
      tearDown?.();
      this.clearTimers();
      this.stopWatch?.();
    };
    this.stopWatch = $effect.root(() => {
      $effect(() => {
        const phase = this.phase;
        const holds = this.revealCondition();
        const record = this.record;
        if (!record || this.acknowledged) return;
        // After a failed reveal the retry timer decides when to try again.
        if (phase === 'pending' && holds && this.retryTimer === null) void this.revealFirstRunHandoff();
        else if ((phase === 'opening' || phase === 'visible') && !holds) this.backToPending();
      });
      $effect(() => {
        notch.firstRunPending = this.record !== null && this.phase !== 'dormant';
      });
    });
  }

  revealCondition(): boolean {
    const notch = this.notch;
    return (
      notch.onboardingCompleted &&
      notch.pill === 'idle' &&
      !notch.s.detectorPlatform &&
      !notch.hotkeyInputActive &&
      !notch.hotkeyArmed &&
      (this.phase !== 'pending' || !notch.workspaceOpen) &&
      !notch.contactDetailOpen &&
      !notch.detached
    );
  }

  private autoDismissCondition(): boolean {
    const notch = this.notch;
    const focusInside = typeof document !== 'undefined' && document.activeElement !== null && document.activeElement !== document.body;
    return (
      this.phase === 'visible' &&
      !this.record?.requiresExplicitDismiss &&
      !notch.pinned &&
      !notch.interacting &&
      !focusInside &&
      !notch.hovered
    );
  }

  /** A record from the event, or a fresh peek without one. */
  async handle(given?: FirstRunRecord): Promise<void> {
    let record = given ?? null;
    if (!record) {
      try {
        record = readFirstRunRecord(await invoke('onboarding_handoff_peek'));
      } catch {
        return;
      }
      if (!record) return;
    }
    if (this.record && this.record.id === record.id) {
      this.record = record;
      if (this.phase === 'pending') this.revealOrRetry();
      else if (this.phase !== 'dormant') void this.refreshSnapshot();
      return;
    }
    this.record = record;
    this.snapshot = null;
    this.acknowledged = false;
    this.phase = 'pending';
    this.revealOrRetry();
  }

  private revealOrRetry(): void {
    if (this.revealCondition()) void this.revealFirstRunHandoff();
    else this.scheduleRetry();
  }

  private scheduleRetry(): void {
    if (!this.record || this.acknowledged || this.retryTimer) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      void this.handle();
    }, RETRY_MS);
  }

  revealFirstRunHandoff(): Promise<void> {
    this.running ??= this.runReveal().finally(() => (this.running = null));
    return this.running;
  }

  private async runReveal(): Promise<void> {
    const notch = this.notch;
    const record = this.record;
    if (!record) return;
    const sequence = ++this.sequence;
    const moved = () => sequence !== this.sequence;
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.phase = 'opening';
    this.reveal = true;
    this.handoffVisible = true;
    notch.closing = false;
    try {
      await invoke('start_voro_command').catch((error) => warn('start_voro_command failed during onboarding handoff', error));
      if (moved()) return;
      notch.workspaceOpen = true;
      notch.workspaceEverOpened = true;
      notch.expanded = true;
      await invoke('notch_open_workspace');
      if (moved()) return;
      // The workspace mounts once it is open; without it there is nothing to reveal.
      if (!notch.workspace) await tick();
      const workspace = requireWorkspace(notch.workspace);
      let snapshot = this.snapshot ?? (await this.peekSnapshot(record.id));
      if (snapshot === null) {
        await sleep(SNAPSHOT_RETRY_MS);
        snapshot = await this.peekSnapshot(record.id);
      }
      if (moved()) return;
      this.snapshot = snapshot;
      workspace.openFirstRunHandoff(snapshot);
      if (record.requiresExplicitDismiss) {
        await currentWindow.setFocus().catch(() => {});
        workspace.focusFirstRunDismiss();
      }
      await nextFrame();
      await nextFrame();
      if (moved()) return;
      this.phase = 'visible';
      void emit(PageEvents.onboardingHandoffReady, { id: record.id }).catch(() => {});
      this.startAutoDismiss(record);
    } catch (error) {
      if (moved()) return;
      warn('first-run notch reveal failed', error);
      this.reveal = false;
      this.handoffVisible = false;
      this.phase = 'pending';
      notch.workspaceOpen = false;
      notch.pinned = false;
      notch.expanded = false;
      this.scheduleRetry();
    }
  }

  private async peekSnapshot(id: string): Promise<unknown> {
    try {
      return (await invoke('onboarding_handoff_snapshot_peek', { handoffId: id })) ?? null;
    } catch {
      return null;
    }
  }

  private async refreshSnapshot(): Promise<void> {
    const record = this.record;
    if (!record) return;
    const snapshot = await this.peekSnapshot(record.id);
    if (this.record?.id !== record.id) return;
    this.snapshot = snapshot;
    if (this.phase === 'visible' || this.phase === 'claimed') {
      try {
        requireWorkspace(this.notch.workspace).openFirstRunHandoff(snapshot);
      } catch (error) {
        warn('first-run snapshot refresh failed', error);
      }
    }
  }

  private startAutoDismiss(record: FirstRunRecord): void {
    if (record.requiresExplicitDismiss) return;
    this.dismissTimer = setTimeout(() => {
      this.dismissTimer = null;
      if (this.record?.id !== record.id) return;
      if (this.autoDismissCondition()) void this.dismiss();
      else this.claim();
    }, AUTO_DISMISS_MS);
  }

  /** The user touched the revealed hand-off: it stays, and onboarding is told once. */
  claim(): void {
    if (this.phase !== 'visible' && this.phase !== 'claimed') return;
    if (this.dismissTimer) clearTimeout(this.dismissTimer);
    this.dismissTimer = null;
    this.reveal = false;
    this.phase = 'claimed';
    void this.acknowledge();
  }

  private async acknowledge(): Promise<void> {
    const record = this.record;
    if (!record || this.acknowledged) return;
    this.acknowledged = true;
    try {
      await invoke('onboarding_handoff_ack', { handoffId: record.id });
    } catch (error) {
      warn('onboarding_handoff_ack failed', error);
      if (this.record?.id === record.id) this.acknowledged = false;
    }
  }

  private backToPending(): void {
    this.sequence += 1;
    this.clearTimers();
    this.reveal = false;
    this.handoffVisible = false;
    this.phase = 'pending';
    this.notch.closing = false;
    this.notch.workspaceOpen = false;
    this.scheduleRetry();
  }

  /** Escape, the workspace's dismiss, or the auto-dismiss. */
  async dismiss(): Promise<void> {
    const notch = this.notch;
    this.clearTimers();
    this.reveal = false;
    this.handoffVisible = false;
    this.phase = 'dormant';
    const acknowledged = this.acknowledge();
    this.record = null;
    this.snapshot = null;
    notch.hooks.closeWorkspace?.();
    notch.collapseNotch(true);
    await acknowledged;
  }

  private key(event: KeyboardEvent): boolean {
    if (this.phase !== 'visible' && this.phase !== 'claimed') return false;
    if (event.key === 'Escape' && !isEditable(event.target)) {
      event.preventDefault();
      void this.dismiss();
      return true;
    }
    if (this.phase === 'visible' && event.key !== 'Escape') this.claim();
    return false;
  }

  private clearTimers(): void {
    if (this.retryTimer) clearTimeout(this.retryTimer);
    if (this.dismissTimer) clearTimeout(this.dismissTimer);
    this.retryTimer = null;
    this.dismissTimer = null;
  }

  private toDormant(): void {
    this.sequence += 1;
    this.clearTimers();
    this.record = null;
    this.snapshot = null;
    this.phase = 'dormant';
    this.reveal = false;
    this.handoffVisible = false;
    this.acknowledged = false;
  }
}
