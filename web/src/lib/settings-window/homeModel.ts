import { isRecord, textOrNull } from '$lib/bridge/events';
import { errorMessageOf, userErrorText } from '$lib/errors/errorText';
import { relativeTime } from '$lib/review/dates';

/** The Home view's records read defensively, and its pure rules: who sees which block, what is stuck, what is said. */

export interface SessionRoles {
  hasSession: boolean;
  salesRole: string | null;
  permissionRole: string | null;
}

export const NO_SESSION: SessionRoles = { hasSession: false, salesRole: null, permissionRole: null };

export function readSessionRoles(value: unknown): SessionRoles {
  if (!isRecord(value)) return NO_SESSION;
  return { hasSession: value.has_session === true, salesRole: textOrNull(value.sales_role), permissionRole: textOrNull(value.permission_role) };
}

export interface HomeBlocks {
  team: boolean;
  misconfigured: boolean;
  incoming: boolean;
}

/** Which hand-off blocks show: a manager seat needs owner or admin rights, and says so whatever the flag. */
export function homeBlocks(roles: SessionRoles, handoffsOn: boolean, incomingCount: number): HomeBlocks {
  const manager = roles.salesRole === 'manager';
  const misconfigured = manager && roles.permissionRole === 'rep';
  return {
    team: handoffsOn && manager && !misconfigured,
    misconfigured,
    incoming: handoffsOn && !manager && (roles.salesRole === 'ae' || incomingCount > 0)
  };
}

export const invitePromptAllowed = (memberCount: number, roles: SessionRoles) =>
  memberCount <= 1 && (roles.permissionRole === 'owner' || roles.permissionRole === 'admin');

export interface HandoffBrief {
  headline: string;
  contactName: string;
  companyName: string;
  fromName: string;
  relationshipSummary: string;
  suggestedNextAction: string;
  pain: string[];
  budgetSignal: string;
  timeline: string;
  objections: string[];
  openQuestions: string[];
  commitments: string[];
  docsToReview: string[];
  nextMeetingTitle: string;
  nextMeetingStartsAt: string | null;
  dealId: string | null;
}

export interface Handoff {
  id: string;
  contactId: string;
  toUserId: string;
  status: string;
  createdAt: string;
  declineReason: string | null;
  brief: HandoffBrief;
}

const text = (value: unknown) => textOrNull(value) ?? '';
const texts = (value: unknown) => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string' && entry.trim() !== '') : []);
const field = (record: unknown, key: string): unknown => (isRecord(record) ? record[key] : undefined);

function readBrief(value: unknown): HandoffBrief {
  const qualification = field(value, 'qualification');
  const meeting = field(value, 'next_meeting');
  return {
    headline: text(field(value, 'headline')),
    contactName: text(field(field(value, 'contact'), 'name')),
    companyName: text(field(field(value, 'contact'), 'company_name')),
    fromName: text(field(field(value, 'from_user'), 'name')),
    relationshipSummary: text(field(value, 'relationship_summary')),
    suggestedNextAction: text(field(value, 'suggested_next_action')),
    pain: texts(field(qualification, 'pain')),
    budgetSignal: text(field(qualification, 'budget_signal')),
    timeline: text(field(qualification, 'timeline')),
    objections: texts(field(value, 'objections')),
    openQuestions: texts(field(value, 'open_questions')),
    commitments: texts(field(value, 'commitments')),
    docsToReview: texts(field(value, 'docs_to_review')),
    nextMeetingTitle: text(field(meeting, 'title')),
    nextMeetingStartsAt: textOrNull(field(meeting, 'starts_at')),
    dealId: textOrNull(field(field(value, 'deal'), 'id'))
  };
}

export function readHandoffs(value: unknown): Handoff[] {
  const rows = Array.isArray(field(value, 'handoffs')) ? (field(value, 'handoffs') as unknown[]).filter(isRecord) : [];
  return rows
    .map((row) => ({
      id: text(row.id),
      contactId: text(row.contact_id),
      toUserId: text(row.to_user_id),
      status: text(row.status),
      createdAt: text(row.created_at),
      declineReason: textOrNull(row.decline_reason),
      brief: readBrief(row.brief)
    }))
    .filter((handoff) => handoff.id !== '');
}

export interface Member {
  userId: string;
  name: string;
  salesRole: string;
}

/** Team members; a member without a sales role counts as an account executive. */
export function readMembers(value: unknown): Member[] {
  const rows = Array.isArray(field(value, 'members')) ? (field(value, 'members') as unknown[]).filter(isRecord) : [];
  return rows.map((row) => ({ userId: text(row.user_id), name: text(row.name), salesRole: text(row.sales_role) || 'ae' })).filter((member) => member.userId !== '');
}

export const STUCK_AFTER_MS = 86_400_000;

export function isStuck(handoff: Handoff, now: number): boolean {
  const created = Date.parse(handoff.createdAt);
  return handoff.status === 'pending' && Number.isFinite(created) && now - created >= STUCK_AFTER_MS;
}

export const handoffAge = (handoff: Handoff, now: number) => relativeTime(handoff.createdAt, now);

export const memberName = (members: Member[], userId: string) => members.find((member) => member.userId === userId)?.name || 'Unknown';

export interface RoleTile {
  role: 'sdr' | 'ae' | 'cs';
  label: string;
  members: number;
  pending: number;
}

