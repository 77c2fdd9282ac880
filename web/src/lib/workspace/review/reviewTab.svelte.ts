import { isRecord, textOrNull } from '$lib/bridge/events';
import { userErrorText } from '$lib/errors/errorText';
import {
  editableFields,
  emailDraftContent,
  filterReviewItems,
  openProposals,
  reviewCounts,
  suggestedContactsFromEmail,
  type ReviewTab as ReviewFilter
} from '$lib/review/proposals';
import {
  contactLifecycle,
  createContactAndLink,
  createProvisionalContact,
  dismissCallLinking,
  linkCallToContact,
  suggestedIdentity
} from '$lib/review/callRecords';
import { asList, crmRequest, pathId } from '$lib/workspace/crm';
import type { NavEntry } from '$lib/workspace/frame/navigation.svelte';
import { REVIEW_LOAD_FAILED, type ReviewData, type ReviewUpdate, type UnlinkedCall } from './reviewData.svelte';

/**
 * The Review tab's own state over the shared queue: the filter, the open decision, its edit, the batch and the
 * call-linking controls. Only one action runs at a time.
 */

export const DRAFT_INCOMPLETE = 'This draft is missing its contact or message content.';
export const DRAFT_UNCONFIRMED = 'Delivery was not confirmed. Check the mailbox and create a new explicit draft instead of resending this proposal.';
export const NO_CONTACT_EMAIL = 'Add a valid email address to this contact before sending.';

export const DISQUALIFY_REASONS = [
  ['not_icp', 'Not a fit'],
  ['no_need', 'No current need'],
  ['no_budget', 'No budget'],
  ['wrong_person', 'Wrong person'],
  ['competitor_vendor', 'Vendor / competitor'],
  ['bad_timing', 'Bad timing'],
  ['spam', 'Spam'],
  ['duplicate', 'Duplicate'],
  ['other', 'Other']
] as const;

export function reasonLabel(reason: string): string {
  return DISQUALIFY_REASONS.find(([value]) => value === reason)?.[1] ?? reason.replaceAll('_', ' ');
}

/** A source named from outside ("call_extraction", "Email ") to the filter that shows it. */
export function filterForSource(source: string | null | undefined): ReviewFilter {
  switch ((source ?? '').trim().toLowerCase()) {
    case 'call_extraction':
    case 'playbook':
    case 'calls':
      return 'calls';
    case 'email_sync':
    case 'email':
      return 'email';
    case 'revival':
      return 'revival';
    case 'unlinked':
      return 'unlinked';
    case 'activity':
    case 'history':
      return 'history';
    default:
      return 'all';
  }
}

export function batchTexts(applied: number, failed: number, firstError: string | null, noun: string): { error: string; notice: string } {
  if (failed === 0) return { error: '', notice: `${applied} applied successfully` };
  const error = applied > 0 ? `${applied} applied. ${failed} failed and remain selected.` : (firstError ?? `Voro could not apply those ${noun}. Try again.`);
  return { error, notice: `${applied} applied · ${failed} need attention` };
}

export const isProvisional = (call: UnlinkedCall) => call.lifecycle_status === 'provisional' && !!call.provisional_contact_id;

export interface MatchContact {
  id: string;
  first_name?: string | null;
  last_name?: string | null;
  company_name?: string | null;
}

export class ReviewTabModel {
  filter: ReviewFilter = $state('all');
  selectedId: string | null = $state(null);
  selectedCallId: string | null = $state(null);
  editing = $state(false);
  editValues: Record<string, string> = $state({});
  busyId: string | null = $state(null);
  batchRunning = $state(false);
  batchSelection: string[] = $state([]);
  confirmDiscard = $state(false);
  notice = $state('');
  error = $state('');
  contacts: MatchContact[] = $state([]);
  editingCallId: string | null = $state(null);
  callName = $state('');
  callEmail = $state('');
  callCompany = $state('');
  reasons: Record<string, string> = $state({});
  mergeTargets: Record<string, string> = $state({});

