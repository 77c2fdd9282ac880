import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { asList, crmRequest, pathId, query } from './crm';

/** The calls library and the call page, over the service's call routes. */

export const DEFAULT_HISTORY_PAGE = 20;
export const FOLLOW_UP_DUE_MS = 259_200_000;

export interface HistoryQuery {
  limit?: number;
  q?: string | null;
  before?: string | null;
  contactId?: string | null;
}

export async function loadCallHistoryPage({ limit = DEFAULT_HISTORY_PAGE, q, before, contactId }: HistoryQuery = {}) {
  const search = q?.trim() || null;
  const response = await crmRequest(
    'GET',
    `/v1/calls/history?${query([['limit', limit], ['q', search], ['before', before], ['contact_id', contactId]])}`
  );
  const fields = isRecord(response) ? response : {};
  return {
    items: asList(fields.items),
    nextCursor: typeof fields.next_cursor === 'string' ? fields.next_cursor : null
  };
}

export const loadCallDetail = (callId: string) => crmRequest('GET', `/v1/calls/${pathId(callId)}`);
export const loadCallRelationships = (callId: string) => crmRequest('GET', `/v1/calls/${pathId(callId)}/relationships`);
export const loadCallNotes = (callId: string) => crmRequest('GET', `/v1/calls/${pathId(callId)}/notes`);

export function renameCall(callId: string, title: string): Promise<unknown> {
  return crmRequest('PATCH', `/v1/calls/${pathId(callId)}`, { title: title.trim() || null });
}

export function saveCallNotes(
  callId: string,
  { markdown, incorporatedLiveNoteBatchIds }: { markdown: string; incorporatedLiveNoteBatchIds: string[] }
): Promise<unknown> {
  const ids = [...new Set(incorporatedLiveNoteBatchIds.map((id) => id.trim()).filter((id) => id !== ''))];
  return crmRequest('PUT', `/v1/calls/${pathId(callId)}/notes`, { markdown, incorporated_live_note_batch_ids: ids });
}

export interface RelinkParticipant {
  id?: string | null;
  display_name?: string | null;
  email?: string | null;
}

export async function relinkCallParticipant(callId: string, participant: RelinkParticipant, contactId: string): Promise<unknown[]> {
  const contact = contactId.trim();
  const id = (participant.id ?? '').trim();
  const name = (participant.display_name ?? '').trim() || null;
  const email = (participant.email ?? '').trim().toLowerCase() || null;
  if (!contact) throw new Error('A contact is required to link this participant.');
  if (!id) throw new Error('A participant id is required for relinking.');
  if (!name && !email) throw new Error('A participant name or email is required for relinking.');
  const response = await crmRequest('POST', `/v1/calls/${pathId(callId)}/participants`, {
    participants: [{ id, display_name: name, email, source: 'manual', contact_id: contact }]
  });
  return asList(isRecord(response) ? response.participants : undefined);
}

export async function loadCallSegments(callId: string): Promise<unknown[]> {
  return asList(await crmRequest('GET', `/v1/crm/calls/${pathId(callId)}/segments`));
}

export async function loadCallReviewUpdates(callId: string): Promise<unknown[]> {
  return asList(await crmRequest('GET', `/v1/review/updates?${query([['call_id', callId], ['status', 'all'], ['limit', 50]])}`));
}

export async function loadCallActions(callId: string): Promise<unknown[]> {
  return asList(await crmRequest('GET', `/v1/crm/actions?${query([['call_id', callId], ['status', 'all']])}`));
}

export function createCallFollowUpAction(callId: string, title: string, contactId: string | null, now: number = Date.now()) {
  return crmRequest('POST', '/v1/crm/actions', {
    call_id: callId,
    contact_id: contactId ?? null,
    company_id: null,
    deal_id: null,
    assigned_to_user_id: null,
    action_type: 'follow_up',
    due_at: new Date(now + FOLLOW_UP_DUE_MS).toISOString(),
    title: title.trim(),
    note: null,
    tags: [],
    priority: 'normal',
    source: 'call'
  });
}

export function setCallActionCompleted(actionId: string, completed: boolean): Promise<unknown> {
  return crmRequest('PATCH', `/v1/crm/actions/${pathId(actionId)}`, { completed });
}

export const loadPromises = () => crmRequest('GET', '/v1/promises');
export const markPromiseKept = (promiseId: string) => crmRequest('POST', `/v1/promises/${pathId(promiseId)}/kept`, { note: null });
export const loadHeatInsights = () => crmRequest('GET', '/v1/insights/heat');

export const retryCallExtraction = (callId: string) => invoke('live_call_retry_extraction', { callId });
export const openContactInCrm = (contactId: string) => invoke('crm_open_contact', { contactId });
export const openReviewQueue = (sourceFilter: string | null = null) => invoke('crm_open_review_queue', { sourceFilter });
