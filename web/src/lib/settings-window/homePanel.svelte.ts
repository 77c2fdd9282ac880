import { invoke, listen, type UnlistenFn } from '$lib/bridge/native';
import { isRecord, PageEvents } from '$lib/bridge/events';
import { Fallback, userErrorText } from '$lib/errors/errorText';
import { precallDossier, reportSecondDayReturn, productEvent } from '$lib/helpers/session';
import { FeatureFlag, featureFlags } from '$lib/stores/featureFlags';
import { crmRequest, pathId } from '$lib/workspace/crm';
import { loadInboxNeedsYou, loadInboxStack } from '$lib/workspace/inbox';
import { applyCallReviewUpdates, dismissPostCall, isCallProcessing, loadLatestCallCard, type LatestCallCard } from '$lib/workspace/postCall';
import { loadPromises, markPromiseKept } from '$lib/workspace/calls';
import {
  NO_SESSION,
  currentOrNextEvent,
  homeBlocks,
  incomingErrorText,
  isStuck,
  nudgeText,
  readCalendar,
  readHandoffs,
  readMembers,
  readReviewRows,
  readSessionRoles,
  reassignChoices,
  HANDOFF_FALLBACK,
  type CalendarEvent,
  type Handoff,
  type Member,
  type ReviewRow,
  type SessionRoles
} from './homeModel';
import { draftReplyArgs, readBrief, type Brief } from './precallBrief';
import { readPromises, type PromiseLedger } from './promises';

/**
 * The Home view's state and loads. Each block loads and fails on its own; every answer is dropped when a newer
 * request of its kind started meanwhile or the view went away.
 */

const MINUTE_MS = 60_000;
const MAIL_STATUS_MS = 30_000;
const POST_CALL_POLL_MS = 2_000;
const POST_CALL_POLL_LIMIT_MS = 90_000;
export const REVIEW_FETCH = 6;
export const REVIEW_DRAWN = 4;

export type ReviewOutcome = { ok: true } | { ok: false; error: string };

/** An apply answer other than "applied" fails with its own error, else the caller's sentence. */
async function applyReviewUpdate(id: string, fallback: string): Promise<Record<string, unknown>> {
  const answer = await crmRequest('POST', `/v1/review/updates/${pathId(id)}/apply`);
  const record = isRecord(answer) ? answer : {};
  if (record.status !== 'applied') {
    const error = typeof record.error === 'string' ? record.error.trim() : '';
    throw new Error(error || fallback);
  }
  return record;
}

export class HomePanelModel {
  now = $state(Date.now());
  roles = $state<SessionRoles>(NO_SESSION);
  handoffsOn = $state(false);
  members = $state<Member[]>([]);

  teamHandoffs = $state<Handoff[]>([]);
  teamLoading = $state(false);
  teamError = $state('');
  teamStatus = $state('');
  incoming = $state<Handoff[]>([]);
  incomingLoading = $state(false);
  incomingError = $state('');
  accepted = $state<{ contactId: string; name: string } | null>(null);
  prepping = $state(false);
  openBriefId = $state<string | null>(null);
  declineFormId = $state<string | null>(null);
  declineReason = $state('');
  reassignFormId = $state<string | null>(null);
  reassignTo = $state('');
  handoffBusyId = $state<string | null>(null);

  calendarLoading = $state(true);
  calendarError = $state('');
  calendarConnected = $state<boolean | null>(null);
  events = $state<CalendarEvent[]>([]);
  gmailConnected = $state(true);
  needsYou = $state<Record<string, unknown>[]>([]);

  brief = $state<Brief | null>(null);
  briefLoading = $state(false);
  briefError = $state('');
  briefEventId: string | null = null;
  savingProposalId = $state<string | null>(null);
  drafting = $state(false);

  postCall = $state<LatestCallCard | null>(null);
  postCallLoading = $state(false);
  postCallError = $state('');
  applyAllBusy = $state(false);

  review = $state<ReviewRow[]>([]);
  reviewLoading = $state(true);
  reviewError = $state('');
  reviewBusy = $state(false);
  reviewBusyId = $state<string | null>(null);

  mailStatus = $state<unknown>(null);
  revivalCount = $state(0);
  promises = $state<PromiseLedger>({ youOwe: [], theyOwe: [] });
  ledgerOpen = $state(false);
  promiseSavingId = $state<string | null>(null);