export function roleTiles(members: Member[], pending: Handoff[]): RoleTile[] {
  const roleOf = (userId: string) => members.find((member) => member.userId === userId)?.salesRole;
  return (['sdr', 'ae', 'cs'] as const).map((role) => ({
    role,
    label: role.toUpperCase(),
    members: members.filter((member) => member.salesRole === role).length,
    pending: pending.filter((handoff) => roleOf(handoff.toUserId) === role).length
  }));
}

/** The AE members a hand-off can go to instead of its current recipient. */
export const reassignChoices = (members: Member[], handoff: Handoff) =>
  members.filter((member) => member.salesRole === 'ae' && member.userId !== handoff.toUserId);

export function nudgeText(handoff: Handoff, members: Member[], now: number): string {
  return [
    `Hand-off: ${handoff.brief.headline}`,
    `${handoff.brief.contactName} · ${handoff.brief.companyName}`,
    `Assigned to ${memberName(members, handoff.toUserId)}`,
    `Pending since ${handoffAge(handoff, now)}`
  ].join('\n');
}

export const HANDOFF_FALLBACK = 'Could not send hand-off — try again.';

/** Why the incoming list could not load, in the words the AE needs. */
export function incomingErrorText(error: unknown, hasSession: boolean): string {
  const raw = errorMessageOf(error).trim();
  const expired = raw.toLowerCase().includes('session expired');
  if ((raw === 'not authenticated' || expired) && !hasSession) return 'Sign in to see incoming hand-offs.';
  if (raw === 'not authenticated') return 'Could not load hand-offs — try switching back to this window.';
  return userErrorText(error, HANDOFF_FALLBACK);
}

/** The first non-blank line of a follow-up draft, at most 140 characters. */
export function followUpPreview(body: string | null): string {
  const line = (body ?? '').split('\n').find((entry) => entry.trim() !== '')?.trim() ?? '';
  return line.length <= 140 ? line : `${line.slice(0, 137).trimEnd()}…`;
}

export interface CalendarEvent {
  id: string;
  title: string;
  startMs: number;
  endMs: number;
  attendeeCount: number;
}

export function readCalendar(value: unknown): { connected: boolean; events: CalendarEvent[] } {
  const connected = field(value, 'connected') === true;
  const rows = Array.isArray(field(value, 'events')) ? (field(value, 'events') as unknown[]).filter(isRecord) : [];
  const events = rows
    .map((row) => ({
      id: text(row.id),
      title: text(row.title),
      startMs: typeof row.startMs === 'number' ? row.startMs : Number.NaN,
      endMs: typeof row.endMs === 'number' ? row.endMs : Number.NaN,
      attendeeCount: typeof row.attendeeCount === 'number' ? row.attendeeCount : 0
    }))
    .filter((event) => event.id !== '' && Number.isFinite(event.startMs));
  return { connected, events: connected ? events : [] };
}

/** The meeting under way, else the next one to start. */
export function currentOrNextEvent(events: CalendarEvent[], now: number): CalendarEvent | null {
  return events.find((event) => event.startMs <= now && now <= event.endMs) ?? events.find((event) => event.startMs > now) ?? null;
}

export interface TimelineItem {
  label: string;
  body: string;
  meta: string;
}

const spaced = (value: string) => value.replaceAll('_', ' ');

export interface ReviewRow {
  id: string;
  kind: string;
  source: string;
  summary: string;
}

export function readReviewRows(value: unknown): ReviewRow[] {
  const rows = Array.isArray(value) ? value.filter(isRecord) : [];
  return rows.map((row) => ({ id: text(row.id), kind: text(row.kind), source: text(row.source), summary: text(row.summary) })).filter((row) => row.id !== '');
}

export function memoryTimeline(updates: ReviewRow[], needsYou: Record<string, unknown>[], event: CalendarEvent | null, now: number): TimelineItem[] {
  const items: TimelineItem[] = updates.slice(0, 3).map((update) => ({ label: spaced(update.kind), body: update.summary, meta: spaced(update.source) }));
  for (const entry of needsYou.slice(0, 3)) {
    const loop = text(entry.loop_type);
    if (loop === 'schedule_book' || loop === 'schedule_repropose') {
      items.push({
        label: 'scheduling',
        body: `${text(entry.sender_display)}: ${text(entry.summary)}`,
        meta: loop === 'schedule_repropose' ? 'Needs new times' : 'They replied — book'
      });
    } else {
      const draft = entry.primary_action === 'draft' || entry.primary_action === 'review_draft';
      items.push({ label: draft ? 'follow-up' : 'inbox', body: text(entry.subject), meta: text(entry.sender_display) });
    }
  }
  if (event) {
    const today = new Date(now).toDateString() === new Date(event.startMs).toDateString();
    const time = new Date(event.startMs).toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' });
    const count = event.attendeeCount;
    items.push({ label: 'next call', body: event.title, meta: `${today ? '' : 'Tomorrow '}${time} · ${count} attendee${count === 1 ? '' : 's'}` });
  }
  return items.slice(0, 5);
}

/** "Learning from email… 12/40" while the mailbox is being read for the first time. */
export function backfillChip(status: unknown): string | null {
  if (field(status, 'phase') !== 'backfilling') return null;
  const processed = field(status, 'threads_processed');
  const total = field(status, 'threads_total_estimate');
  const totalText = typeof total === 'number' && total > 0 ? String(total) : '?';
  return `Learning from email… ${typeof processed === 'number' ? processed : 0}/${totalText}`;
}

export const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;
