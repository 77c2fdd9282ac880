import { isRecord } from '$lib/bridge/events';
import { inboxDraftKey } from '$lib/storage/keys';
import { readText, removeKey, writeText } from '$lib/storage/localStore';
import { teamScopedKey } from '$lib/stores/teamScope';
import type { InboxDismissal, InboxRow, InboxStack } from '$lib/workspace/inbox';
import {
  ATTACHMENT_WORDS,
  EVENT_DATE_TIME,
  EVENT_REMINDERS,
  EVENT_SERVICE_WORDS,
  EVENT_SOON,
  EVENT_WORDS,
  LEGAL_SUBJECT_WORDS,
  NEWSLETTER_WORDS,
  REGISTRATION_CONFIRMED,
  REGISTRATION_PENDING,
  includesAny
} from './wordLists';

/**
 * The inbox's view-free model of a loop (one triaged conversation): its action kind and texts, the needs-you lane,
 * typed recipients, local reply drafts, and the optimistic page updates when a row is handled or restored.
 * Rows come from the service unchanged, so every field is read defensively.
 */

export type ActionKind = 'reply' | 'attachment' | 'calendar' | 'approval' | 'informational' | 'checking' | 'attention_failed';
export type InboxFilter = 'all' | 'reply' | 'calendar' | 'approval';
export type InboxTab = 'inbox' | 'waiting' | 'other';

export interface Tag {
  label: string;
  tone: string;
}

export interface Recipient {
  id: string;
  displayName: string;
  email: string;
}

export const SEPARATOR = ' · ';
const STALE_EVENT_MS = 259_200_000;

const text = (row: InboxRow, key: string): string => {
  const value = row[key];
  return typeof value === 'string' ? value : '';
};
const present = (row: InboxRow, key: string) => text(row, key).trim() !== '';
const attentionOf = (row: InboxRow): Record<string, unknown> | null => (isRecord(row.attention) ? row.attention : null);
const attentionText = (row: InboxRow, key: string): string => {
  const value = attentionOf(row)?.[key];
  return typeof value === 'string' ? value : '';
};
const capability = (row: InboxRow, key: string): unknown => (isRecord(row.capabilities) ? row.capabilities[key] : undefined);
const triage = (row: InboxRow) => text(row, 'triage_state');
const joinedLower = (row: InboxRow, keys: string[]) =>
  keys
    .map((key) => text(row, key))
    .filter((value) => value !== '')
    .join(' ')
    .toLowerCase();

// ---- classification ----------------------------------------------------------------------------------------------

export function isEventRegistration(row: InboxRow): boolean {
  if (text(row, 'entity_kind') === 'event_registration') return true;
  const all = joinedLower(row, ['sender_display', 'sender_email', 'subject', 'summary', 'last_message_snippet', 'why_here']);
  if (includesAny(all, REGISTRATION_CONFIRMED)) return true;
  if (includesAny(all, REGISTRATION_PENDING)) return includesAny(all, EVENT_SERVICE_WORDS) || includesAny(all, EVENT_WORDS);
  return includesAny(all, EVENT_REMINDERS) && includesAny(all, EVENT_WORDS);
}

export function isHumanConversation(row: InboxRow): boolean {
  if (text(row, 'segment') === 'marketing' || text(row, 'status_dot') === 'muted' || isEventRegistration(row)) return false;
  return text(row, 'entity_kind').startsWith('human') || present(row, 'crm_contact_id');
}

const ATTENTION_KINDS: Record<string, ActionKind> = {
  calendar_review: 'calendar',
  attach_and_send: 'attachment',
  approve: 'approval',
  review: 'approval',
  update_crm: 'approval',
  reply: 'reply',
  draft_nudge: 'reply',
  wait: 'informational',
  mark_done: 'informational',
  none: 'informational'
};

const LOOP_TYPE_KINDS: Record<string, ActionKind> = {
  schedule_book: 'calendar',
  schedule_repropose: 'calendar',
  calendar_conflict: 'calendar',
  handoff_accept: 'approval',
  billing_action: 'approval',
  confirm_done: 'approval'
};

const messageTime = (row: InboxRow): number | null => {
  const time = Date.parse(text(row, 'last_message_at'));
  return Number.isNaN(time) ? null : time;
};