  private seq = { calendar: 0, brief: 0, postCall: 0, review: 0, team: 0, incoming: 0, roles: 0 };
  private gone = false;
  private cleanups: (() => void)[] = [];
  private pollStartedAt: number | null = null;

  constructor(private readonly clock: () => number = Date.now) {
    this.now = clock();
  }

  get blocks() {
    return homeBlocks(this.roles, this.handoffsOn, this.incoming.length);
  }

  get currentEvent(): CalendarEvent | null {
    return currentOrNextEvent(this.events, this.now);
  }

  get pendingTeam(): Handoff[] {
    return this.teamHandoffs.filter((handoff) => handoff.status === 'pending');
  }

  get declinedTeam(): Handoff[] {
    return this.teamHandoffs.filter((handoff) => handoff.status === 'declined').slice(0, 5);
  }

  get stuckCount(): number {
    return this.pendingTeam.filter((handoff) => isStuck(handoff, this.now)).length;
  }

  get aeMembers(): Member[] {
    return this.members.filter((member) => member.salesRole === 'ae');
  }

  async start(): Promise<void> {
    reportSecondDayReturn('home', this.clock);
    await featureFlags.ensureLoaded();
    if (this.gone) return;
    this.handoffsOn = featureFlags.isEnabled(FeatureFlag.handoffWorkflows);
    await this.loadRoles();
    void this.loadCalendar();
    void this.loadInbox();
    void this.loadIncoming();
    void this.loadReview();
    void this.loadPostCall();
    void this.loadMailStatus();
    void this.loadRevival();
    void this.loadPromises();

    const every = (ms: number, work: () => void) => {
      const timer = setInterval(work, ms);
      this.cleanups.push(() => clearInterval(timer));
    };
    every(MINUTE_MS, () => {
      this.now = this.clock();
      void this.loadCalendar();
    });
    every(MINUTE_MS, () => {
      void this.loadReview();
      void this.loadMailStatus();
      void this.loadHandoffsForRole();
    });
    every(MAIL_STATUS_MS, () => void this.loadMailStatus());
    const onFocus = () => {
      this.now = this.clock();
      void this.loadRoles().then(() => this.loadHandoffsForRole());
      void this.loadCalendar();
      void this.loadReview();
      void this.loadInbox();
      void this.loadMailStatus();
    };
    window.addEventListener('focus', onFocus);
    this.cleanups.push(() => window.removeEventListener('focus', onFocus));
    try {
      const stop: UnlistenFn = await listen(PageEvents.callEnded, () => {
        void this.loadPostCall();
        void this.loadReview();
        void this.reloadBrief();
      });
      if (this.gone) stop();
      else this.cleanups.push(stop);
    } catch (error) {
      console.warn('home could not hear call endings', error);
    }
  }

  tearDown(): void {
    this.gone = true;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
  }

  private take(kind: keyof HomePanelModel['seq']): () => boolean {
    const mine = ++this.seq[kind];
    return () => !this.gone && mine === this.seq[kind];
  }

  async loadRoles(): Promise<void> {
    const current = this.take('roles');
    let roles = NO_SESSION;
    try {
      roles = readSessionRoles(await invoke('get_session_authorization'));
    } catch {
      // Without a readable session the page shows the blocks of nobody in particular.
    }
    if (!current()) return;
    this.roles = roles;
    if (roles.salesRole === 'manager') {
      void this.loadMembers();
      void this.loadTeam();
    }
  }

  async loadMembers(): Promise<void> {
    try {
      const members = readMembers(await invoke('team_list_members'));
      if (!this.gone) this.members = members;
    } catch {
      // Without members the role tiles count nobody and reassigning stays disabled.
    }
  }

  loadHandoffsForRole(): Promise<void> {
    return this.roles.salesRole === 'manager' ? this.loadTeam() : this.loadIncoming();
  }

  async loadTeam(): Promise<void> {
    const current = this.take('team');
    this.teamLoading = this.teamHandoffs.length === 0;
    try {
      const handoffs = readHandoffs(await invoke('handoff_list_team'));
      if (!current()) return;
      this.teamHandoffs = handoffs;
      this.teamError = '';
    } catch (error) {
      if (current()) this.teamError = userErrorText(error, HANDOFF_FALLBACK);
    } finally {
      if (current()) this.teamLoading = false;
    }
  }

