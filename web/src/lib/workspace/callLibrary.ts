import type { ExtractionPayload } from '$lib/display/callDisplay';

/**
 * Names, labels and the attendee matcher of the call library: which contact a call's attendee most safely is, and
 * what the history rows and the call page say.
 */

export interface LibraryParticipant {
  id: string;
  display_name?: string | null;
  email?: string | null;
  is_rep?: boolean | null;
  contact_id?: string | null;
}

export interface LibraryContact {
  id: string;
  first_name?: string | null;
  last_name?: string | null;
  email?: string | null;
  title?: string | null;
  company_name?: string | null;
}

export interface CallListItem {
  id: string;
  title?: string | null;
  contact_name?: string | null;
  participant_names?: string[] | null;
  participants?: LibraryParticipant[] | null;
  started_at?: string | null;
  unresolved_participant_count?: number | null;
  [field: string]: unknown;
}

const trimmed = (value: string | null | undefined) => (value ?? '').trim();

export const customerAttendees = (participants: LibraryParticipant[]) => participants.filter((participant) => participant.is_rep !== true);

export function attendeeName(participant: LibraryParticipant): string {
  return trimmed(participant.display_name) || trimmed(participant.email) || 'Unknown attendee';
}

export function libraryContactName(contact: LibraryContact): string {
  return `${trimmed(contact.first_name)} ${trimmed(contact.last_name)}`.trim() || trimmed(contact.email) || 'Unnamed contact';
}

export function contactDetailLine(contact: LibraryContact): string {
  return [contact.title, contact.company_name, contact.email].map(trimmed).filter(Boolean).join(' · ');
}

export function participantsLabel(item: CallListItem): string {
  let names = (item.participant_names ?? []).map(trimmed).filter(Boolean);
  if (names.length === 0) {
    names = customerAttendees(item.participants ?? [])
      .map(attendeeName)
      .filter((name) => name !== 'Unknown attendee');
  }
  if (names.length > 0) return names.slice(0, 2).join(', ') + (names.length > 2 ? ` +${names.length - 2}` : '');
  return trimmed(item.contact_name) || 'No linked contact';
}

const PLATFORMS: Record<string, string> = { meet: 'Google Meet', facetime: 'FaceTime', phone: 'Phone' };

export function platformLabel(platform: string | null | undefined): string {
  const text = trimmed(platform);
  if (text === '') return 'Call';
  return PLATFORMS[text.toLowerCase()] ?? text[0].toUpperCase() + text.slice(1);
}

export function needsLinkingText(count: number): string {
  return `· ${count} ${count === 1 ? 'attendee needs' : 'attendees needs'} linking`;
}

/** Lower case, every run of characters other than a–z and 0–9 as one space. */
export const normalizeName = (text: string) =>
  text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();

export interface Suggestion {
  contact: LibraryContact;
  reason: 'email' | 'name';
}

export function suggestContact(participant: LibraryParticipant | null, contacts: LibraryContact[]): Suggestion | null {
  if (!participant || participant.is_rep === true) return null;
  const email = trimmed(participant.email).toLowerCase();
  if (email !== '') {
    const byEmail = contacts.filter((contact) => trimmed(contact.email).toLowerCase() === email);
    if (byEmail.length === 1) return { contact: byEmail[0], reason: 'email' };
  }
  const name = normalizeName(participant.display_name ?? '');
  if (name === '') return null;
  const byName = contacts.filter((contact) => normalizeName(libraryContactName(contact)) === name);
  return byName.length === 1 ? { contact: byName[0], reason: 'name' } : null;
}

export function matcherChoices(query: string, contacts: LibraryContact[], suggestion: LibraryContact | null, limit = 5): LibraryContact[] {
  const words = normalizeName(query).split(' ').filter(Boolean);
  const haystack = (contact: LibraryContact) =>
    normalizeName([libraryContactName(contact), contact.email, contact.title, contact.company_name].map(trimmed).join(' '));
  return contacts
    .filter((contact) => words.every((word) => haystack(contact).includes(word)))
    .sort((a, b) => {
      if (suggestion && a.id === suggestion.id) return -1;
      if (suggestion && b.id === suggestion.id) return 1;
      return libraryContactName(a).localeCompare(libraryContactName(b));
    })
    .slice(0, limit);
}

/** The texts of list items (strings, or objects with a `value`), without empties or case-insensitive repeats. */
export function summaryItems(payload: Record<string, unknown> | null | undefined, keys: string[], limit = 3): string[] {
  const seen = new Set<string>();
  const texts: string[] = [];
  for (const key of keys) {
    const list = payload?.[key];
    if (!Array.isArray(list)) continue;
    for (const item of list) {
      const text = typeof item === 'string' ? item.trim() : item && typeof item === 'object' && 'value' in item ? String((item as { value: unknown }).value ?? '').trim() : '';
      if (text === '' || seen.has(text.toLowerCase())) continue;
      seen.add(text.toLowerCase());
      texts.push(text);
    }
  }
  return texts.slice(0, limit);
}

export interface CallTask {
  id: string;
  title: string;
  completed_at?: string | null;
  due_at?: string | null;
}

export interface CallPageRecord {
  call: {
    id: string;
    title?: string | null;
    started_at?: string | null;
    duration_seconds?: number | null;
    platform?: string | null;
    contact_id?: string | null;
    primary_contact?: LibraryContact | null;
  };
  summary?: { payload?: ExtractionPayload | null } | null;
  participants?: LibraryParticipant[] | null;
}

