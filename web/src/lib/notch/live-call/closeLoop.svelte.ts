import { invoke } from '$lib/bridge/native';
import { errorMessageOf } from '$lib/errors/errorText';
import { createCallFollowUpAction, loadCallActions, loadCallDetail, loadCallReviewUpdates, setCallActionCompleted } from '$lib/workspace/calls';
import { applyCallReviewUpdates, dismissPostCall } from '$lib/workspace/postCall';
import type { NotchPage } from '../notchPage.svelte';
import type { SavedCallSnapshot } from '../pillState';
import { applyReviewUpdate, buildCloseLoopModel, remainingCount, type CloseLoopModel } from './closeLoop';

/** The close-the-loop card after a saved call: loading and polling its model, and the card's actions. */

export const CLOSE_LOOP_POLL_MS = 2_000;
export const CLOSE_LOOP_POLL_LIMIT_MS = 90_000;
const LOAD_FAILED = 'Could not load post-call summary — try again.';

export class CloseLoop {
  callId: string | null = $state(null);
  model: CloseLoopModel | null = $state.raw(null);
  loading = $state(false);
  error = $state('');
  confirmBusy = $state(false);
  pipelineBusy = $state(false);
  private sequence = 0;
  private poll: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly notch: NotchPage,
    /** Clears the call and the post-call fields of the live call. */
    private readonly leavePostCall: () => void,
    private readonly now: () => number = Date.now
  ) {}

  /** After a successful save: show the card and poll until the summary is ready (90 s at most). */
  open(snapshot: SavedCallSnapshot): void {
    const s = this.notch.s;
    s.savedCallSnapshot = null;
    this.callId = snapshot.id;
    s.showCallLog = true;
    this.notch.expanded = true;
    invoke('notch_expand_call_log').catch(() => {});
    void this.load(false);
    const sequence = this.sequence;
    const until = this.now() + CLOSE_LOOP_POLL_LIMIT_MS;
    const tick = () => {
      this.poll = null;
      const done = !s.showCallLog || sequence !== this.sequence || (this.model?.state === 'ready' && this.model.summary !== null);
      if (done || this.now() >= until) return;
      void this.load(true);
      this.poll = setTimeout(tick, CLOSE_LOOP_POLL_MS);
    };
    this.stop();
    this.poll = setTimeout(tick, CLOSE_LOOP_POLL_MS);
  }

  stop(): void {
    if (this.poll !== null) clearTimeout(this.poll);
    this.poll = null;
  }

  async load(soft: boolean): Promise<void> {
    const callId = this.callId;
    if (!callId) return;
    if (!soft) {
      this.sequence += 1;
      this.loading = true;
      this.error = '';
    }
    const sequence = this.sequence;
    try {
      const [detail, updates, actions] = await Promise.all([
        loadCallDetail(callId),
        loadCallReviewUpdates(callId).catch(() => []),
        loadCallActions(callId).catch(() => [])
      ]);
      if (sequence !== this.sequence) return;
      this.model = buildCloseLoopModel(detail, updates, actions);
    } catch (error) {
      if (sequence !== this.sequence) return;
      if (!soft || this.model === null) this.error = errorMessageOf(error) || LOAD_FAILED;
      if (!soft) this.model = null;
    } finally {
      if (!soft && sequence === this.sequence) this.loading = false;
    }
  }

  async toggleTodo(id: string): Promise<void> {
    const model = this.model;
    const todo = model?.todos.find((entry) => entry.id === id);
    if (!model || !todo) return;
    if (todo.source === 'suggestion') {
      const todos = model.todos.map((entry) => (entry.id === id ? { ...entry, completed: !entry.completed } : entry));
      this.model = { ...model, todos, remainingCount: remainingCount(todos, model.pipeline) };
      return;
    }
    try {
      await setCallActionCompleted(id, !todo.completed);
      await this.load(false);
    } catch (error) {
      this.error = errorMessageOf(error);
    }
  }

  private async createSuggestions(): Promise<void> {
    const model = this.model;
    if (!model) return;
    for (const todo of model.todos) {
      if (todo.source === 'suggestion' && !todo.completed) await createCallFollowUpAction(model.callId, todo.title, this.notch.activeContact?.id ?? null);
    }
  }

  async addTodos(): Promise<void> {
    try {
      await this.createSuggestions();
    } catch (error) {
      this.error = errorMessageOf(error);
    }
    await this.load(false);
  }

  async confirmStep(): Promise<void> {
    const step = this.model?.pipeline;
    if (!step || this.pipelineBusy) return;
    this.pipelineBusy = true;
    try {
      await applyReviewUpdate(step.id);
      await this.load(false);
    } catch (error) {
      this.error = errorMessageOf(error);
    } finally {
      this.pipelineBusy = false;
    }
  }

  async confirmRemaining(): Promise<void> {
    const model = this.model;
    if (!model || this.confirmBusy) return;
    this.confirmBusy = true;
    try {
      await this.createSuggestions();
      await applyCallReviewUpdates(model.callId);
      this.finish();
    } catch (error) {
      this.error = errorMessageOf(error);
    } finally {
      this.confirmBusy = false;
    }
  }

  /** Done and Dismiss: the call is remembered as dismissed and the post-call state is left. */
  finish(): void {
    if (this.callId) dismissPostCall(this.callId);
    this.clear();
    this.leavePostCall();
    this.notch.collapseNotch(true);
  }

  clear(): void {
    this.stop();
    this.sequence += 1;
    this.callId = null;
    this.model = null;
    this.loading = false;
    this.error = '';
    this.confirmBusy = false;
    this.pipelineBusy = false;
  }
}
