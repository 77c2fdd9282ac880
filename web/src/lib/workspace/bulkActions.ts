/**
 * The contact list's bulk actions: which contacts may take part, the selection limit, and personalised e-mail
 * drafts batched to the service's limits. Sizes are UTF-8 bytes, as the service counts them.
 */

export const SELECTION_LIMIT = 100;
export const DRAFTS_PER_REQUEST = 50;
export const BYTES_PER_REQUEST = 1_000_000;
export const BODY_BYTE_LIMIT = 50_000;

const encoder = new TextEncoder();
export const utf8Bytes = (text: string) => encoder.encode(text).length;

const NATIVE_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

/** A contact created in Voro's own records (a UUID), not one mirrored from another CRM. */
export const isNativeContactId = (id: string) => NATIVE_ID.test(id.trim());

export function toggleContactSelection(selected: string[], id: string, limit = SELECTION_LIMIT): { selectedIds: string[]; limitReached: boolean } {
  const unique = [...new Set(selected)];
  if (unique.includes(id)) return { selectedIds: unique.filter((entry) => entry !== id), limitReached: false };
  if (unique.length >= limit) return { selectedIds: unique, limitReached: true };
  return { selectedIds: [...unique, id], limitReached: false };
}

export function keepUnfinished(ids: string[], results: { id: string; status: string }[], status = 'updated'): string[] {
  const finished = new Set(results.filter((result) => result.status === status).map((result) => result.id));
  return ids.filter((id) => !finished.has(id));
}

export interface ListedContact {
  id: string;
  first_name?: string | null;
  last_name?: string | null;
  email?: string | null;
}

export function contactDisplayName(contact: Pick<ListedContact, 'first_name' | 'last_name'>): string {
  return `${contact.first_name ?? ''} ${contact.last_name ?? ''}`.trim() || 'Contact';
}

export function contactListLabel(contacts: Pick<ListedContact, 'first_name' | 'last_name'>[], max = 3): string {
  const names = contacts.map(contactDisplayName);
  if (names.length <= 1) return names[0] ?? '';
  if (names.length <= max) {
    return names.length === 2 ? `${names[0]} and ${names[1]}` : `${names.slice(0, -1).join(', ')}, and ${names.at(-1)}`;
  }
  const shown = names.slice(0, Math.max(1, max - 1));
  const others = names.length - shown.length;
  return `${shown.join(', ')}, and ${others} ${others === 1 ? 'other' : 'others'}`;
}

export function hasUsableEmail(contact: Pick<ListedContact, 'email'>): boolean {
  const address = (contact.email ?? '').trim();
  return address.length >= 5 && address.includes('@') && address.includes('.');
}

export function splitByEmail<C extends ListedContact>(contacts: C[]): { eligible: C[]; missingEmail: C[] } {
  return { eligible: contacts.filter(hasUsableEmail), missingEmail: contacts.filter((contact) => !hasUsableEmail(contact)) };
}

export function personalize(template: string, contact: Pick<ListedContact, 'first_name'>): string {
  const firstName = (contact.first_name ?? '').trim();
  return template.replace(/\{\{\s*first_name\s*\}\}/gi, () => firstName);
}

export interface DraftMessage {
  contact_id: string;
  subject: string;
  body: string;
}

export function buildDraftMessages(contacts: ListedContact[], subject: string, body: string): DraftMessage[] {
  return contacts.map((contact) => ({ contact_id: contact.id, subject: subject.trim(), body: personalize(body, contact) }));
}

export const bodyWithinLimit = (body: string) => utf8Bytes(body) <= BODY_BYTE_LIMIT;

export function batchDrafts<M extends { body: string }>(messages: M[], maxCount = DRAFTS_PER_REQUEST, maxBytes = BYTES_PER_REQUEST): M[][] {
  if (maxCount < 1 || maxBytes < 1) return [];
  const batches: M[][] = [];
  let current: M[] = [];
  let bytes = 0;
  for (const message of messages) {
    const size = utf8Bytes(message.body);
    if (current.length > 0 && (current.length >= maxCount || bytes + size > maxBytes)) {
      batches.push(current);
      current = [];
      bytes = 0;
    }
    current.push(message);
    bytes += size;
  }
  if (current.length > 0) batches.push(current);
  return batches;
}