  async loadIncoming(): Promise<void> {
    if (this.roles.salesRole === 'manager') return;
    const current = this.take('incoming');
    this.incomingLoading = this.incoming.length === 0;
    try {
      const handoffs = readHandoffs(await invoke('handoff_list_inbox'));
      if (!current()) return;
      this.incoming = handoffs.filter((handoff) => handoff.status === 'pending');
      this.incomingError = '';
    } catch (error) {
      if (!current()) return;
      this.incoming = [];
      this.incomingError = incomingErrorText(error, this.roles.hasSession);
    } finally {
      if (current()) this.incomingLoading = false;
    }
  }

  private async handoffAction(handoff: Handoff, work: () => Promise<void>, onError: (text: string) => void): Promise<void> {
    if (this.handoffBusyId !== null) return;
    this.handoffBusyId = handoff.id;
    try {
      await work();
    } catch (error) {
      if (!this.gone) onError(userErrorText(error, HANDOFF_FALLBACK));
    } finally {
      if (!this.gone) this.handoffBusyId = null;
    }
  }

  accept(handoff: Handoff): Promise<void> {
    return this.handoffAction(
      handoff,
      async () => {
        await invoke('handoff_accept', { handoffId: handoff.id });
        if (this.gone) return;
        this.incoming = this.incoming.filter((entry) => entry.id !== handoff.id);
        this.openBriefId = null;
        this.declineFormId = null;
        this.accepted = { contactId: handoff.contactId, name: handoff.brief.contactName };
      },
      (text) => (this.incomingError = text)
    );
  }

  decline(handoff: Handoff): Promise<void> {
    const reason = this.declineReason.trim();
    return this.handoffAction(
      handoff,
      async () => {
        await invoke('handoff_decline', { handoffId: handoff.id, reason: reason || null });
        if (this.gone) return;
        this.incoming = this.incoming.filter((entry) => entry.id !== handoff.id);
        this.declineFormId = null;
        this.declineReason = '';
      },
      (text) => (this.incomingError = text)
    );
  }

  async prepForCall(): Promise<void> {
    const accepted = this.accepted;
    if (!accepted || this.prepping) return;
    this.prepping = true;
    try {
      await invoke('crm_prep_for_call', { contactId: accepted.contactId });
      await invoke('crm_open');
      if (!this.gone) this.accepted = null;
    } catch (error) {
      if (!this.gone) this.incomingError = userErrorText(error, HANDOFF_FALLBACK);
    } finally {
      if (!this.gone) this.prepping = false;
    }
  }

  openReassign(handoff: Handoff): void {
    this.reassignFormId = handoff.id;
    this.reassignTo = reassignChoices(this.members, handoff)[0]?.userId ?? '';
  }

  confirmReassign(handoff: Handoff): Promise<void> {
    const toUserId = this.reassignTo;
    if (toUserId === '') return Promise.resolve();
    return this.handoffAction(
      handoff,
      async () => {
        if (handoff.status === 'declined') {
          await invoke('handoff_create', { contactId: handoff.contactId, dealId: handoff.brief.dealId, toUserId, note: 'Manager reassignment' });
        } else {
          await invoke('handoff_reassign', { handoffId: handoff.id, toUserId });
        }
        if (this.gone) return;
        this.reassignFormId = null;
        await this.loadTeam();
      },
      (text) => (this.teamError = text)
    );
  }

  async nudge(handoff: Handoff): Promise<void> {
    try {
      await navigator.clipboard.writeText(nudgeText(handoff, this.members, this.now));
      this.teamStatus = 'Copied hand-off summary to clipboard.';
    } catch {
      this.teamStatus = 'Could not copy — check clipboard permissions.';
    }
  }

  async loadCalendar(): Promise<void> {
    const current = this.take('calendar');
    try {
      const calendar = readCalendar(await invoke('home_calendar_google', { tzOffsetMinutes: -new Date(this.clock()).getTimezoneOffset() }));
      if (!current()) return;
      this.calendarConnected = calendar.connected;
      this.events = calendar.events;
      this.calendarError = '';
    } catch (error) {
      if (!current()) return;
      this.events = [];
      this.calendarError = userErrorText(error, Fallback.calendar);
    } finally {
      if (current()) this.calendarLoading = false;
    }
    this.followEvent();
  }

