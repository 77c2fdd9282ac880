import { emit, invoke } from '$lib/bridge/native';
import { isRecord, PageEvents, textOrNull } from '$lib/bridge/events';
import { userErrorText } from '$lib/errors/errorText';
import { FeatureFlag, featureFlags } from '$lib/stores/featureFlags';
import { crmRequest, pathId } from '$lib/workspace/crm';
import {
  attachmentsNotReady,
  deleteAttachmentUpload,
  readyAttachmentTokens,
  type AttachmentItem
} from '$lib/inbox/attachments';
import { Delay, warn, type NotchPage } from '../notchPage.svelte';
import { PLANNING_LINES } from './routing';
import {
  cardStart,
  confirmCardKind,
  defaultReplyStart,
  fromLocalInput,
  instantInput,
  machineTzOffsetMinutes,
  parseAttendees,
  proposalBody,
  proposalSubject,
  isQueuedOutcome,
  readPreview,
  readSchedulingReplies,
  shortWhen,
  toLocalInput,
  type ActPreview,
  type ConfirmCardKind,
  type SchedulingReply,
  type TeamMemberRow,
  type UpdateCandidate
} from './actTexts';

/**
 * Planning an action, its confirmation card and what follows a scheduling proposal. Nothing is sent until the
 * user confirms; every answer is applied only while the act request generation it was asked under is current.
 */

export type ComposeKind = 'general' | 'inbox';
export type SendPhase = 'editing' | 'sending' | 'sent' | 'queued' | 'error';

/** One editable calendar form: a draft to create, the chosen meeting to update, or the reply to book. */
export interface CalendarForm {
  title: string;
  start: string;
  /** The start the card opened with: while `start` still shows it, the planned start is sent unchanged. */
  shownStart: string;
  duration: number;
  attendees: string;
  addMeet: boolean;
}

export interface ProposalFields {
  objective: string;
  subject: string;
  body: string;
  duration: number;
  team: TeamMemberRow[];
}

export interface ComposePrefill {
  to?: string;
  subject?: string;
  body?: string;
  reviewProposalId?: string;
}

export const ActText = {
  planFailed: 'Could not plan that — try again.',
  emailNotEnabled: "Email send isn't enabled for your account. Connect Gmail in Settings → Agents.",
  attachmentNoToken: 'The attachment is not ready. Remove it, re-attach it, and try again.',
  attachmentUploading: 'Wait for the attachment to finish uploading, or remove it and try again.',
  reviewQueueFailed: 'Voro could not queue that email.',
  reviewQueued: 'Email queued for delivery.',
  replyNotFound: 'Could not load that scheduling reply — try again in a moment.',
  replyBooked: 'That meeting is already booked — the invite went out.',
  pickTime: 'Pick a time for the invite.',
  proposalSent: 'Proposal sent — waiting for their reply.',
  inviteSent: 'Invite sent.',
  meetingUpdated: 'Meeting updated.',
  eventCancelled: 'Event cancelled.'
} as const;

const COMPOSE_OUTCOME_MS = 1_200;
const MIN_SEND_MS = 400;
const SEND_FAILED = 'Could not send — try again.';
/** What the service is asked for when drafting an answer to a scheduling reply. */
const REPLY_DIRECTION = 'Write a concise, professional reply.';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** A command's result text: a string, else a record's `message`. */
function resultText(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (isRecord(value) && typeof value.message === 'string') return value.message.trim();
  return '';
}

/**
 * Whether the confirmation may be tried again with the draft kept: the native side says so with
 * `retainConfirmation`; an error that does not say keeps the draft rather than lose it.
 */
function isRetryable(error: unknown): boolean {
  if (!isRecord(error)) return true;
  const says = error.retainConfirmation ?? error.retryable;
  return typeof says === 'boolean' ? says : true;
}

function draftForm(draft: ActPreview['calendars'][number]): CalendarForm {
  const start = toLocalInput(draft.start_iso);
  return {
    title: draft.title,
    start,
    shownStart: start,
    duration: draft.duration_minutes ?? 30,
    attendees: draft.attendees.join(', '),
    addMeet: draft.add_meet
  };
}

/**
 * The time a scheduling reply chose, else its first slot; "" for none. A chosen slot's own start comes first: the card
 * shows that slot's label, and the invite books what the card shows.
 */
