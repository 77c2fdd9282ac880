import { createBackGestureState, handleBackKey, handleWheel } from '$lib/team/backGesture';
import type { WorkspaceTab } from '$lib/storage/keys';

/**
 * Browser-like back and forward across the workspace: back undoes one level of the innermost thing open and records
 * how to redo it; forward redoes the newest record. Any new navigation forgets the records, except the navigation
 * that forward itself performs while redoing one.
 */

export type RecordsSubTab = 'pipeline' | 'heat' | 'contacts' | 'accounts';
export type HomeMode = 'command' | 'needs' | 'dossier' | 'dictation';

export type NavEntry =
  | { kind: 'ask' }
  | { kind: 'settings_menu' }
  | { kind: 'settings_detail' }
  | { kind: 'home_needs' }
  | { kind: 'home_dossier' }
  | { kind: 'review_update'; updateId: string; editing: boolean }
  | { kind: 'review_call'; callId: string }
  | { kind: 'calls'; entry: unknown }
  | { kind: 'accounts'; entry: unknown }
  | { kind: 'deals'; entry: unknown }
  | { kind: 'pipeline_contact'; contactId: string }
  | { kind: 'contacts_contact'; contactId: string };

/** What is open in the frame, as far as back cares. */
export interface FrameView {
  settings: 'closed' | 'menu' | 'detail';
  askOpen: boolean;
  tab: WorkspaceTab;
  homeMode: HomeMode;
  reviewUpdate: { id: string; editing: boolean } | null;
  reviewCallId: string | null;
  recordsSubTab: RecordsSubTab;
  recordsContactId: string | null;
}

/**
 * The undo of each level. The three inner views (calls pane, accounts view, deals view) know their own steps:
 * theirs undo one and answer it, or answer null when they are at their root.
 */
export interface BackActions {
  settingsTo(view: 'menu' | 'closed'): void;
  closeAsk(): void;
  homeToCommand(): void;
  reviewStopEditing(): void;
  reviewToQueue(): void;
  callsStep(): unknown | null;
  accountsStep(): unknown | null;
  dealsStep(): unknown | null;
  closeRecordsContact(): void;
}

/** Acted, but nothing to redo (Home's dictation mode). */
export const NO_ENTRY = 'no_entry';

/** Undoes the innermost level in order of precedence; answers its entry, NO_ENTRY, or null when nothing applied. */
export function backStep(view: FrameView, act: BackActions): NavEntry | typeof NO_ENTRY | null {
  if (view.settings === 'detail') {
    act.settingsTo('menu');
    return { kind: 'settings_detail' };
  }
  if (view.settings === 'menu') {
    act.settingsTo('closed');
    return { kind: 'settings_menu' };
  }
  if (view.askOpen) {
    act.closeAsk();
    return { kind: 'ask' };
  }
  if (view.tab === 'now' && view.homeMode !== 'command') {
    const mode = view.homeMode;
    act.homeToCommand();
    return mode === 'needs' ? { kind: 'home_needs' } : mode === 'dossier' ? { kind: 'home_dossier' } : NO_ENTRY;
  }
  if (view.tab === 'review' && view.reviewUpdate) {
    const { id, editing } = view.reviewUpdate;
    if (editing) act.reviewStopEditing();
    else act.reviewToQueue();
    return { kind: 'review_update', updateId: id, editing };
  }
  if (view.tab === 'review' && view.reviewCallId) {
    act.reviewToQueue();
    return { kind: 'review_call', callId: view.reviewCallId };
  }
  if (view.tab === 'calls') {
    const entry = act.callsStep();
    return entry === null ? null : { kind: 'calls', entry };
  }
  if (view.tab !== 'records') return null;
  if (view.recordsSubTab === 'accounts') {
    const entry = act.accountsStep();
    if (entry !== null) return { kind: 'accounts', entry };
  }
  if (view.recordsSubTab === 'pipeline') {
    const entry = act.dealsStep();
    if (entry !== null) return { kind: 'deals', entry };
  }
  if (view.recordsContactId && (view.recordsSubTab === 'pipeline' || view.recordsSubTab === 'contacts')) {
    act.closeRecordsContact();
    return view.recordsSubTab === 'pipeline'
      ? { kind: 'pipeline_contact', contactId: view.recordsContactId }
      : { kind: 'contacts_contact', contactId: view.recordsContactId };
  }
  return null;
}

export class WorkspaceNavigation {
  /** The forward stack, newest last. */
  entries: NavEntry[] = $state([]);
  restoring = false;
  private gesture = createBackGestureState();
  private lastEscapeMs = 0;

  constructor(
    private readonly view: () => FrameView,
    private readonly actions: BackActions,
    private readonly restore: (entry: NavEntry) => Promise<void> | void,
    private readonly swipeForward: () => boolean
  ) {}

  back(): boolean {
    const entry = backStep(this.view(), this.actions);
    if (entry === null) return false;
    if (entry !== NO_ENTRY) this.entries = [...this.entries, entry];
    return true;
  }

  async forward(): Promise<boolean> {
    const entry = this.entries.at(-1);
    if (!entry) return this.swipeForward();
    this.entries = this.entries.slice(0, -1);
    this.restoring = true;
    try {
      await this.restore(entry);
    } finally {
      this.restoring = false;
    }
    return true;
  }

  /** A new navigation: the forward records no longer lead anywhere. */
  navigated(): void {
    if (!this.restoring) this.entries = [];
  }

  clear(): void {
    this.entries = [];
  }

  /** A wheel event over the workspace; answers whether it navigated (the caller then suppresses it). */
  wheel(dx: number, dy: number, target: EventTarget | null, now: number): boolean {
    const direction = handleWheel(this.gesture, dx, dy, target, now);
    if (direction === 'back') return this.back();
    if (direction === 'forward') {
      if (this.entries.length === 0) return this.swipeForward();
      void this.forward();
      return true;
    }
    return false;
  }

  /** A key on the window; answers whether Escape went back. */
  key(key: string, target: EventTarget | null, now: number): boolean {
    const trigger = handleBackKey(key, target, now, this.lastEscapeMs);
    if (trigger === this.lastEscapeMs || key !== 'Escape') return false;
    if (!this.back()) return false;
    this.lastEscapeMs = trigger;
    return true;
  }
}
