import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { Fallback, userErrorText } from '$lib/errors/errorText';
import { dossierIsForMeeting, precallDossier } from '$lib/helpers/session';
import { cleanSubject, isEventRegistration } from '$lib/inbox/loopModel';
import type { CalendarCreated } from '$lib/notch/workspaceHandle';
import { asList } from '$lib/workspace/crm';
import { loadPromises, markPromiseKept, openReviewQueue, setCallActionCompleted } from '$lib/workspace/calls';
import { currentOrNextEvent, isMeetingEvent, shouldAutoOpenDossier, type DayEvent } from '$lib/workspace/dayCalendar';
import { loadInboxThread, type InboxRow } from '$lib/workspace/inbox';
import { isCallProcessing, loadLatestCallCard, type LatestCallCard } from '$lib/workspace/postCall';
import type { WorkspaceFrameModel } from '$lib/workspace/frame/workspaceFrame.svelte';
import { createdEventStays, handledLaneText, needsLaneText, tzOffsetMinutes, type CreatedEvent } from './homeLanes';

/**
 * Home's data and behaviour: today's calendar and the next meeting's dossier (opened by itself shortly before the
 * meeting), the three lanes, the needs list and the first-run hand-off. Every load carries the activation's request
 * number, so an answer that arrives after a newer activation is dropped.
 */

export const DOSSIER_MISMATCH = 'Voro couldn’t verify this meeting against the connected calendar. Refresh Calendar and try again.';
export const DOSSIER_FAILED = 'Could not load pre-call brief — try again.';
export const HOME_RELOAD_MS = 30_000;
const CARD_POLL_MS = 2_000;
const CARD_POLL_LIMIT_MS = 90_000;
const THREAD_TEXT_LIMIT = 1_800;

export interface RevivalCandidate {
  company_name?: string | null;
  contact_name?: string | null;
  days_since_touch?: number | null;
}

export interface HomeCallbacks {
  onCalendarEvent(title: string, details: string): void;
  onGoReview(): void;
}

function readEvent(value: unknown): DayEvent | null {
  if (!isRecord(value) || typeof value.id !== 'string') return null;
  const startMs = Number(value.startMs);
  const endMs = Number(value.endMs);
  if (!Number.isFinite(startMs) || !Number.isFinite(endMs)) return null;
  const attendees = Array.isArray(value.attendees) ? value.attendees.length : 0;
  return {
    id: value.id,
    title: textOrNull(value.title) ?? '',
    startMs,
    endMs,
    meetingUrl: textOrNull(value.meetingUrl),
    attendeeCount: typeof value.attendeeCount === 'number' ? value.attendeeCount : attendees
  };
}

const anchorKind = (dossier: unknown) => (isRecord(dossier) ? textOrNull(dossier.anchorKind) : null);

export class HomeModel {
  ownName: string | null = $state(null);
  loadedEvents: DayEvent[] = $state([]);
  created: CreatedEvent | null = $state(null);
  calendarConnected = $state(false);
  calendarLoading = $state(false);
  /** Why the last calendar read failed: a connected calendar that could not be read is not "not connected". */
  calendarError = $state('');
  nextMeeting: DayEvent | null = $state(null);
  dossier: unknown = $state(null);
  dossierEventId: string | null = $state(null);
  dossierLoading = $state(false);
  dossierError = $state('');
  autoOpenedEventId: string | null = null;
  promises: InboxRow[] = $state([]);
  /** Why the last read of the promises failed; empty when it did not. */
  promisesError = $state('');
  card: LatestCallCard | null = $state(null);
  cardLoading = $state(false);
  /** Why the latest call could not be checked; empty when it could. */
  cardError = $state('');
  revival: RevivalCandidate | null = $state(null);
  handledOpen = $state(false);
  notice = $state('');
  newEventStart: number | null = $state(null);
  promiseBusyId: string | null = $state(null);
  taskBusyId: string | null = $state(null);
  savingProposalId: string | null = $state(null);
  saveError = $state('');
  undoingId: string | null = $state(null);
  nowMs = $state(Date.now());
  /** The dismissable error of a needs-list action. */
  needsError = $state('');

