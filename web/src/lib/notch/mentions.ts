import { isRecord } from '$lib/bridge/events';
import { asList, crmRequest, pathId } from '$lib/workspace/crm';

/** Mentions of the user in record notes, as the mention card offers them. */

export interface Mention {
  note_id: string;
  author: { name: string };
  subject_label: string;
  subject_type: string;
  subject_id: string;
  body: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function readMention(value: unknown): Mention | null {
  if (!isRecord(value) || typeof value.note_id !== 'string' || value.note_id === '') return null;
  return {
    note_id: value.note_id,
    author: { name: text(isRecord(value.author) ? value.author.name : undefined) },
    subject_label: text(value.subject_label),
    subject_type: text(value.subject_type),
    subject_id: text(value.subject_id),
    body: text(value.body)
  };
}

/** The unseen mentions; entries without a note id cannot be marked seen and are left out. */
export async function listMentions(): Promise<Mention[]> {
  const answer = await crmRequest('GET', '/v1/records/mentions');
  return asList(isRecord(answer) ? answer.mentions : undefined).flatMap((entry) => readMention(entry) ?? []);
}

export async function markMentionSeen(noteId: string): Promise<void> {
  await crmRequest('POST', `/v1/records/notes/${pathId(noteId)}/seen`, null);
}