const plannedReplyStart = (reply: SchedulingReply) =>
  (reply.slot_index !== null ? reply.slots[reply.slot_index]?.start_iso : '') ||
  reply.selected_start_iso ||
  reply.slots[0]?.start_iso ||
  '';

const roundedMinutes = (minutes: number) => (minutes > 0 ? Math.round(minutes) : null);

export class ActFlow {
  composeKind: ComposeKind = $state('general');
  reviewProposalId: string | null = $state(null);
  to = $state('');
  subject = $state('');
  body = $state('');
  attachments: AttachmentItem[] = $state([]);
  sendPhase: SendPhase = $state('editing');
  retryable = $state(false);
  drafts: CalendarForm[] = $state([]);
  chosenUpdate: UpdateCandidate | null = $state(null);
  updateForm: CalendarForm | null = $state(null);
  attendeeChecks: boolean[] = $state([]);
  attendeesConfirmed = $state(false);
  proposal: ProposalFields | null = $state(null);
  replies: SchedulingReply[] = $state([]);
  replyForm: CalendarForm = $state({ title: '', start: '', shownStart: '', duration: 30, addMeet: true, attendees: '' });
  planningLine = $state('');

  private planningTimers: ReturnType<typeof setTimeout>[] = [];
  /** Proposals whose meeting this page booked, for this account. */
  private readonly booked = new Set<string>();
  private busyOwner = 0;
  private sendStartedAt = 0;
  private outcomeTimer: ReturnType<typeof setTimeout> | null = null;
  private lastRuns = '';

  constructor(private readonly notch: NotchPage) {}

  get preview(): ActPreview | null {
    return (this.notch.s.actPreview as ActPreview | null) ?? null;
  }

  get reply(): SchedulingReply | null {
    return (this.notch.s.schedulingReply as SchedulingReply | null) ?? null;
  }

  get card(): ConfirmCardKind {
    return confirmCardKind({
      preview: this.preview,
      hasReply: this.reply !== null,
      updateChosen: this.chosenUpdate !== null,
      attendeesConfirmed: this.attendeesConfirmed
    });
  }

  /** Cards with a form use the full frame. */
  get fullFrame(): boolean {
    const card = this.card;
    if (card === 'propose_times' || card === 'email') return true;
    if (card === 'general') return this.updateForm !== null || this.drafts.length > 0;
    if (card === 'scheduling_reply') return this.replyNeedsForm;
    return false;
  }

  get replyNeedsForm(): boolean {
    const reply = this.reply;
    if (!reply) return false;
    const chosen = reply.slot_index !== null || reply.selected_start_iso !== '';
    return chosen ? this.notch.schedulingEditing : reply.slots.length === 0;
  }

  install(): void {
    const notch = this.notch;
    notch.hooks.confirmCarriesForm = () =>
      (this.drafts.length > 0 && this.card !== 'pick_attendees') || this.chosenUpdate !== null;
    notch.hooks.confirmInFullFrame = () => this.fullFrame;
    notch.hooks.resetCompose = () => {
      this.resetCompose(false);
      this.booked.clear();
    };
    notch.handle('voro://scheduling-reply', () => void this.loadReplies());
    const tick = notch.hooks.minuteTick;
    notch.hooks.minuteTick = () => {
      tick?.();
      void this.checkReplies();
    };
    const tearDown = notch.hooks.tearDown;
    notch.hooks.tearDown = () => {
      tearDown?.();
      this.stopPlanning();
      if (this.outcomeTimer) clearTimeout(this.outcomeTimer);
    };
  }

  // ---- planning -------------------------------------------------------------------------------------------------

  private startPlanning(): void {
    this.stopPlanning();
    for (const step of PLANNING_LINES) {
      if (step.afterMs === 0) this.planningLine = step.text;
      else this.planningTimers.push(setTimeout(() => (this.planningLine = step.text), step.afterMs));
    }
  }

  stopPlanning(): void {
    for (const timer of this.planningTimers) clearTimeout(timer);
    this.planningTimers = [];
    this.planningLine = '';
  }

  /** Marks the page busy for a new request (a new act generation); answers the generation. */
  beginRequest(): number {
    const s = this.notch.s;
    s.busy = true;
    s.error = '';
    s.answer = '';
    s.actResult = '';
    this.notch.cancelAutoClose();
    this.composeKind = 'general';
    const generation = ++this.notch.actGeneration;
    this.busyOwner = generation;
    return generation;
  }

  /** Ends the busy state, unless a newer request owns it. */
  endRequest(generation: number): void {
    if (this.busyOwner !== generation) return;
    this.stopPlanning();
    this.notch.s.busy = false;
  }