  /** Loads the brief again when the current or next meeting is another one than the brief was loaded for. */
  private followEvent(): void {
    const id = this.currentEvent?.id ?? null;
    if (id === this.briefEventId) return;
    this.briefEventId = id;
    void this.reloadBrief();
  }

  async reloadBrief(): Promise<void> {
    const current = this.take('brief');
    const eventId = this.briefEventId;
    if (eventId === null) {
      this.brief = null;
      this.briefLoading = false;
      return;
    }
    this.briefLoading = true;
    this.briefError = '';
    try {
      const brief = readBrief(await precallDossier(eventId, [], -new Date(this.clock()).getTimezoneOffset()));
      if (current()) this.brief = brief;
    } catch (error) {
      if (current()) this.briefError = userErrorText(error, Fallback.precallBrief);
    } finally {
      if (current()) this.briefLoading = false;
    }
  }

  async loadInbox(): Promise<void> {
    try {
      const stack = await loadInboxStack('inbox');
      if (!this.gone) this.gmailConnected = (stack as { connected?: unknown }).connected !== false;
    } catch (error) {
      console.warn('home inbox load failed', userErrorText(error, Fallback.inbox));
    }
    try {
      const needs = await loadInboxNeedsYou();
      const rows = Array.isArray(needs) ? needs : isRecord(needs) && Array.isArray(needs.items) ? needs.items : [];
      if (!this.gone) this.needsYou = rows.filter(isRecord);
    } catch (error) {
      console.warn('home needs-you load failed', userErrorText(error, Fallback.inbox));
    }
  }

  async addBriefPersonToCrm(proposalId: string): Promise<void> {
    if (this.savingProposalId !== null) return;
    this.savingProposalId = proposalId;
    try {
      const applied = await applyReviewUpdate(proposalId, 'Voro could not save this contact.');
      if (this.gone || !this.brief) return;
      const ref = typeof applied.applied_ref === 'string' ? applied.applied_ref : null;
      this.brief = {
        ...this.brief,
        people: this.brief.people.map((person) =>
          person.contactProposalId === proposalId ? { ...person, inCrm: true, contactId: ref ?? person.contactId ?? null, contactProposalId: null } : person
        )
      };
      this.review = this.review.filter((row) => row.id !== proposalId);
    } catch (error) {
      if (!this.gone) this.briefError = userErrorText(error, Fallback.crmUpdate);
    } finally {
      if (!this.gone) this.savingProposalId = null;
    }
  }

  async draftReply(): Promise<void> {
    const args = this.brief ? draftReplyArgs(this.brief) : null;
    if (!args || this.drafting) return;
    this.drafting = true;
    try {
      await invoke('voro_draft_reply', args);
    } catch (error) {
      if (!this.gone) this.briefError = userErrorText(error, Fallback.precallBrief);
    } finally {
      if (!this.gone) this.drafting = false;
    }
  }

  async loadPostCall(): Promise<void> {
    const current = this.take('postCall');
    this.postCallLoading = true;
    try {
      const card = await loadLatestCallCard(this.clock);
      if (!current()) return;
      const wasProcessing = this.postCall !== null && isCallProcessing(this.postCall.state);
      this.postCall = card;
      this.postCallError = '';
      this.pollWhileProcessing(card, wasProcessing);
    } catch (error) {
      if (current()) this.postCallError = userErrorText(error, Fallback.postCallSummary);
    } finally {
      if (current()) this.postCallLoading = false;
    }
  }

  private pollWhileProcessing(card: LatestCallCard | null, wasProcessing: boolean): void {
    if (card && isCallProcessing(card.state)) {
      this.pollStartedAt ??= this.clock();
      if (this.clock() - this.pollStartedAt < POST_CALL_POLL_LIMIT_MS) {
        const timer = setTimeout(() => void this.loadPostCall(), POST_CALL_POLL_MS);
        this.cleanups.push(() => clearTimeout(timer));
      }
      return;
    }
    this.pollStartedAt = null;
    if (wasProcessing) {
      void this.loadReview();
      void this.reloadBrief();
    }
  }

  dismissPostCallCard(): void {
    if (this.postCall) dismissPostCall(this.postCall.callId);
    this.postCall = null;
    this.postCallError = '';
  }

  openCallReview(withDraft: boolean, thenOpenReview: (() => void) | null): void {
    const card = this.postCall;
    if (!card) return;
    productEvent(withDraft ? 'retention_follow_up_review_opened' : 'retention_crm_review_opened', 'home');
    invoke('crm_open_call_review', { callId: card.callId })
      .catch((error) => console.warn('crm_open_call_review failed', error))
      .finally(() => thenOpenReview?.());
  }