  constructor(
    readonly data: ReviewData,
    private readonly compose: (prefill: { to: string; subject: string; body: string; reviewProposalId: string }) => void,
    private readonly navigated: () => void,
    private readonly refreshContacts: () => void = () => {}
  ) {}

  get counts() {
    const history = this.data.applied.length + this.data.resolutions.length;
    return { ...reviewCounts(this.data.updates, this.data.unlinkedCalls.length), history };
  }

  get shown(): ReviewUpdate[] {
    return filterReviewItems(this.data.updates, this.filter) as ReviewUpdate[];
  }

  get shownCalls(): UnlinkedCall[] {
    return this.filter === 'all' || this.filter === 'unlinked' ? this.data.unlinkedCalls : [];
  }

  get actionable(): ReviewUpdate[] {
    return openProposals(this.shown) as ReviewUpdate[];
  }

  get worthSaving(): ReviewUpdate[] {
    return suggestedContactsFromEmail(this.data.updates) as ReviewUpdate[];
  }

  get preparedEmails(): ReviewUpdate[] {
    return this.data.updates.filter((update) => update.kind === 'email_draft' && update.status === 'proposed');
  }

  get selected(): ReviewUpdate | null {
    return this.data.updates.find((update) => update.id === this.selectedId) ?? null;
  }

  get selectedCall(): UnlinkedCall | null {
    return this.data.unlinkedCalls.find((call) => call.id === this.selectedCallId) ?? null;
  }

  get busy(): boolean {
    return this.busyId !== null || this.batchRunning;
  }

  // ---- loading ----------------------------------------------------------------------------------------------------

  async load(): Promise<void> {
    // A failed load empties every list, so the tab shows "Review could not load" with the error in its place.
    const loaded = await this.data.load();
    if (!loaded) return;
    const listed = new Set(this.data.updates.map((update) => update.id));
    this.batchSelection = this.worthSaving.map((update) => update.id);
    if (this.selectedId && !listed.has(this.selectedId)) this.closeDetail();
    if (this.selectedCallId && !this.data.unlinkedCalls.some((call) => call.id === this.selectedCallId)) this.closeDetail();
    if (this.contacts.length === 0) void this.loadContacts();
  }

  async loadContacts(): Promise<void> {
    try {
      this.contacts = asList(await crmRequest('GET', '/v1/crm/contacts')).filter(
        (contact): contact is MatchContact => isRecord(contact) && typeof contact.id === 'string'
      );
    } catch {
      this.contacts = [];
    }
  }

  // ---- navigation -------------------------------------------------------------------------------------------------

  setFilter(filter: ReviewFilter): void {
    this.filter = filter;
    this.confirmDiscard = false;
    this.closeDetail();
  }

  select(id: string): void {
    this.navigated();
    this.editing = false;
    this.selectedCallId = null;
    this.selectedId = id;
  }

  selectCall(id: string): void {
    this.navigated();
    this.editing = false;
    this.selectedId = null;
    this.selectedCallId = id;
  }

  closeDetail(): void {
    this.editing = false;
    this.selectedId = null;
    this.selectedCallId = null;
    this.editingCallId = null;
  }

  /** Forward replays a decision only while it is still listed. */
  restore(entry: NavEntry): void {
    if (entry.kind === 'review_update' && this.data.updates.some((update) => update.id === entry.updateId)) {
      this.selectedCallId = null;
      this.selectedId = entry.updateId;
      if (entry.editing) this.startEditing();
    } else if (entry.kind === 'review_call' && this.data.unlinkedCalls.some((call) => call.id === entry.callId)) {
      this.selectedId = null;
      this.selectedCallId = entry.callId;
    }
  }