/** What the user is asked to do with the row. An unknown attention action is passed on as it came. */
export function inboxActionKind(row: InboxRow, now: number = Date.now()): ActionKind {
  if (triage(row) === 'pending') return 'checking';
  if (triage(row) === 'failed') return 'attention_failed';
  const attention = attentionOf(row);
  if (attention) {
    const action = attentionText(row, 'action');
    const kind = Object.hasOwn(ATTENTION_KINDS, action) ? ATTENTION_KINDS[action] : (action as ActionKind);
    if (capability(row, 'can_reply') === false && (kind === 'reply' || kind === 'attachment')) return 'approval';
    return kind;
  }
  const content = joinedLower(row, ['subject', 'summary', 'last_message_snippet', 'why_here', 'voro_suggests']);
  if (isEventRegistration(row)) {
    const time = messageTime(row);
    if (time !== null && now - time > STALE_EVENT_MS) return 'informational';
    return includesAny(content, EVENT_SOON) || EVENT_DATE_TIME.test(content) ? 'calendar' : 'informational';
  }
  const loopType = text(row, 'loop_type');
  if (Object.hasOwn(LOOP_TYPE_KINDS, loopType)) return LOOP_TYPE_KINDS[loopType];
  if (loopType === 'reply_needed') {
    if (!isHumanConversation(row)) return 'informational';
    return includesAny(content, ATTACHMENT_WORDS) ? 'attachment' : 'reply';
  }
  return isHumanConversation(row) ? 'reply' : 'informational';
}

export function isNeedsYouRow(row: InboxRow, now: number = Date.now()): boolean {
  if (triage(row) === 'pending' || triage(row) === 'failed') return false;
  if (attentionOf(row)) return attentionText(row, 'queue') === 'needs_you';
  return inboxActionKind(row, now) !== 'informational';
}

export function countsAsNeedsYou(row: InboxRow): boolean {
  if (triage(row) === 'pending' || triage(row) === 'failed') return false;
  if (attentionOf(row)) return attentionText(row, 'queue') === 'needs_you';
  return text(row, 'segment') === 'now' && text(row, 'status_dot') === 'needs_you';
}

const PRIORITY_RANK: Record<string, number> = { high: 0, normal: 1, low: 2 };
const priorityRank = (row: InboxRow) => {
  const priority = attentionText(row, 'priority');
  return Object.hasOwn(PRIORITY_RANK, priority) ? PRIORITY_RANK[priority] : 3;
};

/** The needs-you rows by priority (stable within a rank), and the rest in their order. */
export function splitNeedsYou<R extends InboxRow>(rows: R[], now: number = Date.now()): { needsYou: R[]; rest: R[] } {
  const needsYou: R[] = [];
  const rest: R[] = [];
  for (const row of rows) (isNeedsYouRow(row, now) ? needsYou : rest).push(row);
  // Array sort is stable, so rows of one rank keep their order.
  return { needsYou: needsYou.sort((a, b) => priorityRank(a) - priorityRank(b)), rest };
}

export function matchesInboxFilter(row: InboxRow, filter: InboxFilter, now: number = Date.now()): boolean {
  if (filter === 'all') return true;
  const kind = inboxActionKind(row, now);
  return filter === 'reply' ? kind === 'reply' || kind === 'attachment' : kind === filter;
}

// ---- texts -------------------------------------------------------------------------------------------------------

const REPLY_PREFIXES = ['re:', 'fwd:', 'fw:'];

export function cleanSubject(subject: string): string {
  let cleaned = subject.trim();
  for (;;) {
    const prefix = REPLY_PREFIXES.find((candidate) => cleaned.toLowerCase().startsWith(candidate));
    if (!prefix) return cleaned;
    cleaned = cleaned.slice(prefix.length).trim();
  }
}

export function rowTitle(row: InboxRow): string {
  return cleanSubject(text(row, 'subject')) || text(row, 'summary').trim() || 'No subject';
}

export function calendarTitleFromRow(row: InboxRow): string {
  return rowTitle(row).replace(/^[^\p{L}\p{N}]+/u, '').trim();
}

