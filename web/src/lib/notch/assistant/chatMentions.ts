import { isRecord } from '$lib/bridge/events';

/** The chat input's @mentions: when the dropdown opens, what it offers, and what choosing an item writes. */

export interface MentionSource {
  kind: 'team' | 'contact';
  name: string;
  email: string;
  company: string;
  title: string;
}

export interface MentionItem {
  kind: 'team' | 'contact';
  label: string;
  sublabel: string;
  email: string;
}

export const MAX_MENTION_ITEMS = 8;

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** Team members from `team_list_members` ({members}); unreadable entries are left out. */
export function readTeamSources(answer: unknown): MentionSource[] {
  const members = isRecord(answer) && Array.isArray(answer.members) ? answer.members : [];
  return members.flatMap((member) =>
    isRecord(member) && text(member.name) !== ''
      ? [{ kind: 'team' as const, name: text(member.name), email: text(member.email), company: '', title: '' }]
      : []
  );
}

/** Contacts from `crm_fetch_contacts`; only those with a name can be mentioned. */
export function readContactSources(answer: unknown): MentionSource[] {
  const contacts = Array.isArray(answer) ? answer : [];
  return contacts.flatMap((contact) => {
    if (!isRecord(contact)) return [];
    const name = [text(contact.first_name), text(contact.last_name)].filter(Boolean).join(' ');
    if (name === '') return [];
    return [
      {
        kind: 'contact' as const,
        name,
        email: text(contact.email),
        company: text(contact.company_name) || text(contact.company),
        title: text(contact.title)
      }
    ];
  });
}

export interface MentionQuery {
  /** Index of the "@" in the text. */
  start: number;
  query: string;
}

/** The open mention at the caret: an "@" at the start or after a blank, with no blank or comma after it. */
export function mentionQueryAt(textBeforeCaret: string): MentionQuery | null {
  const start = textBeforeCaret.lastIndexOf('@');
  if (start < 0) return null;
  if (start > 0 && !/\s/.test(textBeforeCaret[start - 1])) return null;
  const query = textBeforeCaret.slice(start + 1);
  return /[\s,]/.test(query) ? null : { start, query };
}

/** Team members first, then contacts, at most eight. */
export function mentionItems(query: string, team: MentionSource[], contacts: MentionSource[]): MentionItem[] {
  const q = query.toLowerCase();
  const items: MentionItem[] = [];
  for (const member of team) {
    if (`${member.name} ${member.email}`.toLowerCase().includes(q)) {
      items.push({ kind: 'team', label: member.name, sublabel: member.email, email: member.email });
    }
  }
  for (const contact of contacts) {
    if (`${contact.name} ${contact.company} ${contact.title} ${contact.email}`.toLowerCase().includes(q)) {
      items.push({ kind: 'contact', label: contact.name, sublabel: contact.email || contact.company || contact.title, email: contact.email });
    }
  }
  return items.slice(0, MAX_MENTION_ITEMS);
}

/** Replaces the "@query" before the caret by the item; answers the new text and the caret after it. */
export function insertMention(value: string, caret: number, start: number, item: MentionItem): { value: string; caret: number } {
  const inserted = item.email !== '' ? `@${item.label} ${item.email} ` : `@${item.label} `;
  return { value: value.slice(0, start) + inserted + value.slice(caret), caret: start + inserted.length };
}
