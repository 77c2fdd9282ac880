import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { userErrorText } from '$lib/errors/errorText';
import { productEvent } from '$lib/helpers/session';
import { asList, crmRequest } from '$lib/workspace/crm';
import { loadHeatInsights } from '$lib/workspace/calls';
import { loadContactRecord, seedDossier } from '$lib/workspace/contactDossier';
import type { HeatContact } from '$lib/workspace/homeSurfaces';
import {
  batchDrafts,
  bodyWithinLimit,
  buildDraftMessages,
  isNativeContactId,
  keepUnfinished,
  splitByEmail,
  toggleContactSelection
} from '$lib/workspace/bulkActions';
import type { RecordsSubTab } from '$lib/workspace/frame/navigation.svelte';

/**
 * The Records tab's contacts: the list with its search and stage filter, the create form, the open contact of the
 * deals and contacts sub-tabs (shown in the notch's dossier), the selection of native contacts and the two bulk
 * actions. A bulk e-mail request keeps one request id across its retries, so the service never duplicates a draft
 * it already confirmed.
 */

export const CRM_FAILED = 'Could not update CRM — try again.';
export const SELECTION_REFUSED = 'Select up to 100 contacts at a time.';
export const DEFAULT_SUBJECT = 'Following up';
export const DEFAULT_MESSAGE = 'Hi {{first_name}} — I wanted to follow up on our conversation and share the next step.';
const SURFACE = 'notch';

export const CONTACT_STAGES = ['prospect', 'contacted', 'qualified', 'meeting_set', 'demo_done', 'proposal_sent', 'negotiating', 'closed_won', 'closed_lost', 'nurture'];

export const STAGE_DISPLAY: Record<string, { label: string; color: string }> = {
  prospect: { label: 'Prospect', color: '#ab7dff' },
  contacted: { label: 'Prospect', color: '#ab7dff' },
  qualified: { label: 'Qualified', color: '#59d18c' },
  meeting_set: { label: 'Demo', color: '#5c9eff' },
  demo_done: { label: 'Demo', color: '#5c9eff' },
  proposal_sent: { label: 'Proposal', color: '#ffa82e' },
  negotiating: { label: 'Proposal', color: '#ffa82e' },
  closed_won: { label: 'Won', color: '#59d18c' },
  closed_lost: { label: 'Lost', color: '#f87171' },
  nurture: { label: 'Nurture', color: '#9ca3af' }
};

export const STAGE_GROUPS: { id: string; label: string; stages: string[] }[] = [
  { id: 'prospect', label: 'Prospect', stages: ['prospect', 'contacted'] },
  { id: 'qualified', label: 'Qualified', stages: ['qualified'] },
  { id: 'demo', label: 'Demo', stages: ['meeting_set', 'demo_done'] },
  { id: 'proposal', label: 'Proposal', stages: ['proposal_sent', 'negotiating'] },
  { id: 'closed', label: 'Closed', stages: ['closed_won', 'closed_lost', 'nurture'] }
];

export const BULK_STAGES: { value: string; label: string }[] = [
  { value: 'prospect', label: 'Prospect' },
  { value: 'qualified', label: 'Qualified' },
  { value: 'meeting_set', label: 'Demo' },
  { value: 'proposal_sent', label: 'Proposal' },
  { value: 'closed_won', label: 'Won' },
  { value: 'closed_lost', label: 'Lost' },
  { value: 'nurture', label: 'Nurture' }
];

export interface RecordContact {
  id: string;
  first_name: string | null;
  last_name: string | null;
  email: string | null;
  title: string | null;
  company_id: string | null;
  company_name: string | null;
  linkedin_url: string | null;
  stage: string;
}

export const normalizeStage = (stage: unknown) => (typeof stage === 'string' && CONTACT_STAGES.includes(stage) ? stage : 'prospect');

