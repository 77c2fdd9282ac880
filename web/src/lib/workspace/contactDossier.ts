import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { initialOf } from '$lib/display/initials';
import { asList, crmRequest, pathId } from './crm';

/**
 * The contact dossier's records and rules: the seed shown while the full dossier loads, the stage vocabulary, the
 * relationship-context blocks and the texts of journal rows.
 */

export type DossierStage = 'prospect' | 'qualified' | 'demo' | 'proposal' | 'closed';
export const DOSSIER_STAGES: DossierStage[] = ['prospect', 'qualified', 'demo', 'proposal', 'closed'];
export const STAGE_LABELS: Record<DossierStage, string> = {
  prospect: 'Prospect',
  qualified: 'Qualified',
  demo: 'Demo',
  proposal: 'Proposal',
  closed: 'Closed'
};

const CONTACT_STAGE_GROUPS: [DossierStage, string[]][] = [
  ['prospect', ['prospect', 'contacted', 'prospecting']],
  ['qualified', ['qualified', 'discovery']],
  ['demo', ['demo', 'meeting_set', 'demo_done']],
  ['proposal', ['proposal', 'proposal_sent', 'negotiation', 'negotiating']],
  ['closed', ['closed', 'closed_won', 'closed_lost', 'nurture']]
];

export function dossierStageOf(contactStage: string | null | undefined): DossierStage {
  const stage = (contactStage ?? '').trim().toLowerCase();
  return CONTACT_STAGE_GROUPS.find(([, names]) => names.includes(stage))?.[0] ?? 'prospect';
}

/** The contact stage written when the dossier's stage changes. */
export const CONTACT_STAGE_FOR: Record<DossierStage, string> = {
  prospect: 'prospect',
  qualified: 'qualified',
  demo: 'meeting_set',
  proposal: 'proposal_sent',
  closed: 'closed_won'
};

const STAGE_COLORS: Record<string, string> = {
  prospect: '#ab7dff',
  qualified: '#59d18c',
  demo: '#5c9eff',
  proposal: '#ffa82e',
  closed: '#59d18c'
};
export const stageColor = (stage: string) => STAGE_COLORS[stage] ?? '#ffa82e';

export interface ContextItem {
  id: string;
  text: string;
  source_label: string | null;
}

export interface DossierBrief {
  contact_id: string;
  name: string;
  title: string | null;
  company_name: string | null;
  deal_stage: string;
  deal_stage_label: string;
  summary: string;
}

export interface JournalChip {
  category: string;
  label: string;
  text: string;
}

export interface JournalEntry {
  kind: string;
  id: string;
  at: string | null;
  title: string | null;
  summary: string | null;
  duration_seconds: number | null;
  direction: string | null;
  status: string | null;
  chips: JournalChip[];
  insights: JournalChip[];
}

export interface ContactDossier {
  brief: DossierBrief;
  live_state: Record<string, ContextItem[]>;
  journal: JournalEntry[];
}

export const CONTEXT_BLOCKS = [
  { key: 'goals', kind: 'goal', title: 'Goals', mark: '◇' },
  { key: 'pains', kind: 'pain', title: 'Pains', mark: '△' },
  { key: 'stakeholders', kind: 'stakeholder', title: 'People', mark: '◎' },
  { key: 'objections', kind: 'objection', title: 'Objections', mark: '◈', accented: true },
  { key: 'questions', kind: 'question', title: 'Open questions', mark: '?' },
  { key: 'decisions', kind: 'decision', title: 'Decisions', mark: '◆' },
  { key: 'commitments', kind: 'commitment', title: 'Commitments', mark: '◷' },
  { key: 'next_steps', kind: 'next_step', title: 'Next steps', mark: '→' },
  { key: 'risks', kind: 'risk', title: 'Risks', mark: '!' },
  { key: 'preferences', kind: 'preference', title: 'Preferences', mark: '◌' },
  { key: 'rapport', kind: 'rapport', title: 'Rapport', mark: '○' }
] as const;

export const ADD_ITEM_KINDS: { value: string; label: string }[] = [
  { value: 'goal', label: 'Goal' },
  { value: 'pain', label: 'Pain' },
  { value: 'objection', label: 'Objection' },
  { value: 'question', label: 'Open question' },
  { value: 'decision', label: 'Decision' },
  { value: 'commitment', label: 'Commitment' },
  { value: 'next_step', label: 'Next step' },
  { value: 'risk', label: 'Risk' },
  { value: 'preference', label: 'Preference' },
  { value: 'rapport', label: 'Rapport' },
  { value: 'stakeholder', label: 'Person' }
];
export const DEFAULT_ADD_KIND = 'objection';