  current(generation: number): boolean {
    return generation === this.notch.actGeneration;
  }

  /** Plans a request through the given command and shows the preview it answers. */
  private async plan(label: string, command: string, args: Record<string, unknown>, clearPreviewOnFailure = false): Promise<void> {
    const generation = this.beginRequest();
    this.startPlanning();
    this.notch.requestLabel = label;
    try {
      const answer = await invoke(command, args);
      if (this.current(generation)) this.applyPreview(answer);
    } catch (error) {
      if (!this.current(generation)) return;
      if (clearPreviewOnFailure) this.notch.s.actPreview = null;
      this.notch.showFailure(userErrorText(error, ActText.planFailed));
    } finally {
      this.endRequest(generation);
    }
  }

  /** The post-call offer of a follow-up meeting with the call's contact, planned by the native side. */
  scheduleFollowUp(contact: { name: string; email: string; topic: string }): Promise<void> {
    const args = { contactEmail: contact.email, contactName: contact.name || null, contextNote: contact.topic || null };
    return this.plan(`Schedule a follow-up with ${contact.name || contact.email}`, 'voro_scheduling_post_call_followup', args);
  }

  planAction(intent: string): Promise<void> {
    return this.plan(intent, 'voro_act_plan', { intent });
  }

  /** The workspace's "add to calendar" from a source (an e-mail, a note). */
  async planCalendarFromSource(title: string, sourceDetails: string): Promise<void> {
    const t = title.trim();
    const details = sourceDetails.trim();
    if (t === '' || details === '') return;
    this.closeWorkspaceAndDictation();
    await this.plan(`Add ${t} to Calendar`, 'voro_act_calendar_event_from_source', { title: t, sourceDetails: details }, true);
  }

  async planCalendarDraft(draft: Record<string, unknown>): Promise<void> {
    const title = typeof draft.title === 'string' ? draft.title.trim() : '';
    if (title === '') return;
    this.closeWorkspaceAndDictation();
    await this.plan(`Add ${title} to Calendar`, 'voro_act_calendar_draft', { draft }, true);
  }

  private closeWorkspaceAndDictation(): void {
    this.notch.workspaceOpen = false;
    this.notch.pinned = false;
    this.notch.hooks.stopDictation?.(true);
  }

  /** Opens an e-mail compose; a general one needs the act automation flag. */
  async composeEmail(prefill: ComposePrefill | null = null, kind: ComposeKind = 'general'): Promise<void> {
    const notch = this.notch;
    if (kind === 'general' && !featureFlags.isEnabled(FeatureFlag.actAutomation)) {
      notch.showFailure(ActText.emailNotEnabled);
      return;
    }
    const generation = this.beginRequest();
    this.composeKind = kind;
    this.reviewProposalId = prefill?.reviewProposalId?.trim() || null;
    try {
      const answer = await invoke(kind === 'inbox' ? 'voro_inbox_compose_email' : 'voro_act_compose_email');
      if (!this.current(generation)) return;
      this.applyPreview(answer);
      if (prefill && this.preview?.email) {
        if (prefill.to !== undefined) this.to = prefill.to;
        if (prefill.subject !== undefined) this.subject = prefill.subject;
        if (prefill.body !== undefined) this.body = prefill.body;
      }
    } catch (error) {
      if (this.current(generation)) notch.showFailure(userErrorText(error, ActText.planFailed));
    } finally {
      this.endRequest(generation);
    }
  }

  /** A new preview fills the card's fields. */
  applyPreview(value: unknown): void {
    const preview = readPreview(value);
    if (!preview) {
      this.notch.showFailure(ActText.planFailed);
      return;
    }
    if (preview.email) {
      this.to = preview.email.to;
      this.subject = preview.email.subject;
      this.body = preview.email.body;
      this.deleteAttachments();
      this.sendPhase = 'editing';
    }
    this.chosenUpdate = null;
    this.updateForm = null;
    this.drafts = preview.calendars.map(draftForm);
    if (preview.calendar_attendees) {
      this.attendeesConfirmed = false;
      this.attendeeChecks = preview.calendar_attendees.contacts.map(() => true);
    }
    if (preview.calendar_update && preview.calendar_update.candidates.length === 1) {
      this.chooseUpdate(preview.calendar_update.candidates[0], preview.calendar_update.requested_start_iso);
    }
    this.proposal = preview.scheduling_proposal ? this.proposalFields(preview) : null;
    this.notch.s.actPreview = preview;
  }

