import { shortDate, dateTimeInputValue } from './dates';

/** What the Voro service proposes to change in the user's records, and how the review screens sort and show it. */

export interface ReviewItem {
  id?: string;
  kind: string;
  source: string;
  status: string;
  linked: boolean;
  company_name?: string | null;
  contact_name?: string | null;
  call_id?: string | null;
  summary?: string | null;
  payload?: Record<string, unknown> | null;
}

const KINDS: Record<string, { label: string; description: string }> = {
  task: { label: 'Task', description: 'Creates a follow-up task in Voro.' },
  deal_stage: { label: 'Deal stage', description: 'Moves the matched opportunity to a new pipeline stage.' },
  new_deal: { label: 'New deal', description: 'Creates a new opportunity in Records.' },
  contact_field: { label: 'Contact', description: 'Changes one field on the matched contact.' },
  note: { label: 'Note', description: 'Adds a note to the customer timeline.' },
  email_draft: { label: 'Email', description: 'Creates an outbound draft for you to review and send.' },
  create_contact: { label: 'New contact', description: 'Creates a new contact and links the supporting activity.' },
  link_email: { label: 'Link email', description: 'Links this email thread to the matched contact.' },
  drive_link: { label: 'Drive doc', description: 'Links a Drive document to this record.' },
  memory_fact: { label: 'Memory', description: 'Saves a relationship fact to the customer profile.' },
  hubspot_update: { label: 'HubSpot', description: 'Writes the approved change to HubSpot.' }
};

const SOURCES: Record<string, string> = {
  call_extraction: 'Call',
  playbook: 'Playbook',
  email_sync: 'Email',
  revival: 'Revival',
  manual: 'Manual',
  signal_job: 'Signal',
  prospecting: 'Prospecting',
  activity: 'Activity',
  precall_enrichment: 'Enrichment',
  hubspot: 'HubSpot',
  calendar_sync: 'Calendar'
};

const own = <T>(table: Record<string, T>, key: string): T | undefined => (Object.hasOwn(table, key) ? table[key] : undefined);

/** The kind's label; an unknown kind has none (callers show the kind as it is). */
export function proposalKindLabel(kind: string): string | null {
  return own(KINDS, kind)?.label ?? null;
}

export function proposalKindDescription(kind: string): string {
  return own(KINDS, kind)?.description ?? 'Updates the matched CRM record after you approve it.';
}

export function proposalSourceLabel(source: string): string | null {
  return own(SOURCES, source) ?? null;
}

export const REVIEW_TABS = ['all', 'calls', 'email', 'revival', 'unlinked', 'history'] as const;
export type ReviewTab = (typeof REVIEW_TABS)[number];

export function inReviewTab(item: ReviewItem, tab: ReviewTab): boolean {
  switch (tab) {
    case 'all':
      return true;
    case 'calls':
      return item.source === 'call_extraction' || item.source === 'playbook';
    case 'email':
      return item.source === 'email_sync' || item.kind === 'email_draft';
    case 'revival':
      return item.source === 'revival';
    case 'unlinked':
      return item.linked === false;
    case 'history':
      return false;
  }
}

export function filterReviewItems<T extends ReviewItem>(items: T[], tab: ReviewTab): T[] {
  return items.filter((item) => inReviewTab(item, tab));
}

/** `unlinkedExtra` counts unlinked things that are not proposals (calls without a contact, for example). */
export function reviewCounts(items: ReviewItem[], unlinkedExtra: number) {
  return {
    all: items.length + unlinkedExtra,
    calls: filterReviewItems(items, 'calls').length,
    email: filterReviewItems(items, 'email').length,
    revival: filterReviewItems(items, 'revival').length,
    unlinked: unlinkedExtra + items.filter((item) => item.linked === false).length
  };
}

export interface ReviewGroup<T extends ReviewItem = ReviewItem> {
  id: string;
  company: string;
  contact: string | null;
  items: T[];
}

const NEEDS_LINKING = 'Needs linking';
const NO_ACCOUNT = 'No account';

export function groupReviewItems<T extends ReviewItem>(items: T[], tab: ReviewTab): ReviewGroup<T>[] {
  const groups = new Map<string, ReviewGroup<T>>();
  for (const item of filterReviewItems(items, tab)) {
    const company = item.company_name || (item.linked ? NO_ACCOUNT : NEEDS_LINKING);
    const contact = item.contact_name || null;
    const id = `${company}::${contact ?? ''}`;
    let group = groups.get(id);
    if (!group) {
      group = { id, company, contact, items: [] };
      groups.set(id, group);
    }
    group.items.push(item);
  }
  const rank = (company: string) => (company === NEEDS_LINKING ? 0 : company === NO_ACCOUNT ? 1 : 2);
  return [...groups.values()].sort((a, b) => rank(a.company) - rank(b.company) || a.company.localeCompare(b.company));
}

const isOpenStatus = (status: string) => status === 'proposed' || status === 'failed';