  private request = 0;
  private cardRequest = 0;
  private cardPoll: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly frame: WorkspaceFrameModel,
    private readonly callbacks: HomeCallbacks,
    private readonly now: () => number = Date.now
  ) {}

  get events(): DayEvent[] {
    return this.created ? [...this.loadedEvents, this.created.event] : this.loadedEvents;
  }

  get approvals(): number {
    const review = this.frame.review;
    return review.updates.filter((update) => update.status === 'proposed').length + review.unlinkedCalls.length;
  }

  get actions(): number {
    return this.promises.filter((row) => !isEventRegistration(row)).length + this.frame.review.tasks.length;
  }

  /** A lane whose reads failed says so rather than "Nothing waiting": nothing is known to be waiting or not. */
  get needsText(): string {
    const failed = this.frame.review.error || this.promisesError;
    if (failed && this.approvals + this.actions === 0) return failed;
    return needsLaneText(this.approvals, this.actions);
  }

  get handledText(): string {
    return handledLaneText({ loading: this.cardLoading, failed: this.cardError !== '', card: this.card, appliedCount: this.frame.review.applied.length });
  }

  private current(request: number): boolean {
    return request === this.request;
  }

  /** Each time Home becomes the open tab, and after sign-in. */
  activate(): void {
    const request = ++this.request;
    this.nowMs = this.now();
    void this.frame.loadConnections();
    this.frame.homeMode = 'command';
    void this.loadCalendar(request);
    this.loadRest(request);
  }

  private loadRest(request: number): void {
    void this.loadPromises(request);
    void this.loadCard();
    void this.frame.review.load();
    void this.frame.records.loadContacts();
    void this.loadOwnName(request);
    void this.loadRevival(request);
  }

  /** Every 30 s while Home is open. */
  tick(): void {
    this.nowMs = this.now();
    if (this.frame.tab !== 'now') return;
    void this.loadPromises(this.request);
    void this.frame.review.load();
  }

  async loadCalendar(request = this.request): Promise<void> {
    this.calendarLoading = true;
    try {
      const answer = await invoke('home_calendar_google', { tzOffsetMinutes: tzOffsetMinutes(this.now()) });
      if (!this.current(request)) return;
      const fields = isRecord(answer) ? answer : {};
      this.calendarConnected = fields.connected === true;
      this.loadedEvents = this.calendarConnected ? asList(fields.events).map(readEvent).filter((event): event is DayEvent => event !== null) : [];
      this.calendarError = '';
    } catch (error) {
      if (!this.current(request)) return;
      this.calendarConnected = false;
      this.loadedEvents = [];
      this.calendarError = userErrorText(error, Fallback.calendar);
    } finally {
      if (this.current(request)) this.calendarLoading = false;
    }
    const nowMs = this.now();
    if (this.created && !createdEventStays(this.created, this.loadedEvents, nowMs)) this.created = null;
    this.nextMeeting = this.calendarConnected ? currentOrNextEvent(this.loadedEvents, nowMs) : null;
    if (this.nextMeeting && isMeetingEvent(this.nextMeeting)) await this.loadDossier(this.nextMeeting.id, request);
    else this.clearDossier();
  }

  private clearDossier(): void {
    this.dossier = null;
    this.dossierEventId = null;
    this.dossierLoading = false;
  }

  async loadDossier(eventId: string | null, request = this.request): Promise<void> {
    if (!eventId) {
      this.clearDossier();
      return;
    }
    this.dossierLoading = true;
    this.dossierError = '';
    if (this.dossierEventId !== eventId) this.dossier = null;
    this.dossierEventId = eventId;
    try {
      const answer = await precallDossier(eventId, [], tzOffsetMinutes(this.now()));
      if (!this.current(request) || this.dossierEventId !== eventId) return;
      if (!dossierIsForMeeting(answer, eventId)) {
        this.dossier = null;
        this.dossierError = DOSSIER_MISMATCH;
        return;
      }
      this.dossier = answer;
      this.autoOpen(answer, eventId);
    } catch (error) {
      if (!this.current(request) || this.dossierEventId !== eventId) return;
      this.dossier = null;
      this.dossierError = userErrorText(error, DOSSIER_FAILED);
    } finally {
      if (this.current(request) && this.dossierEventId === eventId) this.dossierLoading = false;
    }
  }

  private autoOpen(dossier: unknown, eventId: string): void {
    const meeting = isRecord(dossier) && isRecord(dossier.meeting) ? dossier.meeting : {};
    const startMs = typeof meeting.startMs === 'number' ? meeting.startMs : (this.nextMeeting?.id === eventId ? this.nextMeeting.startMs : 0);
    const open = shouldAutoOpenDossier({
      tab: this.frame.tab,
      homeSurface: this.frame.homeMode,
      anchorKind: anchorKind(dossier),
      eventId,
      startMs,
      nowMs: this.now(),
      alreadyOpenedEventId: this.autoOpenedEventId
    });
    if (!open) return;
    this.autoOpenedEventId = eventId;
    this.frame.homeMode = 'dossier';
  }

  /** A meeting block of the grid, or `openPrecallDossier` from outside. */
  openDossier(eventId: string): void {
    this.frame.navigation.navigated();
    this.frame.ask.open = false;
    this.handledOpen = false;
    this.frame.homeMode = 'dossier';
    if (this.dossierEventId !== eventId || (!this.dossier && !this.dossierLoading)) void this.loadDossier(eventId);
  }

  /** Right after onboarding: the dossier onboarding prepared becomes the day's one meeting. */
  async openFirstRunHandoff(given: unknown): Promise<void> {
    const frame = this.frame;
    frame.settingsOpen = false;
    frame.ask.open = false;
    frame.navigation.navigated();
    frame.homeMode = 'dossier';
    this.handledOpen = false;
    this.saveError = '';
    const request = ++this.request;
    let dossier: unknown = given ?? null;
    if (dossier === null) {
      this.dossierLoading = true;
      try {
        dossier = await precallDossier(null, [], tzOffsetMinutes(this.now()));
      } catch (error) {
        if (this.current(request)) this.dossierError = userErrorText(error, DOSSIER_FAILED);
      } finally {
        if (this.current(request)) this.dossierLoading = false;
      }
      if (!this.current(request)) return;
    }
    if (dossier === null) {
      await this.loadCalendar(request);
      this.loadRest(request);
      return;
    }
    this.dossier = dossier;
    this.dossierError = '';
    const meeting = readEvent(isRecord(dossier) ? dossier.meeting : null);
    if (anchorKind(dossier) !== 'emailContact' && meeting && meeting.id.trim() !== '' && meeting.startMs > 0 && meeting.endMs > 0) {
      this.dossierEventId = meeting.id;
      this.nextMeeting = meeting;
      this.loadedEvents = [meeting];
      this.calendarConnected = true;
      this.calendarError = '';
      this.autoOpen(dossier, meeting.id);
    }
    this.loadRest(request);
  }

  showCalendarCreated(created: CalendarCreated): void {
    this.frame.settingsOpen = false;
    this.frame.homeMode = 'command';
    this.newEventStart = null;
    this.notice = created.message.trim() || 'Event created.';
    this.created = {
      event: { id: `created:${crypto.randomUUID()}`, title: created.title, startMs: created.startMs, endMs: created.endMs, meetingUrl: null, attendeeCount: 0 },
      createdAtMs: this.now()
    };
    void this.loadCalendar(++this.request);
  }

  // ---- lanes ----------------------------------------------------------------------------------------------------

  private async loadPromises(request: number): Promise<void> {
    try {
      const answer = await loadPromises();
      if (!this.current(request)) return;
      this.promises = asList(isRecord(answer) && 'items' in answer ? answer.items : answer).filter(isRecord) as unknown as InboxRow[];
      this.promisesError = '';
    } catch (error) {
      // The promises stay as they were.
      if (this.current(request)) this.promisesError = userErrorText(error, Fallback.inbox);
    }
  }

  private async loadOwnName(request: number): Promise<void> {
    try {
      const answer = await invoke('team_list_members');
      const members = asList(isRecord(answer) ? answer.members : undefined).filter(isRecord);
      if (this.current(request)) this.ownName = textOrNull(members.find((member) => member.is_self === true)?.name);
    } catch {
      if (this.current(request)) this.ownName = null;
    }
  }

  private async loadRevival(request: number): Promise<void> {
    try {
      const answer = await invoke('revival_insights');
      const candidates = asList(isRecord(answer) ? answer.candidates : undefined).filter(isRecord);
      if (this.current(request)) this.revival = (candidates[0] as RevivalCandidate | undefined) ?? null;
    } catch {
      if (this.current(request)) this.revival = null;
    }
  }

  async loadCard(): Promise<void> {
    const request = ++this.cardRequest;
    this.stopCardPoll();
    this.cardLoading = true;
    const card = await this.readCard(request);
    if (request !== this.cardRequest) return;
    this.cardLoading = false;
    if (card && isCallProcessing(card.state)) this.pollCard(this.now() + CARD_POLL_LIMIT_MS);
  }

  /** Reads the card into the lane; a failure leaves no card and the lane's error. Undefined: the answer is stale. */
  private async readCard(request: number): Promise<LatestCallCard | null | undefined> {
    try {
      const card = await loadLatestCallCard(this.now);
      if (request !== this.cardRequest) return undefined;
      this.card = card;
      this.cardError = '';
      return card;
    } catch (error) {
      if (request !== this.cardRequest) return undefined;
      this.card = null;
      this.cardError = userErrorText(error, Fallback.postCallSummary);
      return null;
    }
  }

  /** A call still being processed is re-read every 2 s; each new card extends the limit. */
  private pollCard(until: number): void {
    this.cardPoll = setTimeout(async () => {
      this.cardPoll = null;
      const request = this.cardRequest;
      const before = JSON.stringify(this.card);
      const card = await this.readCard(request);
      if (card === undefined || this.cardError !== '') return;
      if (card && isCallProcessing(card.state)) {
        const limit = JSON.stringify(card) !== before ? this.now() + CARD_POLL_LIMIT_MS : until;
        if (this.now() < limit) this.pollCard(limit);
        return;
      }
      void this.frame.review.load();
      if (this.dossierEventId) void this.loadDossier(this.dossierEventId);
    }, CARD_POLL_MS);
  }

  private stopCardPoll(): void {
    if (this.cardPoll !== null) clearTimeout(this.cardPoll);
    this.cardPoll = null;
  }

  callEnded(): void {
    void this.loadCard();
    void this.frame.review.load();
    if (this.dossierEventId) void this.loadDossier(this.dossierEventId);
  }

  async openMomentum(): Promise<void> {
    try {
      await openReviewQueue('revival');
    } catch {
      this.frame.switchTab('review');
      this.callbacks.onGoReview();
    }
  }

  async undoApplied(id: string): Promise<void> {
    if (this.undoingId) return;
    this.undoingId = id;
    try {
      await this.frame.review.undo(id);
    } catch (error) {
      this.needsError = userErrorText(error, 'Could not load review queue — try again.');
    } finally {
      this.undoingId = null;
    }
  }

  // ---- the dossier's people ------------------------------------------------------------------------------------

  async saveDossierPerson(proposalId: string): Promise<void> {
    if (this.savingProposalId) return;
    this.savingProposalId = proposalId;
    this.saveError = '';
    try {
      const answer = await this.frame.review.applyOne(proposalId);
      const contactId = textOrNull(answer.applied_ref);
      const dossier = this.dossier;
      if (isRecord(dossier) && Array.isArray(dossier.people)) {
        this.dossier = {
          ...dossier,
          people: dossier.people.map((person) =>
            isRecord(person) && person.contactProposalId === proposalId
              ? { ...person, inCrm: true, contactId: contactId ?? person.contactId ?? null, contactProposalId: null }
              : person
          )
        };
      }
    } catch (error) {
      this.saveError = userErrorText(error, 'Could not load review queue — try again.');
    } finally {
      this.savingProposalId = null;
    }
  }

  // ---- the needs list -----------------------------------------------------------------------------------------

  async addPromiseToCalendar(row: InboxRow): Promise<void> {
    if (!this.frame.calendarConnected) {
      this.frame.manageConnections();
      return;
    }
    if (this.promiseBusyId) return;
    this.promiseBusyId = row.id;
    const summary = typeof (row as Record<string, unknown>).summary === 'string' ? ((row as Record<string, unknown>).summary as string) : '';
    let details = '';
    try {
      const thread = await loadInboxThread(row.id);
      const messages = asList(isRecord(thread) ? thread.messages : undefined).filter(isRecord);
      details = messages
        .map((message) => (textOrNull(message.body) ?? textOrNull(message.body_text) ?? '').trim())
        .filter((body) => body !== '')
        .join('\n\n')
        .slice(0, THREAD_TEXT_LIMIT);
    } catch {
      details = '';
    } finally {
      this.promiseBusyId = null;
    }
    const subject = typeof (row as Record<string, unknown>).subject === 'string' ? ((row as Record<string, unknown>).subject as string) : '';
    this.callbacks.onCalendarEvent(cleanSubject(subject), details || summary);
  }

  async dismissPromise(row: InboxRow): Promise<void> {
    if (this.promiseBusyId) return;
    this.promiseBusyId = row.id;
    this.needsError = '';
    try {
      await markPromiseKept(row.id);
      this.promises = this.promises.filter((candidate) => candidate.id !== row.id);
    } catch (error) {
      this.needsError = error instanceof Error ? error.message : String(error);
    } finally {
      this.promiseBusyId = null;
    }
  }

  async completeTask(id: string): Promise<void> {
    if (this.taskBusyId) return;
    this.taskBusyId = id;
    this.needsError = '';
    try {
      await setCallActionCompleted(id, true);
      this.frame.review.tasks = this.frame.review.tasks.filter((task) => task.id !== id);
    } catch (error) {
      this.needsError = error instanceof Error ? error.message : String(error);
    } finally {
      this.taskBusyId = null;
    }
  }

  /** New events need a connected calendar; without one the user is sent to connect it. */
  addEventAt(startMs: number): void {
    if (!this.frame.calendarConnected && !this.calendarConnected) {
      this.frame.manageConnections();
      return;
    }
    this.newEventStart = startMs;
  }

  reset(): void {
    this.request += 1;
    this.cardRequest += 1;
    this.stopCardPoll();
    this.ownName = null;
    this.loadedEvents = [];
    this.calendarError = '';
    this.created = null;
    this.nextMeeting = null;
    this.clearDossier();
    this.dossierError = '';
    this.autoOpenedEventId = null;
    this.promises = [];
    this.promisesError = '';
    this.card = null;
    this.cardLoading = false;
    this.cardError = '';
    this.revival = null;
    this.handledOpen = false;
    this.notice = '';
    this.newEventStart = null;
    this.saveError = '';
    this.needsError = '';
  }

  dispose(): void {
    this.stopCardPoll();
  }
}