  chooseUpdate(candidate: UpdateCandidate, requestedStart = this.preview?.calendar_update?.requested_start_iso ?? ''): void {
    this.chosenUpdate = candidate;
    // The meeting's own start is an instant; the requested one is read as the native side will book it.
    const start = requestedStart ? toLocalInput(requestedStart) : instantInput(candidate.start_ms);
    this.updateForm = {
      title: candidate.title,
      start,
      shownStart: start,
      duration: candidate.duration_minutes ?? 30,
      attendees: candidate.attendee_emails.join(', '),
      addMeet: candidate.add_meet
    };
  }

  // ---- the proposal ---------------------------------------------------------------------------------------------

  private proposalFields(preview: ActPreview): ProposalFields {
    const proposal = preview.scheduling_proposal!;
    return {
      objective: proposal.meeting_objective || 'Intro',
      subject: proposal.subject,
      body: proposal.body,
      duration: proposal.duration_minutes,
      team: proposal.team_members.map((member) => ({ ...member }))
    };
  }

  /** Changing the objective or the team rebuilds the subject and the body. */
  rebuildProposal(): void {
    const proposal = this.preview?.scheduling_proposal;
    const fields = this.proposal;
    if (!proposal || !fields) return;
    fields.subject = proposalSubject(proposal.company_name, proposal.recipient_name, proposal.team_name, fields.objective);
    fields.body = proposalBody({
      recipientName: proposal.recipient_name,
      durationMinutes: fields.duration,
      style: proposal.style,
      slots: proposal.slots,
      team: fields.team
    });
  }

  async sendProposal(): Promise<void> {
    const proposal = this.preview?.scheduling_proposal;
    const fields = this.proposal;
    const notch = this.notch;
    if (!proposal || !fields || notch.s.busy || fields.body.trim() === '') return;
    const generation = this.notch.actGeneration;
    notch.s.busy = true;
    this.busyOwner = generation;
    notch.s.error = '';
    const recipient = proposal.recipient_email.trim().toLowerCase();
    try {
      const answer = await invoke('voro_act_scheduling_send', {
        subject: fields.subject.trim(),
        body: fields.body,
        recipientEmail: proposal.recipient_email,
        recipientName: proposal.recipient_name,
        companyName: proposal.company_name || null,
        contactId: proposal.contact_id,
        companyId: proposal.company_id,
        proposedSlots: proposal.slots,
        durationMinutes: fields.duration,
        internalTeam: fields.team
          .filter((member) => member.selected)
          .map((member) => ({ user_id: member.user_id, name: member.name, email: member.email, required: member.required })),
        style: proposal.style || 'default',
        tzOffsetMinutes: proposal.tz_offset_minutes ?? machineTzOffsetMinutes()
      });
      if (!this.current(generation)) return;
      notch.s.actResult = resultText(answer) || ActText.proposalSent;
      notch.s.actPreview = null;
      this.proposal = null;
      notch.requestLabel = '';
      notch.chatInput = '';
      notch.s.voroState = 'capturing';
      const fromRecipient = (reply: SchedulingReply) => reply.recipient_email.trim().toLowerCase() === recipient;
      this.replies = this.replies.filter((reply) => !fromRecipient(reply));
      await this.loadReplies();
      this.replies = this.replies.filter((reply) => !fromRecipient(reply));
      notch.scheduleAutoClose(Delay.answerMs);
    } catch (error) {
      if (!this.current(generation)) return;
      notch.s.actPreview = null;
      notch.showFailure(userErrorText(error, SEND_FAILED));
    } finally {
      this.endRequest(generation);
    }
  }

  // ---- pick cards -----------------------------------------------------------------------------------------------

  async pickRecipient(email: string): Promise<void> {
    const baseIntent = this.preview?.email_recipients?.base_intent ?? '';
    await this.plan(this.notch.requestLabel, 'voro_act_pick_email_recipient', { baseIntent, email });
  }