  async applyAllPostCall(): Promise<void> {
    const card = this.postCall;
    if (!card || this.applyAllBusy) return;
    this.applyAllBusy = true;
    try {
      const applied = await applyCallReviewUpdates(card.callId);
      if (!this.gone && applied > 0 && this.postCall?.callId === card.callId) {
        this.postCall = { ...this.postCall, reviewCount: Math.max(0, this.postCall.reviewCount - applied), reviewPreviews: [] };
      }
      void this.loadReview();
    } catch (error) {
      if (!this.gone) this.postCallError = userErrorText(error, Fallback.crmUpdate);
    } finally {
      if (!this.gone) this.applyAllBusy = false;
    }
  }

  async loadReview(): Promise<void> {
    const current = this.take('review');
    try {
      const rows = readReviewRows(await crmRequest('GET', `/v1/review/updates?status=proposed&limit=${REVIEW_FETCH}`));
      if (!current()) return;
      this.review = rows;
      this.reviewError = '';
    } catch (error) {
      if (current()) this.reviewError = userErrorText(error, Fallback.reviewQueue);
    } finally {
      if (current()) this.reviewLoading = false;
    }
  }

  private async approveOne(row: ReviewRow): Promise<void> {
    await applyReviewUpdate(row.id, 'Voro could not apply that change.');
    if (!this.gone) this.review = this.review.filter((entry) => entry.id !== row.id);
  }

  private async reviewAction(work: () => Promise<void>): Promise<void> {
    if (this.reviewBusy) return;
    this.reviewBusy = true;
    try {
      await work();
    } catch (error) {
      if (!this.gone) this.reviewError = userErrorText(error, Fallback.crmUpdate);
    } finally {
      if (!this.gone) {
        this.reviewBusy = false;
        this.reviewBusyId = null;
      }
    }
  }

  approve(row: ReviewRow): Promise<void> {
    this.reviewBusyId = row.id;
    return this.reviewAction(() => this.approveOne(row));
  }

  dismiss(row: ReviewRow): Promise<void> {
    return this.reviewAction(async () => {
      await crmRequest('POST', `/v1/review/updates/${pathId(row.id)}/dismiss`);
      if (!this.gone) this.review = this.review.filter((entry) => entry.id !== row.id);
    });
  }

  /** Every fetched update, drawn or not, one after another. */
  approveAll(): Promise<void> {
    if (this.review.length === 0) return Promise.resolve();
    return this.reviewAction(async () => {
      for (const row of [...this.review]) {
        this.reviewBusyId = row.id;
        await this.approveOne(row);
      }
    });
  }

  async loadMailStatus(): Promise<void> {
    try {
      const status = await invoke('email_sync_status');
      if (!this.gone) this.mailStatus = status;
    } catch {
      if (!this.gone) this.mailStatus = null;
    }
  }

  async loadRevival(): Promise<void> {
    try {
      const insights = await invoke('revival_insights');
      const candidates = isRecord(insights) && Array.isArray(insights.candidates) ? insights.candidates : [];
      if (!this.gone) this.revivalCount = candidates.length;
    } catch {
      if (!this.gone) this.revivalCount = 0;
    }
  }

  async loadPromises(): Promise<void> {
    try {
      const ledger = readPromises(await loadPromises());
      if (!this.gone) this.promises = ledger;
    } catch {
      if (!this.gone) this.promises = { youOwe: [], theyOwe: [] };
    }
  }

  async markKept(promiseId: string): Promise<void> {
    if (this.promiseSavingId !== null) return;
    this.promiseSavingId = promiseId;
    try {
      await markPromiseKept(promiseId);
      await this.loadPromises();
    } catch (error) {
      console.warn('mark promise kept failed', error);
    } finally {
      if (!this.gone) this.promiseSavingId = null;
    }
  }

  async openRevival(onOpenReview: () => void): Promise<void> {
    try {
      await invoke('crm_open_review_queue', { sourceFilter: 'revival' });
    } catch {
      onOpenReview();
    }
  }

  inviteTeammate(): void {
    invoke('settings_open', { section: 'team' }).catch((error) => console.warn('could not open team settings', error));
  }
}