export function primaryActionLabel(row: InboxRow, now: number = Date.now()): string {
  switch (inboxActionKind(row, now)) {
    case 'attachment':
      return 'Attach & send';
    case 'calendar':
      return isEventRegistration(row) ? 'Add to calendar' : 'Review schedule';
    case 'approval':
      return text(row, 'loop_type') === 'handoff_accept' ? 'Review handoff' : 'Review';
    case 'reply':
      return text(row, 'primary_action') === 'review_draft' ? 'Review draft' : 'Draft reply';
    default:
      return '';
  }
}

export function rowEyebrow(row: InboxRow, now: number = Date.now()): string {
  if (triage(row) !== 'pending' && triage(row) !== 'failed') {
    const queue = attentionText(row, 'queue');
    if (queue === 'waiting') return 'Waiting';
    if (queue === 'voro_handled') return 'Handled by Voro';
  }
  switch (inboxActionKind(row, now)) {
    case 'attachment':
      return 'Attachment requested';
    case 'calendar':
      return isEventRegistration(row) ? 'Calendar gap' : 'Calendar decision';
    case 'approval':
      return 'Approval';
    case 'reply':
      return present(row, 'crm_contact_id') || present(row, 'deal_id') ? 'Customer' : 'Reply';
    case 'checking':
      return 'Checking';
    case 'attention_failed':
      return 'Check failed';
    default:
      return '';
  }
}

export function rowReason(row: InboxRow, now: number = Date.now()): string {
  const kind = inboxActionKind(row, now);
  if (kind === 'checking') return 'Voro is checking whether this email needs you.';
  if (kind === 'attention_failed') return "Voro couldn't finish checking this email. Retry analysis to classify it.";
  const why = text(row, 'why_here').trim();
  if (why && kind !== 'informational') return why;
  switch (kind) {
    case 'attachment':
      return 'A file may be needed — open the thread to confirm.';
    case 'calendar':
      return isEventRegistration(row)
        ? 'Found in Gmail, but missing from the calendar connected to Voro.'
        : 'A scheduling decision is waiting for you.';
    case 'approval':
      return 'Voro needs your approval before anything changes.';
    case 'reply':
      return 'Needs a reply — open the thread for context.';
    default:
      return text(row, 'last_message_snippet').trim() || text(row, 'summary').trim();
  }
}

const KIND_TAGS: Partial<Record<ActionKind, Tag>> = {
  attachment: { label: 'NEEDS REPLY', tone: 'needs_reply' },
  reply: { label: 'NEEDS REPLY', tone: 'needs_reply' },
  calendar: { label: 'NEEDS SCHEDULING', tone: 'calendar' },
  approval: { label: 'NEEDS REVIEW', tone: 'approval' },
  checking: { label: 'CHECKING', tone: 'checking' },
  attention_failed: { label: 'CHECK FAILED', tone: 'failed' }
};

export function statusTag(row: InboxRow, now: number = Date.now()): Tag | null {
  if (triage(row) === 'pending') return { label: 'CHECKING', tone: 'checking' };
  if (triage(row) === 'failed') return { label: 'CHECK FAILED', tone: 'failed' };
  if (attentionText(row, 'queue') === 'waiting') return { label: 'WAITING', tone: 'waiting' };
  return KIND_TAGS[inboxActionKind(row, now)] ?? null;
}

export function relationshipLabel(row: InboxRow): string | null {
  const company = text(row, 'company_display').trim();
  if (present(row, 'deal_id')) return company ? `Deal${SEPARATOR}${company}` : 'Deal';
  if (present(row, 'crm_contact_id')) {
    const sender = text(row, 'sender_display').trim();
    return sender ? `Contact${SEPARATOR}${sender}` : 'Contact';
  }
  if (present(row, 'crm_company_id')) return company ? `Account${SEPARATOR}${company}` : 'Account';
  return null;
}

const CATEGORY_TAGS: Record<string, Tag> = {
  human_internal: { label: 'BUSINESS', tone: 'business' },
  internal_ops: { label: 'BUSINESS', tone: 'business' },
  financial_alert: { label: 'FINANCIAL', tone: 'financial' },
  vendor_billing: { label: 'FINANCIAL', tone: 'financial' },
  marketing: { label: 'MARKETING', tone: 'marketing' },
  calendar_system: { label: 'CALENDAR', tone: 'calendar' },
  event_registration: { label: 'CALENDAR', tone: 'calendar' },
  security_it: { label: 'SYSTEM / SECURITY', tone: 'security' },
  government_legal: { label: 'LEGAL', tone: 'legal' },
  healthcare: { label: 'HEALTHCARE', tone: 'healthcare' },
  transactional_logistics: { label: 'TRANSACTIONAL', tone: 'transactional' },
  platform_notification: { label: 'PLATFORM', tone: 'platform' }
};