  /** "Continue" on the attendee card. */
  async continueWithAttendees(): Promise<void> {
    const attendees = this.preview?.calendar_attendees;
    if (!attendees) return;
    const checked = attendees.contacts.filter((_, index) => this.attendeeChecks[index]);
    if (checked.length === 0) return;
    if (this.drafts.length === 0) {
      const first = checked[0];
      await this.plan(this.notch.requestLabel, 'voro_act_scheduling_continue', {
        intent: this.notch.requestLabel,
        recipientEmail: first.email,
        recipientName: first.name
      });
      this.attendeesConfirmed = true;
      return;
    }
    const draft = this.drafts[0];
    const present = parseAttendees(draft.attendees);
    const kept = draft.attendees.split(',').map((part) => part.trim()).filter(Boolean);
    for (const contact of checked) {
      const email = contact.email.trim();
      if (email !== '' && !present.includes(email.toLowerCase())) {
        kept.push(email);
        present.push(email.toLowerCase());
      }
    }
    draft.attendees = kept.join(', ');
    this.attendeesConfirmed = true;
  }

  async deleteEvent(eventId: string, title: string): Promise<void> {
    const notch = this.notch;
    if (notch.s.busy) return;
    const generation = notch.actGeneration;
    notch.s.busy = true;
    this.busyOwner = generation;
    try {
      const answer = await invoke('voro_act_calendar_delete', { eventId, title });
      if (!this.current(generation)) return;
      notch.s.actResult = resultText(answer) || ActText.eventCancelled;
      notch.s.actPreview = null;
      notch.chatInput = '';
    } catch (error) {
      if (!this.current(generation)) return;
      notch.s.actPreview = null;
      notch.showFailure(userErrorText(error, ActText.planFailed));
    } finally {
      this.endRequest(generation);
    }
  }

  /** "Create one" on an empty update card. */
  async createInstead(): Promise<void> {
    if (!featureFlags.isEnabled(FeatureFlag.schedulingAct)) return;
    const query = this.preview?.calendar_update?.query.trim() ?? '';
    await this.planAction(query ? `Schedule a meeting with ${query}` : 'Schedule a meeting');
  }

  async saveUpdate(): Promise<void> {
    const notch = this.notch;
    const candidate = this.chosenUpdate;
    const form = this.updateForm;
    if (!candidate || !form || notch.s.busy) return;
    const generation = notch.actGeneration;
    notch.s.busy = true;
    this.busyOwner = generation;
    notch.s.error = '';
    try {
      const answer = await invoke('voro_act_calendar_update', {
        eventId: candidate.event_id,
        title: form.title.trim() || null,
        startIso: cardStart(form, this.preview?.calendar_update?.requested_start_iso || null),
        durationMinutes: roundedMinutes(form.duration),
        attendees: parseAttendees(form.attendees),
        addMeet: form.addMeet
      });
      if (!this.current(generation)) return;
      notch.s.actResult = resultText(answer) || ActText.meetingUpdated;
      this.clearUpdate();
    } catch (error) {
      if (!this.current(generation)) return;
      this.clearUpdate();
      notch.showFailure(userErrorText(error, ActText.planFailed));
    } finally {
      this.endRequest(generation);
    }
  }

  private clearUpdate(): void {
    this.notch.s.actPreview = null;
    this.notch.chatInput = '';
    this.chosenUpdate = null;
    this.updateForm = null;
  }

  // ---- confirm and cancel ---------------------------------------------------------------------------------------

  get isEmailCard(): boolean {
    return this.card === 'email';
  }

  private calendarEdits() {
    return this.drafts.map((draft) => ({
      title: draft.title.trim() || null,
      startIso: cardStart(draft, null),
      durationMinutes: roundedMinutes(draft.duration),
      attendees: parseAttendees(draft.attendees),
      addMeet: draft.addMeet
    }));
  }

  /** "Do it", "Create …", "Send", "Try again". */
  async confirmAction(): Promise<void> {
    const notch = this.notch;
    const preview = this.preview;
    if (!preview || notch.s.busy) return;
    const email = this.isEmailCard;
    if (email && attachmentsNotReady(this.attachments)) {
      const someReadyWithoutToken = this.attachments.some((item) => item.status === 'ready' && !item.token);
      notch.s.error = someReadyWithoutToken ? ActText.attachmentNoToken : ActText.attachmentUploading;
      return;
    }
    if (email) this.sendPhase = 'sending';
    const generation = notch.actGeneration;
    notch.s.busy = true;
    this.busyOwner = generation;
    notch.s.error = '';
    this.sendStartedAt = Date.now();
    const review = email ? this.reviewProposalId : null;
    try {
      const outcome = review ? await this.applyReviewProposal(review) : await this.confirmWithService(email);
      if (!this.current(generation)) return;
      if (email) await this.emailSent(outcome, generation);
      else if (this.drafts.length > 0) {
        // The workspace shows the new event; it mounts only once the notch is no longer busy with this card.
        this.endRequest(generation);
        await this.calendarCreated();
      } else {
        notch.s.actPreview = null;
        notch.s.actResult = outcome || 'Done.';
        notch.scheduleAutoClose(Delay.answerMs);
      }
    } catch (error) {
      if (this.current(generation)) this.confirmFailed(error, email, review !== null);
    } finally {
      this.endRequest(generation);
    }
  }