  private async run(id: string, action: () => Promise<void>): Promise<void> {
    if (this.busy) return;
    this.busyId = id;
    this.error = '';
    this.notice = '';
    try {
      await action();
    } catch (error) {
      this.error = userErrorText(error, REVIEW_LOAD_FAILED);
    } finally {
      this.busyId = null;
    }
  }

  // ---- one decision -----------------------------------------------------------------------------------------------

  async approve(update: ReviewUpdate): Promise<void> {
    if (update.kind === 'email_draft') return this.openDraft(update);
    await this.run(update.id, async () => {
      await this.data.applyOne(update.id);
      this.batchSelection = this.batchSelection.filter((id) => id !== update.id);
      if (this.selectedId === update.id) this.closeDetail();
    });
  }

  async openDraft(update: ReviewUpdate): Promise<void> {
    await this.run(update.id, async () => {
      if (update.status === 'failed') throw new Error(update.error?.trim() || DRAFT_UNCONFIRMED);
      const content = emailDraftContent(update);
      const contactId = update.contact_id?.trim() ?? '';
      if (!content || !content.subject || !content.body || !contactId) throw new Error(DRAFT_INCOMPLETE);
      const contact = await crmRequest('GET', `/v1/crm/contacts/${pathId(contactId)}`);
      const to = isRecord(contact) ? (textOrNull(contact.email)?.trim() ?? '') : '';
      if (!to) throw new Error(NO_CONTACT_EMAIL);
      this.compose({ to, subject: content.subject, body: content.body, reviewProposalId: update.id });
    });
  }

  async dismiss(update: ReviewUpdate): Promise<void> {
    await this.run(update.id, async () => {
      await this.data.dismiss(update.id);
      this.batchSelection = this.batchSelection.filter((id) => id !== update.id);
      if (this.selectedId === update.id) this.closeDetail();
    });
  }

  async undo(id: string): Promise<void> {
    await this.run(id, () => this.data.undo(id));
  }

  startEditing(): void {
    const update = this.selected;
    if (!update) return;
    this.editValues = Object.fromEntries(editableFields(update).map((field) => [field.key, field.value]));
    this.editing = true;
  }

  async saveEdit(): Promise<void> {
    const update = this.selected;
    if (!update) return;
    const fields = editableFields(update);
    const body: Record<string, unknown> = {};
    for (const field of fields) {
      const value = this.editValues[field.key] ?? '';
      if (field.input === 'number') {
        const number = Math.trunc(Number(value));
        body[field.key] = Number.isFinite(number) && number >= 0 ? number : 0;
      } else if (field.input === 'datetime-local') {
        body[field.key] = value ? new Date(value).toISOString() : value;
      } else {
        body[field.key] = value;
      }
    }
    await this.run(update.id, async () => {
      const answer = await crmRequest('PATCH', `/v1/review/updates/${pathId(update.id)}`, { fields: body });
      const changed = isRecord(answer) ? answer : {};
      this.data.updates = this.data.updates.map((candidate) =>
        candidate.id === update.id
          ? {
              ...candidate,
              ...changed,
              id: candidate.id,
              contact_id: candidate.contact_id,
              contact_name: candidate.contact_name,
              company_id: candidate.company_id,
              company_name: candidate.company_name,
              interaction_at: candidate.interaction_at,
              linked: candidate.linked
            }
          : candidate
      );
      this.editing = false;
    });
  }

  // ---- batches ----------------------------------------------------------------------------------------------------

  async applyBatch(ids: string[], noun: 'updates' | 'relationships'): Promise<void> {
    if (this.busy || ids.length === 0) return;
    this.batchRunning = true;
    this.error = '';
    this.notice = '';
    try {
      const outcome = await this.data.applyMany(ids);
      this.batchSelection = outcome.failed.map((entry) => entry.id);
      const texts = batchTexts(outcome.applied.length, outcome.failed.length, outcome.failed[0]?.error ?? null, noun);
      this.error = texts.error;
      this.notice = texts.notice;
      if (this.selectedId && outcome.applied.includes(this.selectedId)) this.closeDetail();
    } catch (error) {
      this.error = userErrorText(error, REVIEW_LOAD_FAILED);
      void this.load();
    } finally {
      this.batchRunning = false;
    }
  }