export function categoryTag(row: InboxRow): Tag | null {
  let kind = text(row, 'entity_kind').trim().toLowerCase();
  if (isEventRegistration(row)) kind = 'event_registration';
  else if (includesAny(`${text(row, 'sender_display')} ${text(row, 'sender_email')}`.toLowerCase(), NEWSLETTER_WORDS)) kind = 'marketing';
  if (kind === 'government_legal' && !includesAny(text(row, 'subject').toLowerCase(), LEGAL_SUBJECT_WORDS)) return null;
  if (kind === 'human_prospect' || kind === 'human_external') {
    return relationshipLabel(row) === null ? { label: 'PROSPECT', tone: 'customer' } : null;
  }
  return Object.hasOwn(CATEGORY_TAGS, kind) ? CATEGORY_TAGS[kind] : null;
}

export function senderLine(row: InboxRow): string {
  const address = text(row, 'sender_email').trim();
  return address ? `${text(row, 'sender_display')}${SEPARATOR}${address}` : text(row, 'sender_display');
}

// ---- recipients --------------------------------------------------------------------------------------------------

function addressRecipient(value: string): Recipient {
  const at = value.indexOf('@');
  const name = value.slice(0, at);
  return { id: value.toLowerCase(), displayName: name !== '' ? name : value, email: value };
}

export function parseRecipientToken(value: string): Recipient {
  const split = value.indexOf(SEPARATOR);
  if (split >= 0) {
    const displayName = value.slice(0, split).trim();
    const email = value.slice(split + SEPARATOR.length).trim();
    return { id: email || displayName, displayName, email };
  }
  if (value.includes('@')) return addressRecipient(value);
  return { id: value, displayName: value, email: '' };
}

const ANGLE_ADDRESS = /^(.*?)\s*<([^>]+)>$/s;

export function parseTypedRecipient(value: string): Recipient | null {
  if (value === '') return null;
  if (value.includes(SEPARATOR)) {
    const recipient = parseRecipientToken(value);
    return recipient.email.includes('@') ? recipient : null;
  }
  const angle = ANGLE_ADDRESS.exec(value);
  if (angle) {
    const email = angle[2].trim();
    if (!email.includes('@')) return null;
    return { id: email.toLowerCase(), displayName: angle[1].trim() || email, email };
  }
  return value.includes('@') ? addressRecipient(value) : null;
}

export function recipientAddresses(list: Recipient[]): string[] {
  const seen = new Set<string>();
  const addresses: string[] = [];
  for (const recipient of list) {
    const address = recipient.email.trim();
    if (!address.includes('@') || seen.has(address.toLowerCase())) continue;
    seen.add(address.toLowerCase());
    addresses.push(address);
  }
  return addresses;
}

export function addRecipient(list: Recipient[], recipient: Recipient): Recipient[] {
  const address = recipient.email.toLowerCase();
  if (list.some((entry) => entry.email.toLowerCase() === address)) return list;
  return [...list, { ...recipient, id: address }];
}

export const recipientLabel = (recipient: Recipient) =>
  recipient.email ? `${recipient.displayName}${SEPARATOR}${recipient.email}` : recipient.displayName;

// ---- ages, drafts, status ----------------------------------------------------------------------------------------