  private async confirmWithService(email: boolean): Promise<string> {
    const emailEdits = email
      ? {
          to: this.to.trim() || null,
          subject: this.subject.trim() || null,
          body: this.body,
          attachment_tokens: readyAttachmentTokens(this.attachments)
        }
      : null;
    const calendarEdits = this.drafts.length > 0 ? this.calendarEdits() : null;
    return resultText(await invoke('voro_act_confirm', { emailEdits, calendarEdits }));
  }

  /** An e-mail prepared in the review queue is sent by applying its review update. */
  private async applyReviewProposal(id: string): Promise<string> {
    const fields = { subject: this.subject, body: this.body };
    await crmRequest('PATCH', `/v1/review/updates/${pathId(id)}`, { fields });
    const answer = await crmRequest('POST', `/v1/review/updates/${pathId(id)}/apply`, { email_confirmation: fields });
    if (!isRecord(answer) || answer.status !== 'applied') {
      const reason = isRecord(answer) && typeof answer.error === 'string' ? answer.error.trim() : '';
      throw new Error(reason || ActText.reviewQueueFailed);
    }
    await invoke('voro_act_cancel').catch(() => {});
    try {
      this.notch.workspace?.refreshReview();
    } catch (error) {
      warn('review refresh failed', error);
    }
    return ActText.reviewQueued;
  }

  private async emailSent(outcome: string, generation: number): Promise<void> {
    const waited = Date.now() - this.sendStartedAt;
    if (waited < MIN_SEND_MS) await sleep(MIN_SEND_MS - waited);
    if (!this.current(generation)) return;
    this.attachments = [];
    this.notch.chatInput = '';
    this.drafts = [];
    this.sendPhase = isQueuedOutcome(outcome) ? 'queued' : 'sent';
    this.outcomeTimer = setTimeout(() => {
      this.outcomeTimer = null;
      if (this.current(generation)) void this.finishCompose();
    }, COMPOSE_OUTCOME_MS);
  }

  private async calendarCreated(): Promise<void> {
    const notch = this.notch;
    const first = this.drafts[0];
    const startIso = fromLocalInput(first.start);
    const startMs = startIso ? new Date(startIso).getTime() : NaN;
    const title = first.title.trim() || 'Event';
    const when = Number.isFinite(startMs) ? shortWhen(startMs) : '';
    const message = when ? `${title} · ${when}` : `${title} created.`;
    const start = Number.isFinite(startMs) ? startMs : Date.now();
    const minutes = Math.max(5, first.duration > 0 ? first.duration : 30);
    notch.s.actPreview = null;
    this.drafts = [];
    try {
      const workspace = await notch.revealWorkspace();
      workspace.showCalendarCreated({ message, title, startMs: start, endMs: start + minutes * 60_000 });
    } catch (error) {
      // The event exists; without the workspace the result is told in the answer card instead.
      warn('notch_open_workspace failed after calendar create', error);
      notch.s.actResult = message;
      notch.scheduleAutoClose(Delay.answerMs);
    }
  }

  private confirmFailed(error: unknown, email: boolean, review: boolean): void {
    const notch = this.notch;
    const text = userErrorText(error, SEND_FAILED);
    if (review) {
      notch.s.error = text;
      this.sendPhase = 'editing';
      return;
    }
    const retryable = isRetryable(error);
    if (email) {
      this.sendPhase = 'error';
      this.retryable = retryable;
      notch.s.error = text;
      if (!retryable) {
        this.deleteAttachments();
        this.drafts = [];
      }
      return;
    }
    if (!retryable) {
      notch.s.actPreview = null;
      this.deleteAttachments();
      this.drafts = [];
    }
    notch.showFailure(text);
  }