export function readContact(value: unknown): RecordContact | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id === '') return null;
  return {
    id: value.id,
    first_name: textOrNull(value.first_name),
    last_name: textOrNull(value.last_name),
    email: textOrNull(value.email),
    title: textOrNull(value.title),
    company_id: textOrNull(value.company_id),
    company_name: textOrNull(value.company_name),
    linkedin_url: textOrNull(value.linkedin_url),
    stage: normalizeStage(value.stage)
  };
}

export function contactMatches(contact: RecordContact, search: string, group: string): boolean {
  const haystack = `${contact.first_name ?? ''} ${contact.last_name ?? ''} ${contact.company_name ?? ''} ${contact.email ?? ''}`.toLowerCase();
  if (!haystack.includes(search.trim().toLowerCase())) return false;
  return group === 'all' || (STAGE_GROUPS.find((candidate) => candidate.id === group)?.stages.includes(contact.stage) ?? false);
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export interface RecordsCallbacks {
  onContactDetailOpen(contactId: string, seed: unknown): void;
  navigated(): void;
  /** The drafts are in Review: the workspace shows it with this notice. */
  onDraftsReady(notice: string): void;
}

export class RecordsModel {
  subTab: RecordsSubTab = $state('pipeline');
  contacts: RecordContact[] = $state([]);
  loading = $state(false);
  error = $state('');
  search = $state('');
  group = $state('all');
  createOpen = $state(false);
  createName = $state('');
  createEmail = $state('');
  createCompany = $state('');
  createBusy = $state(false);
  createError = $state('');
  openContactId: string | null = $state(null);
  openContact: RecordContact | null = $state(null);
  openLoading = $state(false);
  selection: string[] = $state([]);
  dialog: 'none' | 'stage' | 'email' = $state('none');
  bulkBusy = $state(false);
  bulkError = $state('');
  bulkStage = $state('qualified');
  subject = $state(DEFAULT_SUBJECT);
  message = $state(DEFAULT_MESSAGE);
  requestId: string | null = null;
  retryPending = $state(false);
  feedback = $state('');
  feedbackTone: 'success' | 'error' = $state('success');
  heat: HeatContact[] = $state([]);
  heatLoading = $state(false);
  heatError = $state('');

  constructor(
    private readonly callbacks: RecordsCallbacks,
    private readonly newRequestId: () => string = () => crypto.randomUUID()
  ) {}

  get shown(): RecordContact[] {
    return this.contacts.filter((contact) => contactMatches(contact, this.search, this.group));
  }

  get selectedContacts(): RecordContact[] {
    return this.selection.map((id) => this.contacts.find((contact) => contact.id === id)).filter((contact): contact is RecordContact => !!contact);
  }

  // ---- loads ------------------------------------------------------------------------------------------------------

  async loadContacts(): Promise<void> {
    this.loading = true;
    try {
      this.contacts = asList(await crmRequest('GET', '/v1/crm/contacts')).map(readContact).filter((contact): contact is RecordContact => !!contact);
      this.error = '';
      const listed = new Set(this.contacts.map((contact) => contact.id));
      this.selection = this.selection.filter((id) => listed.has(id));
    } catch (error) {
      this.error = userErrorText(error, CRM_FAILED);
      this.contacts = [];
    } finally {
      this.loading = false;
    }
  }

  async loadHeat(): Promise<void> {
    this.heatLoading = true;
    try {
      const answer = await loadHeatInsights();
      this.heat = asList(isRecord(answer) ? answer.contacts : undefined).filter(isRecord) as unknown as HeatContact[];
      this.heatError = '';
    } catch (error) {
      this.heatError = userErrorText(error, CRM_FAILED);
    } finally {
      this.heatLoading = false;
    }
  }

  activate(): void {
    void this.loadContacts();
    if (this.subTab === 'heat') void this.loadHeat();
  }

  setSubTab(subTab: RecordsSubTab): void {
    if (subTab === this.subTab) return;
    this.callbacks.navigated();
    if (this.subTab === 'pipeline' || this.subTab === 'contacts') this.closeContact();
    this.subTab = subTab;
    if (subTab === 'heat') {
      productEvent('heat_view_opened', SURFACE);
      void this.loadHeat();
    }
    if (subTab === 'pipeline') productEvent('pipeline_view_opened', SURFACE);
  }

  // ---- the open contact -------------------------------------------------------------------------------------------

  async openContactById(contactId: string): Promise<void> {
    this.callbacks.navigated();
    this.openContactId = contactId;
    if (this.subTab === 'contacts') this.createOpen = false;
    const listed = this.contacts.find((contact) => contact.id === contactId) ?? null;
    this.callbacks.onContactDetailOpen(contactId, listed ? seedDossier(listed) : null);
    if (listed) {
      this.openContact = listed;
      return;
    }
    this.openLoading = true;
    try {
      const contact = readContact(await loadContactRecord(contactId));
      if (this.openContactId === contactId) this.openContact = contact;
    } catch (error) {
      if (this.openContactId !== contactId) return;
      this.error = userErrorText(error, CRM_FAILED);
      this.closeContact();
    } finally {
      this.openLoading = false;
    }
  }

  closeContact(): void {
    this.openContactId = null;
    this.openContact = null;
  }

  // ---- creating ---------------------------------------------------------------------------------------------------

  async createContact(): Promise<void> {
    const name = this.createName.trim();
    if (name === '' || this.createBusy) return;
    this.createBusy = true;
    this.createError = '';
    const words = name.split(/\s+/);
    try {
      let companyId: string | null = null;
      if (this.createCompany.trim() !== '') {
        const company = await invoke('crm_create_company', { name: this.createCompany.trim(), website: null });
        companyId = isRecord(company) ? textOrNull(company.id) : typeof company === 'string' ? company : null;
      }
      const created = await invoke('crm_create_contact', {
        firstName: words[0],
        lastName: words.slice(1).join(' ') || null,
        email: this.createEmail.trim().toLowerCase() || null,
        title: null,
        companyId
      });
      const id = isRecord(created) ? textOrNull(created.id) : typeof created === 'string' ? created : null;
      this.createName = this.createEmail = this.createCompany = '';
      this.createOpen = false;
      await this.loadContacts();
      if (id) await this.openContactById(id);
    } catch (error) {
      this.createError = userErrorText(error, CRM_FAILED);
    } finally {
      this.createBusy = false;
    }
  }

  // ---- selection and bulk actions ---------------------------------------------------------------------------------

  toggleSelection(contact: RecordContact): void {
    if (!isNativeContactId(contact.id) || this.bulkBusy) return;
    const { selectedIds, limitReached } = toggleContactSelection(this.selection, contact.id);
    this.selection = selectedIds;
    if (limitReached) {
      this.feedback = SELECTION_REFUSED;
      this.feedbackTone = 'error';
    } else {
      this.feedback = '';
    }
  }

  clearSelection(): void {
    if (this.bulkBusy) return;
    this.selection = [];
    this.dialog = 'none';
    this.retryPending = false;
    this.requestId = null;
  }

  openDialog(kind: 'stage' | 'email'): void {
    if (this.bulkBusy || this.selectedContacts.length === 0) return;
    if (kind === 'stage') {
      this.bulkError = '';
      this.bulkStage = 'qualified';
    } else if (!this.retryPending) {
      this.bulkError = '';
      this.subject = DEFAULT_SUBJECT;
      this.message = DEFAULT_MESSAGE;
    }
    this.dialog = kind;
  }

  closeDialog(force = false): void {
    if (this.bulkBusy && !force) return;
    if (!(this.dialog === 'email' && this.retryPending)) this.bulkError = '';
    this.dialog = 'none';
  }

  async applyStage(): Promise<void> {
    if (this.bulkBusy) return;
    const ids = this.selectedContacts.map((contact) => contact.id);
    const label = BULK_STAGES.find((choice) => choice.value === this.bulkStage)?.label ?? this.bulkStage;
    this.bulkBusy = true;
    try {
      const answer = await crmRequest('PATCH', '/v1/crm/contacts/bulk-stage', { ids, stage: this.bulkStage });
      const results = asList(isRecord(answer) ? answer.results : undefined).filter(isRecord) as { id: string; status: string; error?: string }[];
      this.selection = keepUnfinished(this.selection, results);
      const updated = results.filter((result) => result.status === 'updated').length;
      const failures = results.filter((result) => result.status !== 'updated');
      if (failures.length > 0) {
        const first = failures[0].error?.trim();
        this.feedback = `${updated} updated. ${failures.length} ${plural(failures.length, 'contact remains', 'contacts remain')} selected${first ? ` — ${first}` : '.'}`;
        this.feedbackTone = 'error';
      } else {
        this.feedback = `${updated} ${plural(updated, 'contact', 'contacts')} moved to ${label}.`;
        this.feedbackTone = 'success';
      }
      this.bulkBusy = false;
      this.closeDialog(true);
      await this.loadContacts();
    } catch (error) {
      this.bulkError = userErrorText(error, CRM_FAILED);
      this.bulkBusy = false;
      void this.loadContacts();
    }
  }

  async createDrafts(): Promise<void> {
    if (this.bulkBusy) return;
    const { eligible } = splitByEmail(this.selectedContacts);
    if (this.subject.trim() === '' || this.message.trim() === '') {
      this.bulkError = 'Add a subject and message before creating drafts.';
      return;
    }
    if (eligible.length === 0) {
      this.bulkError = 'Add a valid email address to at least one selected contact.';
      return;
    }
    const messages = buildDraftMessages(eligible, this.subject, this.message);
    if (messages.some((message) => !bodyWithinLimit(message.body))) {
      this.bulkError = 'Keep each personalized message under 50,000 UTF-8 bytes.';
      return;
    }
    const requestId = (this.requestId ??= this.newRequestId());
    this.bulkBusy = true;
    this.bulkError = '';
    const confirmed = new Set<string>();
    const errors: string[] = [];
    for (const batch of batchDrafts(messages)) {
      try {
        const answer = await crmRequest('POST', '/v1/review/email-drafts', { request_id: requestId, drafts: batch });
        for (const proposal of asList(isRecord(answer) ? answer.proposals : undefined).filter(isRecord)) {
          if (typeof proposal.contact_id === 'string') confirmed.add(proposal.contact_id);
        }
      } catch (error) {
        errors.push(userErrorText(error, CRM_FAILED));
      }
    }
    if (errors.length === 0 && confirmed.size < eligible.length) errors.push('Voro could not confirm every prepared draft. Retry is safe.');
    this.bulkBusy = false;
    if (errors.length > 0) {
      this.retryPending = true;
      const n = confirmed.size;
      this.bulkError =
        n > 0
          ? `${n} ${plural(n, 'draft is', 'drafts are')} confirmed. Another batch needs retry — ${errors[0]}`
          : errors[0] || 'Voro could not confirm those drafts. Retry is safe.';
      return;
    }
    this.requestId = null;
    this.retryPending = false;
    this.selection = this.selection.filter((id) => !confirmed.has(id));
    const n = confirmed.size;
    const left = this.selection.length;
    const notice =
      left > 0
        ? `${n} ${plural(n, 'draft is', 'drafts are')} ready · ${left} ${plural(left, 'contact remains', 'contacts remain')} selected in Contacts. Nothing was sent.`
        : `${n} separate ${plural(n, 'draft is', 'drafts are')} ready to review. Nothing was sent.`;
    this.closeDialog(true);
    this.callbacks.onDraftsReady(notice);
  }

  reset(): void {
    this.contacts = [];
    this.selection = [];
    this.closeContact();
    this.dialog = 'none';
    this.retryPending = false;
    this.requestId = null;
    this.feedback = '';
    this.heat = [];
    this.search = '';
    this.group = 'all';
  }
}
