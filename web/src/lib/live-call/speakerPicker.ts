import { emit, invoke } from '$lib/bridge/native';
import { isRecord, PageEvents, textOrNull } from '$lib/bridge/events';
import { splitFullName } from '$lib/helpers/email';
import { readParticipant, type CallParticipant } from './viewHelpers';

/** What the speaker identity picker asks of the live call's CRM commands, and how it reads their answers. */

export interface CrmRecord {
  id: string;
  first_name: string | null;
  last_name: string | null;
  email: string | null;
}

export interface PickerTarget {
  callId: string;
  streamGeneration: number;
}

export const MAX_RECORD_HITS = 6;

export function readCrmRecord(value: unknown): CrmRecord {
  const fields = isRecord(value) ? value : {};
  return {
    id: textOrNull(fields.id) ?? '',
    first_name: textOrNull(fields.first_name),
    last_name: textOrNull(fields.last_name),
    email: textOrNull(fields.email)
  };
}

export function recordName(record: CrmRecord): string {
  const full = [record.first_name, record.last_name].map((part) => (part ?? '').trim()).filter((part) => part !== '').join(' ');
  return full || (record.email ?? '').trim() || 'Unnamed contact';
}

export function pickerParticipantName(person: CallParticipant): string {
  return (person.display_name ?? '').trim() || (person.email ?? '').trim() || 'Unnamed participant';
}

/** Records not yet linked to anyone on the call whose name or address holds the search text (first six). */
export function searchRecords(records: readonly CrmRecord[], participants: readonly CallParticipant[], search: string): CrmRecord[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return [];
  const linked = new Set(participants.filter((person) => !person.is_rep).map((person) => person.contact_id));
  return records
    .filter((record) => record.id.trim() !== '' && !linked.has(record.id))
    .filter((record) => recordName(record).toLowerCase().includes(needle) || (record.email ?? '').toLowerCase().includes(needle))
    .slice(0, MAX_RECORD_HITS);
}

export async function fetchRecords(target: PickerTarget): Promise<CrmRecord[]> {
  const answer = await invoke('meeting_crm_fetch_contacts', { ...target });
  if (!Array.isArray(answer)) throw new Error('Contact records could not be loaded.');
  return answer.map(readCrmRecord);
}

function participantsOf(answer: unknown): CallParticipant[] {
  if (!isRecord(answer) || !Array.isArray(answer.participants)) throw new Error('Call participants could not be refreshed.');
  return answer.participants.map(readParticipant).filter((person): person is CallParticipant => person !== null);
}

export async function assignSpeaker(target: PickerTarget, speakerIndex: number, participantId: string | null): Promise<CallParticipant[]> {
  return participantsOf(await invoke('meeting_call_assign_speaker', { ...target, speakerIndex, participantId }));
}

export async function addRecordToCall(target: PickerTarget, record: CrmRecord): Promise<CallParticipant[]> {
  const answer = await invoke('meeting_call_add_participant', {
    ...target,
    displayName: recordName(record),
    email: (record.email ?? '').trim() || null,
    contactId: record.id.trim()
  });
  return participantsOf(answer);
}

export async function createRecord(target: PickerTarget, fullName: string, email: string): Promise<CrmRecord> {
  const { firstName, lastName } = splitFullName(fullName.trim());
  const answer = await invoke('meeting_crm_create_contact', {
    ...target,
    firstName,
    lastName: lastName || null,
    email: email.trim().toLowerCase() || null,
    title: null,
    companyId: null
  });
  const record = readCrmRecord(answer);
  if (record.id.trim() === '') throw new Error('Contact could not be created.');
  return record;
}

/** Tells the other views who is on the call now; a failed emit changes nothing for this one. */
export function announceParticipants(target: PickerTarget, participants: CallParticipant[]): void {
  emit(PageEvents.speakerIdentityUpdated, {
    call_id: target.callId,
    stream_generation: target.streamGeneration,
    participants
  }).catch(() => {});
}