  /** After "sent"/"queued", or "Close" on an error that cannot be retried. */
  async finishCompose(): Promise<void> {
    const notch = this.notch;
    const kind = this.composeKind;
    notch.actGeneration += 1;
    this.resetCompose(false);
    notch.s.actPreview = null;
    notch.s.error = '';
    notch.chatInput = '';
    if (kind === 'inbox') {
      if (!notch.workspaceOpen) void notch.openWorkspace();
      return;
    }
    notch.collapseNotch(true);
  }

  /** "Back to draft", and "Try again" which confirms once more. */
  backToDraft(): void {
    if (this.sendPhase === 'error' && this.retryable) {
      this.sendPhase = 'editing';
      this.notch.s.error = '';
    }
  }

  async tryAgain(): Promise<void> {
    this.backToDraft();
    await this.confirmAction();
  }

  async cancel(): Promise<void> {
    const notch = this.notch;
    const shown = notch.s.actPreview;
    try {
      await invoke('voro_act_cancel');
    } catch (error) {
      notch.s.error = userErrorText(error, ActText.planFailed);
    }
    const replaced = notch.s.actPreview !== shown && isRecord(notch.s.actPreview) && notch.s.actPreview.email !== null;
    if (replaced) return;
    notch.s.actPreview = null;
    this.deleteAttachments();
    this.drafts = [];
    notch.actGeneration += 1;
    notch.scheduleAutoClose(Delay.cancelledPreviewMs);
  }

  private deleteAttachments(): void {
    const uploaded = this.attachments;
    this.attachments = [];
    for (const item of uploaded) void deleteAttachmentUpload(item).catch(() => {});
  }

  /** Compose fields, attachments (deleted on the server only when asked) and calendar drafts. */
  resetCompose(deleteUploads: boolean): void {
    if (deleteUploads) this.deleteAttachments();
    else this.attachments = [];
    if (this.outcomeTimer) clearTimeout(this.outcomeTimer);
    this.outcomeTimer = null;
    this.composeKind = 'general';
    this.reviewProposalId = null;
    this.to = '';
    this.subject = '';
    this.body = '';
    this.sendPhase = 'editing';
    this.retryable = false;
    this.drafts = [];
    this.chosenUpdate = null;
    this.updateForm = null;
    this.proposal = null;
  }

  // ---- scheduling replies ---------------------------------------------------------------------------------------

  async loadReplies(): Promise<void> {
    const generation = this.notch.accountGeneration;
    let replies: SchedulingReply[] = [];
    try {
      replies = readSchedulingReplies(await invoke('scheduling_list_replied'));
    } catch {
      replies = [];
    }
    if (generation === this.notch.accountGeneration) this.replies = replies;
  }

  private async checkReplies(): Promise<void> {
    await invoke('voro_scheduling_check_replies').catch(() => {});
    await this.loadReplies();
  }

  /** The workspace's "book" on a scheduling reply. */
  async openReply(proposalId: string): Promise<void> {
    const notch = this.notch;
    notch.workspaceOpen = false;
    notch.pinned = false;
    await this.checkReplies();
    let reply = this.replies.find((entry) => entry.proposal_id === proposalId);
    if (!reply) {
      const fresh = await invoke('scheduling_list_replied').then(readSchedulingReplies, () => []);
      reply = fresh.find((entry) => entry.proposal_id === proposalId);
    }
    if (!reply) {
      // The service drops a reply once its meeting is booked, while a row that offered it can still be on screen.
      notch.showFailure(this.booked.has(proposalId) ? ActText.replyBooked : ActText.replyNotFound);
      return;
    }
    if (notch.s.actPreview !== null) return;
    this.showReply(reply);
    notch.s.voroState = 'confirm_act';
    notch.closing = false;
    notch.expanded = true;
  }

  private showReply(reply: SchedulingReply): void {
    const planned = toLocalInput(plannedReplyStart(reply));
    this.replyForm = {
      title: reply.title,
      start: planned || defaultReplyStart(),
      shownStart: planned,
      duration: reply.duration_minutes,
      addMeet: true,
      attendees: ''
    };
    this.notch.schedulingEditing = false;
    this.notch.s.schedulingReply = reply;
    this.notch.expanded = true;
  }

  async selectSlot(slotIndex: number): Promise<void> {
    const reply = this.reply;
    if (!reply) return;
    try {
      const answer = await invoke('voro_scheduling_select_slot', { proposalId: reply.proposal_id, slotIndex });
      const updated = readSchedulingReplies([answer])[0];
      if (updated && this.reply?.proposal_id === reply.proposal_id) this.showReply(updated);
    } catch (error) {
      this.notch.s.error = userErrorText(error, SEND_FAILED);
    }
  }