  async discardPrepared(): Promise<void> {
    if (this.busy) return;
    this.batchRunning = true;
    const drafts = this.preparedEmails;
    let discarded = 0;
    for (const draft of drafts) {
      try {
        await this.data.dismiss(draft.id);
        discarded += 1;
      } catch {
        // Counted below; the draft stays for a retry.
      }
    }
    this.batchRunning = false;
    this.confirmDiscard = false;
    const left = drafts.length - discarded;
    if (left > 0) this.error = `${discarded} discarded. ${left} ${left === 1 ? 'draft remains' : 'drafts remain'} for retry.`;
    else if (!this.error) this.notice = `${discarded} prepared ${discarded === 1 ? 'draft was' : 'drafts were'} discarded.`;
    await this.load();
  }

  // ---- calls to link ----------------------------------------------------------------------------------------------

  private callDetails(call: UnlinkedCall): { name: string; email: string; company: string } {
    if (this.editingCallId === call.id) return { name: this.callName, email: this.callEmail, company: this.callCompany };
    return suggestedIdentity(call);
  }

  /** A usable name: the edited one while editing, else a suggestion or any participant hint. */
  canCreate(call: UnlinkedCall): boolean {
    if (call.caller_phone) return true;
    if (this.editingCallId === call.id) return this.callName.trim() !== '';
    return !!call.suggested_name?.trim() || (call.participant_hints ?? []).some((hint) => !!(hint.display_name || hint.email));
  }

  editCall(call: UnlinkedCall): void {
    const identity = suggestedIdentity(call);
    this.editingCallId = call.id;
    this.callName = identity.name;
    this.callEmail = identity.email;
    this.callCompany = identity.company;
  }

  private settleCall(call: UnlinkedCall): void {
    this.data.removeCall(call.id);
    if (this.editingCallId === call.id) this.editingCallId = null;
    if (this.selectedCallId === call.id) this.closeDetail();
  }

  async linkCall(call: UnlinkedCall, contactId: string): Promise<void> {
    if (!contactId) return;
    await this.run(call.id, async () => {
      await linkCallToContact(call.id, contactId);
      this.settleCall(call);
    });
  }

  async createForCall(call: UnlinkedCall): Promise<void> {
    const details = this.callDetails(call);
    await this.run(call.id, async () => {
      if (call.caller_phone) {
        await createProvisionalContact(call.id, details.name);
        await this.data.load();
        return;
      }
      const fallback = (call.participant_hints ?? []).find((hint) => hint.display_name || hint.email);
      const name = details.name.trim() || fallback?.display_name?.trim() || '';
      await createContactAndLink(call.id, name, details.email || fallback?.email || '', details.company || null);
      this.settleCall(call);
    });
  }

  async dismissCall(call: UnlinkedCall): Promise<void> {
    await this.run(call.id, async () => {
      await dismissCallLinking(call.id);
      this.settleCall(call);
    });
  }

  async lifecycle(call: UnlinkedCall, action: 'qualified' | 'disqualified' | 'merged'): Promise<void> {
    const contactId = call.provisional_contact_id;
    if (!contactId) return;
    const merge = this.mergeTargets[call.id] ?? '';
    if (action === 'merged' && !merge) return;
    await this.run(call.id, async () => {
      await contactLifecycle(contactId, action, action === 'disqualified' ? (this.reasons[call.id] ?? 'not_icp') : null, action === 'merged' ? merge : null);
      await this.data.load();
      this.refreshContacts();
      await this.loadContacts();
    });
  }

  reset(): void {
    this.filter = 'all';
    this.closeDetail();
    this.batchSelection = [];
    this.confirmDiscard = false;
    this.notice = '';
    this.error = '';
    this.contacts = [];
  }
}
