import { isRecord, textOrNull } from '$lib/bridge/events';
import type { ParticipantHint } from '$lib/review/callRecords';
import { groupReviewItems, proposalKindLabel, proposalSourceLabel, type ReviewGroup } from '$lib/review/proposals';

/** The CRM panel's review board: proposed record updates by source and account, and calls still to be linked. */

export interface RecordUpdate {
  id: string;
  kind: string;
  summary: string;
  source: string;
  status: string;
  error: string | null;
  contact_name: string | null;
  company_name: string | null;
  interaction_at: string | null;
  linked: boolean;
}

export interface UnlinkedCall {
  id: string;
  title: string | null;
  summary: string | null;
  started_at: string | null;
  caller_phone: string | null;
  lifecycle_status: string | null;
  provisional_contact_id: string | null;
  suggested_name: string | null;
  suggested_email: string | null;
  suggested_company: string | null;
  participant_hints: ParticipantHint[];
}

export interface ReviewQueue {
  updates: RecordUpdate[];
  unlinkedCalls: UnlinkedCall[];
}

export const EMPTY_QUEUE: ReviewQueue = { updates: [], unlinkedCalls: [] };

const rows = (value: unknown) => (Array.isArray(value) ? value.filter(isRecord) : []);
const text = (value: unknown) => textOrNull(value) ?? '';

export function readRecordUpdate(value: unknown): RecordUpdate | null {
  if (!isRecord(value) || text(value.id) === '') return null;
  return {
    id: text(value.id),
    kind: text(value.kind),
    summary: text(value.summary),
    source: text(value.source),
    status: text(value.status),
    error: textOrNull(value.error),
    contact_name: textOrNull(value.contact_name),
    company_name: textOrNull(value.company_name),
    interaction_at: textOrNull(value.interaction_at),
    linked: value.linked === true
  };
}

function readUnlinkedCall(value: Record<string, unknown>): UnlinkedCall {
  return {
    id: text(value.id),
    title: textOrNull(value.title),
    summary: textOrNull(value.summary),
    started_at: textOrNull(value.started_at),
    caller_phone: textOrNull(value.caller_phone) || null,
    lifecycle_status: textOrNull(value.lifecycle_status),
    provisional_contact_id: textOrNull(value.provisional_contact_id),
    suggested_name: textOrNull(value.suggested_name),
    suggested_email: textOrNull(value.suggested_email),
    suggested_company: textOrNull(value.suggested_company),
    participant_hints: rows(value.participant_hints).map((hint) => ({
      display_name: textOrNull(hint.display_name),
      email: textOrNull(hint.email),
      company_name: textOrNull(hint.company_name)
    }))
  };
}

export function readReviewQueue(value: unknown): ReviewQueue {
  if (!isRecord(value)) return EMPTY_QUEUE;
  return {
    updates: rows(value.updates).flatMap((row) => readRecordUpdate(row) ?? []),
    unlinkedCalls: rows(value.unlinked_calls)
      .map(readUnlinkedCall)
      .filter((call) => call.id !== '')
  };
}

export type SourceTab = 'all' | 'calls' | 'email' | 'revival';
export const SOURCE_TABS: { id: SourceTab; label: string; source: string | null }[] = [
  { id: 'all', label: 'All', source: null },
  { id: 'calls', label: 'Calls', source: 'call_extraction' },
  { id: 'email', label: 'Email', source: 'email_sync' },
  { id: 'revival', label: 'Revival', source: 'revival' }
];

/** The tab a review source asks for: the three known sources have their own, anything else shows all. */
export function sourceTabFor(sourceFilter: unknown): SourceTab {
  return SOURCE_TABS.find((tab) => tab.source !== null && tab.source === sourceFilter)?.id ?? 'all';
}

/** The board's tabs keep updates by their source alone. */
export function updatesInTab(updates: RecordUpdate[], tab: SourceTab): RecordUpdate[] {
  const source = SOURCE_TABS.find((entry) => entry.id === tab)?.source ?? null;
  return source === null ? updates : updates.filter((update) => update.source === source);
}

export type Grouping = 'all' | 'unlinked';

export function boardGroups(updates: RecordUpdate[], tab: SourceTab, grouping: Grouping): ReviewGroup<RecordUpdate>[] {
  const kept = updatesInTab(updates, tab).filter((update) => grouping === 'all' || !update.linked);
  return groupReviewItems(kept, 'all');
}

/** What the board says when it has nothing to show, or null when it shows groups. */
export function boardEmptyText(queue: ReviewQueue, tab: SourceTab): string | null {
  if (queue.updates.length === 0 && queue.unlinkedCalls.length === 0) {
    return 'Nothing waiting for review. Voro proposes updates after calls, email sync, and revival.';
  }
  if (updatesInTab(queue.updates, tab).length === 0 && queue.unlinkedCalls.length === 0) {
    const label = SOURCE_TABS.find((entry) => entry.id === tab)?.label ?? 'All';
    return tab === 'all' ? 'No updates in this tab.' : `No ${label.toLowerCase()} updates in this tab.`;
  }
  return null;
}

export function reviewBannerText(queue: ReviewQueue): string | null {
  const count = queue.updates.length + queue.unlinkedCalls.length;
  if (count === 0) return null;
  return `⚡ ${count} ${count === 1 ? 'item' : 'items'} to review`;
}

export const kindLabel = (kind: string) => proposalKindLabel(kind) ?? kind;
export const sourceLabel = (source: string) => proposalSourceLabel(source) ?? source.replaceAll('_', ' ');

export const groupTitle = (group: ReviewGroup<RecordUpdate>) => (group.contact ? `${group.company} · ${group.contact}` : group.company);

export function unlinkedCallTag(call: UnlinkedCall): string {
  if (call.lifecycle_status === 'provisional') return 'Provisional';
  return call.caller_phone ? 'Caller' : 'Meeting';
}

export const unlinkedCallTitle = (call: UnlinkedCall) => call.title || call.summary || 'Untitled call';

export const isProvisionalWithContact = (call: UnlinkedCall) => call.lifecycle_status === 'provisional' && !!call.provisional_contact_id;

export interface CallForm {
  name: string;
  email: string;
  company: string;
}

/** Who the main button creates: the open form, else what the call suggests, filled in from its first usable hint. */
export function callIdentity(call: UnlinkedCall, form: CallForm | null): CallForm {
  if (form) return { name: form.name.trim(), email: form.email, company: form.company };
  const hint = call.participant_hints.find((candidate) => candidate.display_name || candidate.email);
  return {
    name: (call.suggested_name || hint?.display_name || hint?.email || '').trim(),
    email: call.suggested_email || hint?.email || '',
    company: call.suggested_company || hint?.company_name || ''
  };
}

/** "Create & link" needs somebody to create; a caller can always be kept provisional. */
export function mainActionDisabled(call: UnlinkedCall, form: CallForm | null): boolean {
  return !call.caller_phone && callIdentity(call, form).name === '';
}

export const DISQUALIFY_REASONS: { value: string; label: string }[] = [
  { value: 'not_icp', label: 'Not a fit' },
  { value: 'no_need', label: 'No current need' },
  { value: 'no_budget', label: 'No budget' },
  { value: 'wrong_person', label: 'Wrong person' },
  { value: 'competitor_vendor', label: 'Vendor / competitor' },
  { value: 'bad_timing', label: 'Bad timing' },
  { value: 'spam', label: 'Spam' },
  { value: 'duplicate', label: 'Duplicate' },
  { value: 'other', label: 'Other' }
];