  /** An alternative slot's start goes into the form. */
  useAlternative(startIso: string): void {
    this.replyForm.start = toLocalInput(startIso);
    this.notch.schedulingEditing = true;
  }

  async book(): Promise<void> {
    const notch = this.notch;
    const reply = this.reply;
    if (!reply || notch.s.busy) return;
    const planned = plannedReplyStart(reply);
    const startIso = cardStart(this.replyForm, planned) || planned;
    if (startIso === '') {
      notch.s.error = ActText.pickTime;
      return;
    }
    const generation = notch.actGeneration;
    notch.s.busy = true;
    this.busyOwner = generation;
    notch.s.error = '';
    try {
      const answer = await invoke('voro_act_scheduling_book', {
        proposalId: reply.proposal_id,
        title: this.replyForm.title.trim() || `Call with ${reply.recipient_name}`,
        startIso,
        durationMinutes: roundedMinutes(this.replyForm.duration) ?? reply.duration_minutes,
        recipientEmail: reply.recipient_email,
        internalTeam: reply.internal_team,
        addMeet: this.replyForm.addMeet
      });
      if (!this.current(generation)) return;
      notch.s.actResult = resultText(answer) || ActText.inviteSent;
      notch.s.schedulingReply = null;
      notch.s.voroState = 'capturing';
      this.replies = this.replies.filter((entry) => entry.proposal_id !== reply.proposal_id);
      this.booked.add(reply.proposal_id);
      notch.scheduleAutoClose(Delay.answerMs);
    } catch (error) {
      if (!this.current(generation)) return;
      notch.s.schedulingReply = null;
      notch.showFailure(userErrorText(error, SEND_FAILED));
    } finally {
      this.endRequest(generation);
    }
  }

  /** "Draft reply": the service drafts an answer to the reply, which opens as an e-mail to its sender. */
  async draftReplyToReply(): Promise<void> {
    const notch = this.notch;
    const reply = this.reply;
    if (!reply || notch.s.busy) return;
    const generation = this.beginRequest();
    let draft: unknown;
    try {
      draft = await invoke('home_draft_reply', { emailId: reply.proposal_id, direction: REPLY_DIRECTION });
    } catch (error) {
      if (this.current(generation)) notch.s.error = userErrorText(error, ActText.planFailed);
      return;
    } finally {
      this.endRequest(generation);
    }
    if (!this.current(generation) || !isRecord(draft)) return;
    notch.s.schedulingReply = null;
    notch.schedulingEditing = false;
    await this.composeEmail({ to: reply.recipient_email, subject: textOrNull(draft.subject) ?? '', body: textOrNull(draft.body) ?? '' });
  }

  /** "Not yet" and "✕". */
  closeReply(): void {
    const notch = this.notch;
    notch.s.schedulingReply = null;
    notch.schedulingEditing = false;
    notch.s.voroState = 'capturing';
    notch.s.actPreview = null;
    notch.requestLabel = '';
    notch.collapseNotch(true);
  }

  // ---- agent runs -----------------------------------------------------------------------------------------------

  /** Publishes the planning, confirmation and draft entries when they changed. */
  publishRuns(drafting: 'planning' | 'running' | null): void {
    const notch = this.notch;
    const runs: { id: string; label: string; detail?: string; status: string }[] = [];
    const preview = this.preview;
    if (notch.s.busy && preview === null && this.planningLine !== '') {
      runs.push({ id: 'plan', label: this.planningLine || notch.requestLabel || 'Planning your request', status: 'planning' });
    }
    if (preview !== null) {
      const detail = preview.email
        ? `Email · ${this.to || preview.email.to}`
        : preview.drive
          ? `Drive · ${preview.drive.file_name}`
          : undefined;
      runs.push({
        id: 'act',
        label: preview.summary || notch.requestLabel || 'Confirm action',
        ...(detail ? { detail } : {}),
        status: notch.s.busy ? 'running' : 'awaiting_confirm'
      });
    }
    if (drafting) runs.push({ id: 'draft', label: 'Drafting reply', status: drafting });
    const key = JSON.stringify(runs);
    if (key === this.lastRuns) return;
    this.lastRuns = key;
    const startedAt = Date.now();
    void emit(PageEvents.agentRuns, { runs: runs.map((run) => ({ ...run, started_at: startedAt })) }).catch(() => {});
  }
}