export function openProposals(items: ReviewItem[]): ReviewItem[] {
  return items.filter((item) => item.kind !== 'email_draft' && isOpenStatus(item.status));
}

export function suggestedContactsFromEmail(items: ReviewItem[]): ReviewItem[] {
  return items.filter((item) => isOpenStatus(item.status) && item.source === 'email_sync' && item.kind === 'create_contact');
}

function payloadText(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

export function emailDraftContent(item: ReviewItem): { subject: string; body: string } | null {
  if (item.kind !== 'email_draft') return null;
  const payload = item.payload ?? {};
  return { subject: payloadText(payload.subject), body: payloadText(payload.body) };
}

/** Keeps texts of at most `limit` characters; longer ones end in "…" within the limit. */
export function shorten(text: string, limit: number): string {
  if (text.length <= limit) return text;
  return `${text.slice(0, limit - 1).trimEnd()}…`;
}

export interface EvidenceRow {
  label: string;
  value: string;
}

const firstText = (payload: Record<string, unknown>, keys: string[]) =>
  keys.map((key) => payloadText(payload[key])).find((text) => text !== '') ?? '';

export function evidenceRows(item: ReviewItem): EvidenceRow[] {
  const payload = item.payload ?? {};
  const rows: EvidenceRow[] = [];
  const add = (label: string, value: string) => {
    if (value !== '') rows.push({ label, value });
  };
  add('Evidence', shorten(firstText(payload, ['source_snippet', 'snippet', 'evidence', 'description']), 180));
  add('Field', payloadText(payload.field).replaceAll('_', ' '));
  const from = firstText(payload, ['from_value', 'from_stage']);
  const to = firstText(payload, ['value', 'stage']);
  add('Change', from && to ? `${from} → ${to}` : from || to);
  add('Subject', shorten(payloadText(payload.subject), 120));
  add('Source detail', shorten(payloadText(payload.source_label), 120));
  const meeting = payload.calendar_context;
  if (meeting && typeof meeting === 'object' && !Array.isArray(meeting)) {
    const context = meeting as Record<string, unknown>;
    const parts = [payloadText(context.title), shortDate(payloadText(context.starts_at) || null, '')].filter((part) => part !== '');
    add('Meeting', shorten(parts.join(' · '), 120));
  }
  if (rows.length > 0) return rows.slice(0, 4);
  if (item.call_id) return [{ label: 'Evidence', value: 'Derived from the linked call and its saved transcript.' }];
  const source = (proposalSourceLabel(item.source) ?? 'activity').toLowerCase();
  return [{ label: 'Evidence', value: `Derived from the linked ${source}.` }];
}

export type FieldInput = 'text' | 'textarea' | 'datetime-local' | 'select' | 'number' | 'email';

export interface EditableField {
  key: string;
  label: string;
  input: FieldInput;
  value: string;
  options?: { value: string; label: string }[];
  needed?: boolean;
}

const PRIORITIES = ['low', 'normal', 'high', 'urgent'];

export function editableFields(item: ReviewItem): EditableField[] {
  const payload = item.payload ?? {};
  const text = (key: string) => payloadText(payload[key]);
  const field = (key: string, label: string, input: FieldInput, value = text(key)): EditableField => ({ key, label, input, value });
  switch (item.kind) {
    case 'task':
      return [
        field('title', 'Task', 'text', text('title') || (item.summary ?? '')),
        field('due_at', 'Due', 'datetime-local', text('due_at') ? dateTimeInputValue(text('due_at')) : ''),
        {
          ...field('priority', 'Priority', 'select', text('priority') || 'normal'),
          options: PRIORITIES.map((value) => ({ value, label: value.charAt(0).toUpperCase() + value.slice(1) }))
        },
        field('description', 'Note', 'textarea')
      ];
    case 'deal_stage':
      return [field('stage', 'Stage', 'text')];
    case 'new_deal':
      return [field('name', 'Opportunity', 'text'), field('stage', 'Stage', 'text'), field('value_cents', 'Value (cents)', 'number')];
    case 'contact_field':
      return [field('value', 'New value', 'text')];
    case 'note':
      return [field('note', 'Note', 'textarea')];
    case 'email_draft':
      return [field('subject', 'Subject', 'text'), field('body', 'Draft', 'textarea')];
    case 'create_contact': {
      const proposed = (payload.proposed_contact ?? {}) as Record<string, unknown>;
      const missing = Array.isArray(payload.missing_fields) ? payload.missing_fields : [];
      const contactField = (name: string, label: string, input: FieldInput = 'text'): EditableField => {
        const value = payloadText(proposed[name]);
        return { key: `proposed_contact.${name}`, label, input, value, needed: value === '' && missing.includes(name) };
      };
      return [
        contactField('first_name', 'First name'),
        contactField('last_name', 'Last name'),
        contactField('email', 'Email', 'email'),
        contactField('company_name', 'Company'),
        contactField('title', 'Title')
      ];
    }
    case 'memory_fact':
      return [field('value', 'Relationship fact', 'textarea')];
    default:
      return [];
  }
}