export function relativeAge(iso: string | null | undefined, now: number = Date.now()): string {
  const time = iso ? Date.parse(iso) : Number.NaN;
  if (Number.isNaN(time)) return '';
  const minutes = Math.floor((now - time) / 60_000);
  if (minutes < 60) return `${Math.max(1, minutes)}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 48) return `${hours}h`;
  return new Date(time).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

export function rowAgeLabel(row: InboxRow, draftSaved: boolean, now: number = Date.now()): string {
  return [relativeAge(text(row, 'last_message_at'), now), draftSaved ? 'draft saved' : ''].filter(Boolean).join(SEPARATOR);
}

const draftKey = (loopId: string) => teamScopedKey(inboxDraftKey(loopId));

export function readInboxDraft(loopId: string): string {
  return readText(draftKey(loopId)) ?? '';
}

export function writeInboxDraft(loopId: string, draft: string): void {
  if (draft.trim() === '') removeKey(draftKey(loopId));
  else writeText(draftKey(loopId), draft);
}

export function clearInboxDraft(loopId: string): void {
  removeKey(draftKey(loopId));
}

export function inboxStatusLine(count: number): string {
  if (count <= 0) return 'Inbox clear';
  return count === 1 ? '1 needs you' : `${count} need you`;
}

export function rowRevision(row: InboxRow): string {
  return attentionText(row, 'thread_revision').trim() || text(row, 'last_message_at').trim();
}

// ---- page updates ------------------------------------------------------------------------------------------------

/**
 * Keeps rows the user just handled out of later pages until their time runs out, or (on a server page) until the
 * conversation moved on. Entries that no longer apply are deleted from `dismissals`; the caller persists it when
 * its size changed.
 */
export function pruneDismissed(page: InboxStack, dismissals: Record<string, InboxDismissal>, source: 'server' | 'local', now: number = Date.now()): InboxStack {
  for (const [id, entry] of Object.entries(dismissals)) if (entry.until <= now) delete dismissals[id];
  if (Object.keys(dismissals).length === 0) return page;
  const rows = page.rows ?? [];
  if (source === 'server') {
    const byId = new Map(rows.map((row) => [row.id, row]));
    for (const [id, entry] of Object.entries(dismissals)) {
      const row = byId.get(id);
      if (!row || rowRevision(row) !== entry.revision) delete dismissals[id];
    }
    if (Object.keys(dismissals).length === 0) return page;
  }
  const kept = rows.filter((row) => !Object.hasOwn(dismissals, row.id));
  return kept.length === rows.length ? page : { ...page, rows: kept };
}

const TAB_SEGMENT: Record<InboxTab, string> = { inbox: 'now', waiting: 'waiting', other: 'marketing' };

function countKey(row: InboxRow | undefined, tab: InboxTab): string {
  const segment = row ? text(row, 'segment') : '';
  if (segment === 'marketing' || segment === 'archive') return 'marketing';
  if (segment === 'now' || segment === 'waiting' || segment === 'people') return segment;
  return TAB_SEGMENT[tab];
}

const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function adjustCounts(page: InboxStack, tab: InboxTab, row: InboxRow | undefined, delta: 1 | -1): InboxStack {
  const next: InboxStack = { ...page };
  const segments = isRecord(page.segments) ? { ...page.segments } : {};
  const key = countKey(row, tab);
  segments[key] = Math.max(0, count(segments[key]) + delta);
  next.segments = segments;
  if (row && countsAsNeedsYou(row)) next.needs_you_count = Math.max(0, count(page.needs_you_count) + delta);
  if (row && triage(row) === 'pending' && typeof page.pending_count === 'number') next.pending_count = Math.max(0, page.pending_count + delta);
  if (row && triage(row) === 'failed' && typeof page.failed_count === 'number') next.failed_count = Math.max(0, page.failed_count + delta);
  if (tab === 'inbox' && typeof page.inbox_total_count === 'number') next.inbox_total_count = Math.max(0, page.inbox_total_count + delta);
  next.handled_today_count = delta < 0 ? count(page.handled_today_count) + 1 : Math.max(0, count(page.handled_today_count) - 1);
  next.status_line = inboxStatusLine(count(segments.now));
  return next;
}

export function removeRowOptimistically(page: InboxStack, tab: InboxTab, loopId: string): InboxStack {
  const rows = page.rows ?? [];
  const row = rows.find((candidate) => candidate.id === loopId);
  return { ...adjustCounts(page, tab, row, -1), rows: rows.filter((candidate) => candidate.id !== loopId) };
}

export function restoreRowOptimistically(page: InboxStack, tab: InboxTab, row: InboxRow, index: number): InboxStack {
  const rows = [...(page.rows ?? [])];
  rows.splice(Math.min(Math.max(0, index), rows.length), 0, row);
  return { ...adjustCounts(page, tab, row, 1), rows };
}
