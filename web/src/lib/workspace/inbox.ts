import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';
import { inboxDismissalsKey, inboxSnapshotKey } from '$lib/storage/keys';
import { readJson, removeKey, writeJson } from '$lib/storage/localStore';
import { teamScopedKey } from '$lib/stores/teamScope';

/** Inbox clients over the native inbox commands, with the snapshots that show the last answer at once. */

export type InboxSegment = 'inbox' | 'waiting' | 'other';
export const INBOX_SEGMENTS: InboxSegment[] = ['inbox', 'waiting', 'other'];
export const ARCHIVE_BATCH_LIMIT = 100;
export const ARCHIVE_LIMIT_MESSAGE = 'At most 100 Inbox rows can be archived at once.';

export interface InboxRow {
  id: string;
  subject?: string;
  sender_display?: string;
  voro_suggests?: string | null;
  attention?: { decision_id?: string | null } | null;
  [field: string]: unknown;
}

export interface InboxStack {
  rows: InboxRow[];
  [field: string]: unknown;
}

const SERVICE_SEGMENT: Record<string, string> = { inbox: 'now', waiting: 'waiting', other: 'archive' };

const snapshotKey = (segment: string) => teamScopedKey(inboxSnapshotKey(segment));

export async function loadInboxStack(segment: string = 'inbox', cursor?: string | null): Promise<InboxStack> {
  const stack = await invoke<InboxStack>('inbox_command_stack', {
    segment: Object.hasOwn(SERVICE_SEGMENT, segment) ? SERVICE_SEGMENT[segment] : segment,
    cursor: cursor ?? null
  });
  if (cursor === undefined || cursor === null) writeJson(snapshotKey(segment), stack);
  return stack;
}

export function readInboxStackSnapshots(): Partial<Record<InboxSegment, InboxStack>> {
  const snapshots: Partial<Record<InboxSegment, InboxStack>> = {};
  for (const segment of INBOX_SEGMENTS) {
    const stored = readJson(snapshotKey(segment));
    if (isRecord(stored)) snapshots[segment] = stored as InboxStack;
  }
  return snapshots;
}

export function mergeInboxStackPages(previous: InboxStack, next: InboxStack): InboxStack {
  const seen = new Set<string>();
  const rows: InboxRow[] = [];
  for (const row of [...(previous.rows ?? []), ...(next.rows ?? [])]) {
    if (seen.has(row.id)) continue;
    seen.add(row.id);
    rows.push(row);
  }
  return { ...next, rows };
}

export async function syncInboxNow(): Promise<InboxStack> {
  const stack = await invoke<InboxStack>('inbox_sync_now');
  writeJson(snapshotKey('inbox'), stack);
  return stack;
}

export function runInboxLoopAction(loopId: string, action: string): Promise<unknown> {
  return invoke('inbox_loop_action', { loopId, action, payload: null });
}

const decisionIdOf = (row: InboxRow) => (row.attention?.decision_id ?? '').trim();

export function hasAttentionDecision(row: InboxRow): boolean {
  return decisionIdOf(row) !== '';
}

export async function markInboxRowDone(row: InboxRow): Promise<unknown> {
  const decisionId = decisionIdOf(row);
  if (decisionId) {
    try {
      return await invoke('inbox_attention_mark_done', { decisionId });
    } catch (error) {
      const text = errorMessageOf(error).toLowerCase();
      // Attention decisions are a rollout: where it is off, the plain loop action still does the job.
      if (!text.includes('feature_disabled') && !text.includes('email attention live v2 is not enabled')) throw error;
    }
  }
  return runInboxLoopAction(row.id, 'mark_done');
}

export interface ArchiveResult {
  id: string;
  status: 'succeeded' | 'failed';
  error?: string;
}

export async function archiveInboxRows(rows: InboxRow[]) {
  const seen = new Set<string>();
  const unique = rows.filter((row) => !seen.has(row.id) && seen.add(row.id));
  if (unique.length > ARCHIVE_BATCH_LIMIT) throw new RangeError(ARCHIVE_LIMIT_MESSAGE);
  const results: ArchiveResult[] = [];
  for (const row of unique) {
    try {
      await markInboxRowDone(row);
      results.push({ id: row.id, status: 'succeeded' });
    } catch (error) {
      results.push({ id: row.id, status: 'failed', error: errorMessageOf(error).trim() || 'Archive failed.' });
    }
  }
  const succeeded = results.filter((result) => result.status === 'succeeded').length;
  return { requested: rows.length, attempted: unique.length, succeeded, failed: unique.length - succeeded, results };
}

export interface InboxDismissal {
  until: number;
  revision: string;
}

export function readInboxDismissals(now: number = Date.now()): Record<string, InboxDismissal> {
  const stored = readJson(teamScopedKey(inboxDismissalsKey()));
  const dismissals: Record<string, InboxDismissal> = {};
  if (!isRecord(stored)) return dismissals;
  for (const [id, value] of Object.entries(stored)) {
    if (!isRecord(value) || typeof value.until !== 'number' || !(value.until > now)) continue;
    dismissals[id] = { until: value.until, revision: typeof value.revision === 'string' ? value.revision : '' };
  }
  return dismissals;
}

export function writeInboxDismissals(dismissals: Record<string, InboxDismissal>): void {
  const key = teamScopedKey(inboxDismissalsKey());
  if (Object.keys(dismissals).length === 0) removeKey(key);
  else writeJson(key, dismissals);
}

export function markInboxRowUnread(row: InboxRow): Promise<unknown> {
  return invoke('inbox_mark_unread', { loopId: row.id });
}

export function loadInboxThread(loopId: string): Promise<unknown> {
  return invoke('inbox_thread', { loopId });
}

export function askAboutInboxLoop(loopId: string, question: string): Promise<unknown> {
  return invoke('inbox_ask', { loopId, question });
}

export function downloadInboxAttachment(loopId: string, gmailMessageId: string, attachmentId: string): Promise<unknown> {
  return invoke('inbox_download_attachment', { loopId, gmailMessageId, attachmentId });
}

export function loadInboxNeedsYou(): Promise<unknown> {
  return invoke('inbox_needs_you');
}

export function draftDirection(row: InboxRow): string {
  const suggestion = typeof row.voro_suggests === 'string' ? row.voro_suggests : '';
  if (suggestion) return `Write a concise, professional reply. Context: ${suggestion}`;
  return `Write a concise, professional reply to ${row.sender_display ?? ''} about "${row.subject ?? ''}".`;
}

export function draftInboxReply(row: InboxRow): Promise<unknown> {
  return invoke('inbox_draft_reply', { loopId: row.id, direction: draftDirection(row), partialDraft: null });
}

export interface ReplyOptions {
  to?: string[] | null;
  cc?: string[] | null;
  bcc?: string[] | null;
  attachmentTokens?: string[] | null;
}

export function sendHomeReply(emailId: string, body: string, options: ReplyOptions = {}): Promise<unknown> {
  return invoke('home_send_reply', {
    emailId,
    body,
    to: options.to ?? null,
    cc: options.cc ?? null,
    bcc: options.bcc ?? null,
    attachmentTokens: options.attachmentTokens && options.attachmentTokens.length > 0 ? options.attachmentTokens : null
  });
}

/** Diagnostics for the application log; never fails the caller. */
export function logUiEvent(scope: string, message: string): void {
  invoke('ui_log', { scope, message }).catch(() => {});
}
