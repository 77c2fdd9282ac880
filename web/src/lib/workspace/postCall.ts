import { isRecord } from '$lib/bridge/events';
import { StorageKey } from '$lib/storage/keys';
import { readJson, writeJson } from '$lib/storage/localStore';
import { currentTeam, teamScopedKey } from '$lib/stores/teamScope';
import { get } from 'svelte/store';
import { asList, crmRequest, pathId, query } from './crm';

/** The post-call card: which recent call to show, what it says, and which cards the user put away. */

export const POST_CALL_WINDOW_MS = 259_200_000;
export const POST_CALL_DISMISSED_LIMIT = 20;

const textList = (value: unknown): string[] => asList(value).filter((item): item is string => typeof item === 'string');

export function isCallProcessing(state: string | null | undefined): boolean {
  return state !== 'ready' && state !== 'failed';
}

export function hasProcessingCall(call: { state?: string | null } | null | undefined): boolean {
  return Boolean(call) && isCallProcessing(call?.state);
}

function dismissedLists(): { scoped: string[]; unscoped: string[] } {
  const scoped = textList(readJson(teamScopedKey(StorageKey.postCallDismissed)));
  // Cards put away before a team was known stay put away once it is.
  const unscoped = get(currentTeam) ? textList(readJson(StorageKey.postCallDismissed)) : [];
  return { scoped, unscoped };
}

export function isPostCallDismissed(callId: string): boolean {
  const { scoped, unscoped } = dismissedLists();
  return scoped.includes(callId) || unscoped.includes(callId);
}

export function dismissPostCall(callId: string): void {
  const { scoped, unscoped } = dismissedLists();
  const ids = [...new Set([callId, ...scoped, ...unscoped])].slice(0, POST_CALL_DISMISSED_LIMIT);
  const key = teamScopedKey(StorageKey.postCallDismissed);
  if (!writeJson(key, ids)) writeJson(key, [callId]);
}

export function formatCallMinutes(seconds: number | null | undefined): string | null {
  if (seconds === null || seconds === undefined || !(seconds > 0)) return null;
  return `${Math.floor(seconds / 60)} min`;
}

export interface CallParticipant {
  id?: string | null;
  display_name?: string | null;
  email?: string | null;
  contact_id?: string | null;
  is_rep?: boolean;
}

export function participantIdentityKeys(participant: CallParticipant): string[] {
  const email = (participant.email ?? '').trim().toLowerCase();
  const name = (participant.display_name ?? '').trim().replace(/\s+/g, ' ').toLowerCase();
  const row = (participant.id ?? '').trim();
  return [email && `email:${email}`, name && `name:${name}`, row && `row:${row}`].filter((key) => key !== '');
}

export function countCallRecords(callContactId: string | null | undefined, participants: CallParticipant[]) {
  const linked = new Set<string>();
  const linkedKeys = new Set<string>();
  const own = (callContactId ?? '').trim();
  if (own) linked.add(own);
  const others = participants.filter((participant) => participant.is_rep !== true);
  for (const participant of others) {
    const contactId = (participant.contact_id ?? '').trim();
    if (!contactId) continue;
    linked.add(contactId);
    participantIdentityKeys(participant).forEach((key) => linkedKeys.add(key));
  }
  const unresolved = new Set<string>();
  for (const participant of others) {
    if ((participant.contact_id ?? '').trim()) continue;
    const keys = participantIdentityKeys(participant);
    if (keys.length > 0 && !keys.some((key) => linkedKeys.has(key))) unresolved.add(keys[0]);
  }
  return { linkedRecordCount: linked.size, unresolvedParticipantCount: unresolved.size };
}

export function formatParticipantLabel(participants: { name: string }[] | null | undefined): string | null {
  if (!participants || participants.length === 0) return null;
  const names = participants.map((participant) => participant.name);
  if (names.length <= 3) return names.join(' + ');
  return `${names.slice(0, 2).join(' + ')} + ${names.length - 2} more`;
}

export function companyFromCallTitle(title: string | null | undefined, contactName?: string | null): string | null {
  const trimmed = (title ?? '').trim();
  if (!trimmed) return null;
  const parts = trimmed
    .split(/[—–-]/)
    .map((part) => part.trim())
    .filter((part) => part !== '');
  if (parts.length < 2) return null;
  const last = parts[parts.length - 1];
  const contact = (contactName ?? '').trim().toLowerCase();
  if (contact && last.toLowerCase().includes(contact)) return parts[0] || null;
  return last;
}