export interface ListedContactRecord {
  id: string;
  first_name?: string | null;
  last_name?: string | null;
  title?: string | null;
  company_name?: string | null;
  stage?: string | null;
}

const trimmedOrNull = (value: unknown) => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);

/** A dossier to show at once from a listed contact, while the full one loads. */
export function seedDossier(contact: ListedContactRecord): ContactDossier {
  const name = `${contact.first_name ?? ''} ${contact.last_name ?? ''}`.trim() || 'Contact';
  const title = trimmedOrNull(contact.title);
  const company = trimmedOrNull(contact.company_name);
  const stage = dossierStageOf(contact.stage);
  const summary =
    title && company
      ? `${name} is ${title} at ${company}.`
      : company
        ? `${name} works at ${company}.`
        : title
          ? `${name} is ${title}.`
          : `${name} is in your pipeline.`;
  return {
    brief: { contact_id: contact.id, name, title, company_name: company, deal_stage: stage, deal_stage_label: STAGE_LABELS[stage], summary },
    live_state: {},
    journal: []
  };
}

/** A contact id that can be asked about: not empty and not a synthetic placeholder ("primary:…"). */
export const isLoadableContactId = (id: string | null | undefined) => Boolean(id) && !id!.includes(':');

export function avatarInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  return words.length > 1 ? initialOf(words[0]) + initialOf(words.at(-1)!) : initialOf(words[0]);
}

export function platformText(platform: string | null | undefined): string | null {
  const text = (platform ?? '').trim();
  if (text === '') return null;
  if (text.toLowerCase() === 'meet') return 'Google Meet';
  return text[0].toUpperCase() + text.slice(1);
}

export function durationText(seconds: number | null | undefined): string | null {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds <= 0) return null;
  if (seconds < 60) return `${Math.round(seconds)}s`;
  if (seconds < 3600) {
    const minutes = Math.round(seconds / 60);
    return minutes === 1 ? '1 min' : `${minutes} min`;
  }
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.round((seconds % 3600) / 60);
  return `${hours} hr${minutes > 0 ? ` ${minutes} min` : ''}`;
}

export function kindLabel(entry: Pick<JournalEntry, 'kind' | 'direction' | 'status'>): string {
  switch (entry.kind) {
    case 'email':
      return entry.direction === 'inbound' ? 'Email received' : 'Email sent';
    case 'meeting':
      return entry.status === 'cancelled' ? 'Meeting cancelled' : 'Meeting';
    case 'note':
      return 'Note';
    default:
      return 'Call';
  }
}

const KIND_COLORS: Record<string, string> = { meeting: '#59d18c', note: '#ab7dff' };
export const kindColor = (kind: string) => KIND_COLORS[kind] ?? '#5c9eff';

function kindText(entry: Pick<JournalEntry, 'kind' | 'direction' | 'status'>): string {
  switch (entry.kind) {
    case 'email':
      return entry.direction === 'inbound' ? 'Email received' : 'Email sent';
    case 'meeting':
      return entry.status === 'cancelled' ? 'Meeting cancelled' : 'Meeting scheduled';
    case 'note':
      return 'Note added';
    default:
      return 'Call logged';
  }
}

const PREVIEW_LIMIT = 72;

export function clipPreview(text: string, limit = PREVIEW_LIMIT): string {
  const collapsed = text.replace(/\s+/g, ' ').trim();
  if (collapsed.length <= limit) return collapsed;
  let cut = collapsed.slice(0, limit - 1);
  const space = cut.lastIndexOf(' ');
  if (space > (limit - 1) / 2) cut = cut.slice(0, space);
  return `${cut.trimEnd()}…`;
}

export function previewLine(entry: JournalEntry): string {
  const chips = entry.chips.map((chip) => chip.text).filter((text) => text && text.trim() !== '');
  if (chips.length > 0) return clipPreview(chips.slice(0, 2).join(', '));
  const summary = (entry.summary ?? '').trim();
  if (summary !== '') {
    const sentence = /^.*?[.!?](?= |$)/s.exec(summary)?.[0] ?? summary.split('\n')[0];
    return clipPreview(sentence);
  }
  return kindText(entry);
}

// ---- call detail of a journal row -------------------------------------------------------------------------------

