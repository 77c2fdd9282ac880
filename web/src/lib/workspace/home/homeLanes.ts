import type { DayEvent } from '$lib/workspace/dayCalendar';

/** Home's lane texts and the rule that keeps a just-created event on the grid until the calendar shows it. */

export const CREATED_EVENT_KEEP_MS = 300_000;
const SAME_START_MS = 60_000;

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** Approvals and actions waiting; both together count as actions. */
export function needsLaneText(approvals: number, actions: number): string {
  if (approvals > 0 && actions > 0) return plural(approvals + actions, 'action', 'actions');
  if (approvals > 0) return plural(approvals, 'approval', 'approvals');
  if (actions > 0) return plural(actions, 'action', 'actions');
  return 'Nothing waiting';
}

export interface HandledInput {
  loading: boolean;
  failed: boolean;
  card: { summaryLoading: boolean } | null;
  appliedCount: number;
}

export function handledLaneText({ loading, failed, card, appliedCount }: HandledInput): string {
  if (loading) return 'Checking recent work';
  if (failed) return 'Recent work unavailable';
  if (card?.summaryLoading) return 'Finishing call summary';
  const saved = plural(appliedCount, 'update saved', 'updates saved');
  if (card) return appliedCount > 0 ? `1 call summarized · ${saved}` : '1 call summarized';
  return appliedCount > 0 ? saved : 'Nothing new yet';
}

export interface CreatedEvent {
  event: DayEvent;
  createdAtMs: number;
}

/** A created event stays up to 5 minutes, until a loaded event has its title and starts within a minute of it. */
export function createdEventStays(created: CreatedEvent, loaded: DayEvent[], nowMs: number): boolean {
  if (nowMs - created.createdAtMs >= CREATED_EVENT_KEEP_MS) return false;
  const title = created.event.title.trim().toLowerCase();
  return !loaded.some((event) => event.title.trim().toLowerCase() === title && Math.abs(event.startMs - created.event.startMs) <= SAME_START_MS);
}

export const tzOffsetMinutes = (nowMs: number = Date.now()) => -new Date(nowMs).getTimezoneOffset();