export async function applyCallReviewUpdates(callId: string): Promise<number> {
  const updates = asList(
    await crmRequest('GET', `/v1/review/updates?${query([['call_id', callId], ['status', 'proposed'], ['limit', 20]])}`)
  );
  let applied = 0;
  for (const update of updates) {
    if (!isRecord(update) || typeof update.id !== 'string') continue;
    await crmRequest('POST', `/v1/review/updates/${pathId(update.id)}/apply`);
    applied += 1;
  }
  return applied;
}

export interface LatestCallCard {
  callId: string;
  title: string;
  durationSeconds: number | null;
  contactName: string | null;
  companyName: string | null;
  summary: string | null;
  summaryLoading: boolean;
  hasFollowUpDraft: boolean;
  followUpDraftBody: string | null;
  reviewCount: number;
  reviewPreviews: string[];
  participants: { name: string; linked: boolean }[];
  participantLabel: string | null;
  linkedRecordCount: number;
  unresolvedParticipantCount: number;
  state: string;
}

const trimmedText = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);
const numberOrNull = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const field = (record: unknown, key: string): unknown => (isRecord(record) ? record[key] : undefined);

export function isRecentCall(row: Record<string, unknown>, now: number): boolean {
  const time = Date.parse(String(row.ended_at ?? row.started_at ?? ''));
  return Number.isFinite(time) && now - time < POST_CALL_WINDOW_MS;
}

/**
 * The card for the most recent call the user has not put away; null when there is none. A failing history or call
 * read reaches the caller, so the pages can tell "nothing to show" from "could not check"; a failing read of the
 * proposed updates only leaves the card without them.
 */
export async function loadLatestCallCard(now: () => number = Date.now): Promise<LatestCallCard | null> {
  const history = asList(field(await crmRequest('GET', '/v1/calls/history?limit=5'), 'items')).filter(isRecord);
  const row = history.find(
    (item) =>
      typeof item.id === 'string' &&
      !isPostCallDismissed(item.id) &&
      isRecentCall(item, now()) &&
      (Boolean(item.ended_at) || isCallProcessing(trimmedText(item.state)))
  );
  if (!row) return null;
  const callId = row.id as string;
  const [detail, proposed] = await Promise.all([
    crmRequest('GET', `/v1/calls/${pathId(callId)}`),
    crmRequest('GET', `/v1/review/updates?${query([['call_id', callId], ['status', 'proposed'], ['limit', 10]])}`).catch(() => [])
  ]);
  const call = field(detail, 'call');
  const detailId = trimmedText(field(call, 'id'));
  if (isPostCallDismissed(callId) || (detailId && isPostCallDismissed(detailId))) return null;

  const title = trimmedText(field(call, 'title')) ?? trimmedText(row.title) ?? 'Recent call';
  const contactName = trimmedText(row.contact_name);
  const summary = trimmedText(field(field(field(detail, 'summary'), 'payload'), 'call_summary')) ?? trimmedText(row.summary_preview);
  const state = trimmedText(field(call, 'state')) ?? '';
  const draft = trimmedText(field(field(detail, 'followup_draft'), 'body'));
  const updates = asList(proposed).filter(isRecord);
  const detailParticipants = asList(field(detail, 'participants')).filter(isRecord) as CallParticipant[];
  const participants = detailParticipants
    .filter((participant) => trimmedText(participant.display_name))
    .map((participant) => ({ name: (participant.display_name as string).trim(), linked: Boolean(participant.contact_id) }));
  const counts = countCallRecords(trimmedText(field(call, 'contact_id')), detailParticipants);
  return {
    callId,
    title,
    durationSeconds: numberOrNull(field(call, 'duration_seconds')) ?? numberOrNull(row.duration_seconds),
    contactName,
    companyName: companyFromCallTitle(title, contactName),
    summary,
    summaryLoading: isCallProcessing(state) && !summary,
    hasFollowUpDraft: draft !== null,
    followUpDraftBody: draft,
    reviewCount: updates.length,
    reviewPreviews: updates.slice(0, 4).map((update) => (typeof update.summary === 'string' ? update.summary : '')),
    participants,
    participantLabel: formatParticipantLabel(participants),
    ...counts,
    state
  };
}
