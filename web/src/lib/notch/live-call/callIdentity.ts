import { isRecord } from '$lib/bridge/events';
import type { CalendarJoinSelection } from '../notchPage.svelte';

/**
 * Who is on a detected call, as pure functions: the calendar event the user chose to join, the names and addresses
 * gathered for identification, the service's identification answer, the match note and the participant list.
 */

const MINUTE_MS = 60_000;
const JOIN_BEFORE_MS = 10 * MINUTE_MS;
const JOIN_AFTER_MS = 30 * MINUTE_MS;

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** A meeting URL compared loosely: no scheme, no "www.", no query or fragment, no trailing "/", lower case. */
export function normaliseJoinUrl(url: string | null): string {
  let value = (url ?? '').trim().toLowerCase();
  value = value.replace(/^https?:\/\//, '').replace(/^www\./, '');
  value = value.split(/[?#]/)[0];
  return value.endsWith('/') ? value.slice(0, -1) : value;
}

/** Whether the chosen calendar event belongs to a call that started now with that meeting URL. */
export function joinSelectionApplies(selection: CalendarJoinSelection, meetingUrl: string | null, nowMs: number): boolean {
  const start = selection.startMs;
  const end = Number.isFinite(selection.endMs) ? selection.endMs : start;
  if (!Number.isFinite(start) || nowMs < start - JOIN_BEFORE_MS || nowMs > end + JOIN_AFTER_MS) return false;
  const chosen = normaliseJoinUrl(selection.meetingUrl);
  const detected = normaliseJoinUrl(meetingUrl);
  return chosen === '' || detected === '' || chosen === detected;
}

export interface Attendee {
  name: string;
  email: string;
}

/** Lower-cased addresses that contain "@". */
export const cleanEmails = (emails: unknown[]): string[] =>
  emails.flatMap((email) => {
    const value = text(email).trim().toLowerCase();
    return value.includes('@') ? [value] : [];
  });

/** The display name first, then the window title, then the detector's names, without repeats or blanks. */
export function candidateNames(displayName: string | null, windowTitle: string, detected: unknown): string[] {
  const names: string[] = [];
  for (const name of [displayName ?? '', windowTitle, ...(Array.isArray(detected) ? detected.map(text) : [])]) {
    const value = name.trim();
    if (value !== '' && !names.includes(value)) names.push(value);
  }
  return names;
}

export interface IdentifiedParticipant {
  name: string;
  email: string;
  contactId: string | null;
  companyName: string;
}

export interface ContactChoice {
  id: string;
  firstName: string;
  lastName: string;
  companyName: string;
}

export interface Identification {
  participants: IdentifiedParticipant[];
  choices: ContactChoice[];
  autoAttach: { contactId: string; identifiedVia: string; confidence: number | null } | null;
  disqualifiedReason: string | null;
  disqualified: boolean;
}

function readChoice(candidate: Record<string, unknown>): ContactChoice | null {
  const id = text(candidate.contact_id);
  if (id === '') return null;
  const words = text(candidate.contact_name).trim().split(/\s+/).filter(Boolean);
  return {
    id,
    firstName: words[0] ?? 'Matched contact',
    lastName: words.slice(1).join(' '),
    companyName: text(candidate.company_name)
  };
}

/** The `identify_call` answer; anything unreadable identifies nobody. */
export function readIdentification(answer: unknown): Identification {
  const fields = isRecord(answer) ? answer : {};
  const participants = (Array.isArray(fields.participants) ? fields.participants : []).flatMap((entry) => {
    if (!isRecord(entry)) return [];
    const emails = Array.isArray(entry.emails) ? entry.emails : [entry.email];
    return [
      {
        name: text(entry.name ?? entry.display_name).trim(),
        email: cleanEmails(emails)[0] ?? '',
        contactId: text(entry.contact_id) || null,
        companyName: text(entry.company_name).trim()
      }
    ];
  });
  const candidates = (Array.isArray(fields.candidates) ? fields.candidates : []).filter(isRecord);
  const live = candidates.filter((candidate) => candidate.lifecycle_status !== 'disqualified' && candidate.lifecycle_status !== 'merged');
  const choices = live.flatMap((candidate) => readChoice(candidate) ?? []);
  const best = isRecord(fields.best) ? fields.best : null;
  const autoAttach =
    best && best.auto_attach === true && text(best.contact_id) !== ''
      ? {
          contactId: text(best.contact_id),
          identifiedVia: text(best.identified_via),
          confidence: typeof best.confidence === 'number' ? best.confidence : null
        }
      : null;
  const disqualified = candidates.find((candidate) => candidate.lifecycle_status === 'disqualified');
  return {
    participants,
    choices,
    autoAttach,
    disqualified: disqualified !== undefined,
    disqualifiedReason: disqualified ? text(disqualified.disqualification_reason).trim() || null : null
  };
}

const spaced = (value: string) => value.replace(/_/g, ' ');

/** "Matched Dana Reyes from calendar attendee". */
export const matchedNote = (name: string, identifiedVia: string) => `Matched ${name || 'contact'} from ${spaced(identifiedVia)}`;
export const ATTACH_FAILED_NOTE = 'Voro found a likely CRM match, but could not attach it. Review the participant before saving.';

/** The note without an automatic match: a disqualified candidate, else possible matches, else nothing. */
export function reviewNote(identification: Identification): string {
  if (identification.disqualified) {
    const reason = identification.disqualifiedReason ? ` · ${spaced(identification.disqualifiedReason)}` : '';
    return `Previously disqualified${reason}. Review before linking.`;
  }
  return identification.choices.length > 0 ? 'Voro found possible CRM matches for this call.' : '';
}

/** "2 new people from Acme — add them from the meeting window.", appended to a note after " · ". */
export function withNewPeople(note: string, participants: IdentifiedParticipant[]): string {
  const unknown = participants.filter((participant) => participant.contactId === null);
  if (unknown.length === 0) return note;
  const first = unknown[0];
  const from = first.companyName || first.email.split('@')[1] || '';
  const line = `${unknown.length} new ${unknown.length === 1 ? 'person' : 'people'}${from ? ` from ${from}` : ''} — add them from the meeting window.`;
  return note ? `${note} · ${line}` : line;
}

export interface ParticipantRow {
  name: string;
  email: string;
  contactId: string | null;
}

/** Calendar attendees, bare addresses and identified people merged by address, first name and contact kept. */
export function mergeParticipants(attendees: Attendee[], emails: string[], identified: IdentifiedParticipant[]): ParticipantRow[] {
  const rows: ParticipantRow[] = [];
  const add = (name: string, email: string, contactId: string | null) => {
    const address = email.trim().toLowerCase();
    if (!address.includes('@')) return;
    const row = rows.find((entry) => entry.email === address);
    if (!row) {
      rows.push({ name: name.trim(), email: address, contactId });
      return;
    }
    if (row.name === '' && name.trim() !== '') row.name = name.trim();
    if (row.contactId === null && contactId !== null) row.contactId = contactId;
  };
  for (const attendee of attendees) add(attendee.name, attendee.email, null);
  for (const email of emails) add('', email, null);
  for (const participant of identified) add(participant.name, participant.email, participant.contactId);
  return rows;
}