const INSIGHT_LABELS: Record<string, string> = {
  objection: 'Objection',
  commitment: 'Commitment',
  next_step: 'Next step',
  rapport: 'Rapport',
  decision: 'Decision',
  question: 'Question',
  pain: 'Pain',
  goal: 'Goal',
  risk: 'Risk'
};

export interface LinkedPerson {
  id: string;
  name: string;
  email: string | null;
  contactId: string | null;
}

export interface CallDetail {
  title: string | null;
  platform: string | null;
  people: LinkedPerson[];
  insights: JournalChip[];
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** Reads GET /v1/calls/{id}/relationships into the row's detail; the call's own contact comes first when unlisted. */
export function readCallDetail(value: unknown, dossierContactId: string, dossierName: string): CallDetail {
  const record = isRecord(value) ? value : {};
  const call = isRecord(record.call) ? record.call : {};
  const participants = asList(record.participants).filter(isRecord);
  const people: LinkedPerson[] = participants
    .filter((participant) => participant.is_rep !== true)
    .map((participant) => ({
      id: text(participant.id),
      name: text(participant.display_name).trim() || text(participant.email).trim() || 'Unknown attendee',
      email: text(participant.email) || null,
      contactId: text(participant.contact_id) || null
    }));
  const callContactId = text(call.contact_id);
  if (callContactId && !people.some((person) => person.contactId === callContactId)) {
    const primary = isRecord(call.primary_contact) ? call.primary_contact : null;
    const primaryName = primary ? `${text(primary.first_name)} ${text(primary.last_name)}`.trim() : '';
    const name = primary ? primaryName || 'Primary contact' : callContactId === dossierContactId ? dossierName : 'Primary contact';
    people.unshift({ id: `primary:${callContactId}`, name, email: primary ? text(primary.email) || null : null, contactId: callContactId });
  }
  const insights = asList(record.insights)
    .filter(isRecord)
    .map((insight) => ({ category: text(insight.category).trim().toLowerCase(), text: text(insight.text) }))
    .filter((insight) => insight.category !== '' && insight.text.trim() !== '')
    .map((insight) => ({ ...insight, label: INSIGHT_LABELS[insight.category] ?? insight.category.replaceAll('_', ' ') }));
  return { title: text(call.title) || null, platform: platformText(text(call.platform)), people, insights };
}

export interface TranscriptSegment {
  id: string;
  speaker: string;
  speaker_index?: number | null;
  text: string;
  started_at_ms: number;
  is_final: boolean;
}

export function readTranscript(value: unknown): TranscriptSegment[] {
  const record = isRecord(value) ? value : {};
  return asList(record.transcript)
    .filter(isRecord)
    .map((segment, index) => ({
      id: text(segment.id) || `segment-${index}`,
      speaker: text(segment.speaker),
      speaker_index: typeof segment.speaker_index === 'number' ? segment.speaker_index : null,
      text: text(segment.text),
      started_at_ms: typeof segment.started_at_ms === 'number' ? segment.started_at_ms : 0,
      is_final: segment.is_final !== false
    }));
}

// ---- service operations ----------------------------------------------------------------------------------------

export const loadContactDossier = (contactId: string) => invoke<ContactDossier>('memory_contact_dossier', { contactId });
export const loadContactRecord = (contactId: string) => crmRequest<Record<string, unknown>>('GET', `/v1/crm/contacts/${pathId(contactId)}`);
export const patchContact = (contactId: string, body: Record<string, unknown>) =>
  crmRequest<Record<string, unknown>>('PATCH', `/v1/crm/contacts/${pathId(contactId)}`, body);
export const deleteContact = (contactId: string) => crmRequest('DELETE', `/v1/crm/contacts/${pathId(contactId)}`);
export const addContextItem = (contactId: string, kind: string, itemText: string) =>
  crmRequest('POST', `/v1/crm/contacts/${pathId(contactId)}/state`, { kind, text: itemText });
export const editContextItem = (itemId: string, itemText: string) =>
  crmRequest('PATCH', `/v1/crm/contact-state/${pathId(itemId)}`, { text: itemText });
export const resolveContextItem = (itemId: string) =>
  crmRequest('PATCH', `/v1/crm/contact-state/${pathId(itemId)}`, { status: 'resolved' });
export const loadCallTranscript = (callId: string) => invoke('live_call_detail', { callId });

/** An error as one line: its text, its message, or its string form. */
export function actionErrorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (isRecord(error) && typeof error.message === 'string') return error.message;
  return String(error);
}
