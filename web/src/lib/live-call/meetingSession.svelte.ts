import { emit, invoke, listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents, isRecord, PageEvents, textOrNull } from '$lib/bridge/events';
import { companyFromEmail, nameFromEmail, splitFullName } from '$lib/helpers/email';
import { isNewLiveNote, liveNoteFrom, mergeLiveNote, type LiveNote } from '$lib/helpers/liveNotes';
import { Fallback, userErrorText } from '$lib/errors/errorText';
import { asList, crmRequest, pathId } from '$lib/workspace/crm';
import {
  createNotesDraft,
  loadLiveCallNotes,
  readLocalNotes,
  readNotesAnswer,
  saveLiveCallNotes,
  writeLocalNotes,
  type NotesDraft,
  type NotesSnapshot
} from './notesDraft';
import {
  callTitle,
  EMPTY_MEETING_CONTEXT,
  firstFilled,
  UNTITLED_CALL,
  elapsedSeconds,
  readCaptureState,
  readMeetingContext,
  type CaptureState,
  type MeetingContext
} from './meetingContext';
import {
  acceptNotesDraftSync,
  appendInsightToNotes,
  applyAudioStatus,
  emptyAudioHealth,
  GUEST_CAPTURE_FAILURE,
  GUEST_GAP_WARNING,
  isCallTargetCurrent,
  isGuestCaptureRecovery,
  isSamePair,
  isStreamTargetCurrent,
  mergeTranscriptSegment,
  readAudioStatus,
  readInsight,
  readInsights,
  readLiveNoteBatch,
  readRemoteParticipants,
  readTranscriptSegment,
  transcriptFromDetail,
  type AudioHealth,
  type AudioStatusEvent,
  type CallParticipant,
  type RequestTarget,
  type TranscriptSegment
} from './viewHelpers';

/**
 * The meeting window's live call: everything the page shows and every rule for keeping it in step with the
 * native side, the notch page and the service. The page renders this and forwards the user's actions.
 */

export const MeetingEvents = {
  audioStatus: 'voro://call-audio-status',
  context: 'voro://meeting-context',
  closed: 'voro://meeting-closed',
  transcriptSegment: 'voro://transcript-segment',
  liveNoteBatch: 'voro://live-note-batch',
  liveNoteStatus: 'voro://live-note-status'
} as const;

export const BUFFER_LIMIT = 32;
const NEW_INSIGHT_MS = 500;
const CLOCK_MS = 1000;
const OWN_SOURCE = 'meeting-window';

export type MeetingTab = 'transcript' | 'mine' | 'voro';
export type TitleState = 'idle' | 'saving' | 'error';

export interface CrmContact {
  id: string;
  email: string | null;
}
export interface CrmCompany {
  id: string;
  name: string;
}
export interface CrmDeal {
  id: string;
  name: string;
  company_id: string | null;
}

/** Diagnostics of the page; they go to the web view's console, which the program keeps in its log. */
function log(text: string, error?: unknown): void {
  if (error === undefined) console.warn(text);
  else console.warn(text, error);
}

const pushLimited = <T>(list: T[], item: T): T[] => [...list, item].slice(-BUFFER_LIMIT);

class AccountBoundaryError extends Error {
  constructor() {
    super('meeting account boundary changed');
  }
}

export class MeetingSession {
  context = $state<MeetingContext>({ ...EMPTY_MEETING_CONTEXT });
  accountGeneration = 0;
  private contextEventCount = 0;

  transcript = $state<TranscriptSegment[]>([]);
  participants = $state<CallParticipant[]>([]);
  customerLaneDiarized = $state(true);
  contacts = $state<CrmContact[]>([]);
  companies = $state<CrmCompany[]>([]);
  deals = $state<CrmDeal[]>([]);
  addingKey = $state<string | null>(null);
  participantError = $state('');

  notes = $state<NotesSnapshot>({ markdown: '', status: 'idle', savedAtMs: null, availability: 'ready' });
  private notesDraft: NotesDraft | null = null;
  private sentSyncRevision = 0;
  private acceptedSyncRevision = 0;
  private notesBuffer: unknown[] = [];

  insights = $state<LiveNote[]>([]);
  private knownInsightIds = new Set<string>();
  newInsightIds = $state<string[]>([]);
  selectedInsightId = $state<string | null>(null);
  highlightedSegmentIds = $state<string[]>([]);
  liveNoteStatus = $state('listening');

  captureState = $state<CaptureState>('listening');
  audioHealth = $state<AudioHealth>(emptyAudioHealth());
  recoveryError = $state('');
  private audioBuffer: AudioStatusEvent[] = [];
  /** While the page reads what was heard before it loaded, the statuses that arrive wait here to come after it. */
  private waitingStatuses: (() => void)[] | null = null;

  titleText = $state(UNTITLED_CALL);
  titleState = $state<TitleState>('idle');

  tab = $state<MeetingTab>('transcript');
  detailsOpen = $state(false);
  identifyingIndex = $state<number | null>(null);
  ending = $state(false);
  returning = $state(false);
  returnFailed = $state(false);
  elapsed = $state(0);
  now = $state(Date.now());
  /** Counts up whenever the view should scroll the transcript to its end / focus the notes editor. */
  scrollRequests = $state(0);
  focusRequests = $state(0);

  private clock: ReturnType<typeof setInterval> | null = null;
  private unlisteners: UnlistenFn[] = [];
  private tornDown = false;

  hasTarget(): boolean {
    return this.context.call_id !== null && this.context.stream_generation !== null;
  }

  target(): RequestTarget {
    return { accountGeneration: this.accountGeneration, callId: this.context.call_id, streamGeneration: this.context.stream_generation };
  }

  private streamCurrent(target: RequestTarget): boolean {
    return isStreamTargetCurrent(target, this.accountGeneration, this.context.call_id, this.context.stream_generation);
  }

  private callCurrent(target: RequestTarget): boolean {
    return isCallTargetCurrent(target, this.accountGeneration, this.context.call_id);
  }

  private forTarget(payload: unknown): boolean {
    return isSamePair(payload, this.context.call_id, this.context.stream_generation);
  }

  // ——— Start and end ———

  async start(): Promise<void> {
    this.waitingStatuses = [];
    const groups: [string, [string, (payload: unknown) => void][]][] = [
      ['meeting account-boundary listener unavailable', [[AuthEvents.accountBoundary, () => this.resetForAccount()]]],
      ['meeting audio-health listener unavailable', [[MeetingEvents.audioStatus, (payload) => this.onAudioStatus(payload)]]],
      [
        'meeting context listener unavailable',
        [
          [MeetingEvents.context, (payload) => this.onContextEvent(payload)],
          [PageEvents.speakerIdentityUpdated, (payload) => this.onSpeakerIdentity(payload)]
        ]
      ],
      ['meeting notes sync listener unavailable', [[PageEvents.callNotesDraftSync, (payload) => this.onNotesDraft(payload)]]]
    ];
    for (const [failureText, subscriptions] of groups) await this.subscribe(failureText, subscriptions);
    if (this.tornDown) return;

    const generation = this.accountGeneration;
    const eventCount = this.contextEventCount;
    try {
      const fetched = await invoke('meeting_get_context');
      if (!this.tornDown && generation === this.accountGeneration && eventCount === this.contextEventCount) {
        this.applyContext(readMeetingContext(fetched));
      }
    } catch (error) {
      if (generation === this.accountGeneration) log('meeting_get_context failed', error);
    }
    if (this.tornDown) return;

    await this.subscribe('meeting event listeners unavailable', [
      [MeetingEvents.closed, () => this.stopClock()],
      [MeetingEvents.transcriptSegment, (payload) => this.onSegment(payload)],
      [MeetingEvents.liveNoteBatch, (payload) => this.onLiveNoteBatch(payload)],
      [MeetingEvents.liveNoteStatus, (payload) => this.onLiveNoteStatus(payload)],
      [PageEvents.meetingCaptureState, (payload) => this.onCaptureState(payload)],
      [AuthEvents.signedOut, () => this.resetForAccount()]
    ]);
    await this.readHeardBefore();
    // The window loads on its first show, which can be mid-call: the capture state is only ever published on a
    // change, so the notch is asked for the current one.
    if (this.hasTarget() && !this.tornDown) {
      const { call_id, stream_generation } = this.context;
      emit(PageEvents.meetingCaptureStateRequested, { call_id, stream_generation }).catch((error) => log('capture state request failed', error));
    }
  }

  /**
   * The window is built on its first open, often mid-call: what the call went through before the page loaded (a
   * capture that failed, working notes that became unavailable) is read from the native side, and what arrived
   * meanwhile follows it in order.
   */
  private async readHeardBefore(): Promise<void> {
    const generation = this.accountGeneration;
    let heard: unknown = null;
    try {
      if (this.hasTarget() && !this.tornDown) heard = await invoke('meeting_get_call_status');
    } catch (error) {
      if (generation === this.accountGeneration) log('meeting_get_call_status failed', error);
    }
    const waiting = this.waitingStatuses ?? [];
    this.waitingStatuses = null;
    if (generation === this.accountGeneration && !this.tornDown && isRecord(heard)) {
      for (const status of Array.isArray(heard.audio_statuses) ? heard.audio_statuses : []) this.onAudioStatus(status);
      if (heard.live_note_status != null) this.onLiveNoteStatus(heard.live_note_status);
    }
    for (const apply of waiting) apply();
  }

  /** True when the status waits for what was heard before the page loaded; it is applied after that. */
  private heldBack(apply: () => void): boolean {
    if (this.waitingStatuses === null) return false;
    this.waitingStatuses.push(apply);
    return true;
  }

  private async subscribe(failureText: string, subscriptions: [string, (payload: unknown) => void][]): Promise<void> {
    if (this.tornDown) return;
    try {
      const stop = await listenAll(subscriptions);
      if (this.tornDown) stop();
      else this.unlisteners.push(stop);
    } catch (error) {
      log(failureText, error);
    }
  }

  tearDown(): void {
    this.tornDown = true;
    this.stopClock();
    for (const stop of this.unlisteners.splice(0)) stop();
    void this.notesDraft?.flush();
  }

  // ——— Context ———

  private onContextEvent(payload: unknown): void {
    this.contextEventCount += 1;
    this.applyContext(readMeetingContext(payload));
  }

  /**
   * Takes the call the window shows. The window opened again for the call it already shows (each open sends the
   * context again) keeps what it heard while hidden, its notes and the tab the user chose.
   */
  applyContext(next: MeetingContext): void {
    void this.notesDraft?.flush();
    const sameCall = next.call_id !== null && next.call_id === this.context.call_id && next.stream_generation === this.context.stream_generation;
    if (!sameCall) {
      this.sentSyncRevision = 0;
      this.acceptedSyncRevision = 0;
    }
    this.context = next;
    this.titleText = callTitle(next.title, next.contact_name);
    this.titleState = 'idle';
    this.ending = false;
    this.returning = false;
    this.returnFailed = false;
    if (!sameCall) {
      this.tab = 'transcript';
      this.detailsOpen = false;
      this.identifyingIndex = null;
      this.clearCallState();
    }

    if (this.hasTarget()) {
      if (next.customer_capture_unavailable) {
        this.applyAudio({ ...this.guestStatus('failed'), health_event: 'capture_unavailable', message: GUEST_CAPTURE_FAILURE });
      } else if (next.customer_capture_degraded) {
        this.applyAudio({ ...this.guestStatus('warning'), message: GUEST_GAP_WARNING });
      }
    }
    const buffered = this.audioBuffer;
    this.audioBuffer = [];
    for (const event of buffered) if (this.forTarget(event)) this.applyAudio(event);
    this.recoveryError = '';
    this.startClock();
    if (sameCall) {
      this.focusRequests += 1;
      return;
    }

    this.notesDraft = null;
    if (next.call_id === null) {
      this.notes = { markdown: '', status: 'idle', savedAtMs: null, availability: 'ready' };
      return;
    }
    this.notesDraft = this.createDraft(next.call_id);
    this.notes = { markdown: '', status: 'idle', savedAtMs: null, availability: 'loading' };
    void this.loadNotes();
    const buffer = this.notesBuffer;
    this.notesBuffer = [];
    for (const payload of buffer) this.onNotesDraft(payload);
    void this.loadInsights();
    void this.loadCallDetail();
    void this.loadCrmLists();
    this.focusRequests += 1;
  }

  private guestStatus(status: string): AudioStatusEvent {
    return {
      call_id: this.context.call_id,
      stream_generation: this.context.stream_generation,
      source: 'customer',
      stage: 'capture',
      status,
      health_event: null,
      message: null
    };
  }

  private clearCallState(): void {
    this.transcript = [];
    this.participants = [];
    this.customerLaneDiarized = true;
    this.deals = [];
    this.contacts = [];
    this.companies = [];
    this.addingKey = null;
    this.participantError = '';
    this.liveNoteStatus = 'listening';
    this.insights = [];
    this.knownInsightIds = new Set();
    this.newInsightIds = [];
    this.selectedInsightId = null;
    this.highlightedSegmentIds = [];
    this.captureState = 'listening';
    this.audioHealth = emptyAudioHealth();
  }

  resetForAccount(): void {
    this.contextEventCount += 1;
    this.accountGeneration += 1;
    this.notesDraft?.invalidate();
    this.notesDraft = null;
    this.stopClock();
    this.elapsed = 0;
    this.context = { ...EMPTY_MEETING_CONTEXT };
    this.clearCallState();
    this.notesBuffer = [];
    this.audioBuffer = [];
    this.notes = { markdown: '', status: 'idle', savedAtMs: null, availability: 'ready' };
    this.recoveryError = '';
    this.sentSyncRevision = 0;
    this.acceptedSyncRevision = 0;
    this.titleText = UNTITLED_CALL;
    this.titleState = 'idle';
    this.ending = false;
    this.returning = false;
    this.returnFailed = false;
    this.detailsOpen = false;
    this.identifyingIndex = null;
  }

  // ——— Clock ———

  private startClock(): void {
    this.stopClock();
    const tick = () => {
      this.now = Date.now();
      this.elapsed = elapsedSeconds(this.context.started_at_ms, this.now);
    };
    tick();
    this.clock = setInterval(tick, CLOCK_MS);
  }

  private stopClock(): void {
    if (this.clock !== null) clearInterval(this.clock);
    this.clock = null;
  }

  // ——— Notes ———

  private createDraft(callId: string): NotesDraft {
    const draft: NotesDraft = createNotesDraft<RequestTarget>({
      callId,
      fence: this.target(),
      isCurrent: (fence) => this.callCurrent(fence),
      loadRemote: loadLiveCallNotes,
      saveRemote: saveLiveCallNotes,
      readLocal: readLocalNotes,
      writeLocal: writeLocalNotes,
      onChange: (snapshot) => {
        if (draft === this.notesDraft) this.notes = snapshot;
      },
      onSaveFailed: (error) => log('meeting notes save failed', error)
    });
    return draft;
  }

  private async loadNotes(): Promise<void> {
    const draft = this.notesDraft;
    const callId = this.context.call_id;
    if (!draft || callId === null) return;
    const target = this.target();
    const revision = draft.revision();
    let markdown = '';
    let savedAtMs: number | null = null;
    try {
      ({ markdown, savedAtMs } = readNotesAnswer(await loadLiveCallNotes(callId)));
    } catch (error) {
      log('meeting notes load failed', error);
    }
    let local = false;
    if (markdown === '') {
      const draftText = readLocalNotes(callId);
      if (draftText) {
        markdown = draftText;
        local = true;
      }
    }
    if (!this.callCurrent(target) || draft !== this.notesDraft || draft.revision() !== revision) return;
    draft.adopt({
      markdown,
      savedAtMs: local ? null : savedAtMs,
      status: local ? 'error' : savedAtMs !== null ? 'saved' : 'idle'
    });
  }

  /** A change of the notes made in this page (typing, or adding an insight). */
  editNotes(markdown: string): void {
    if (!this.hasTarget() || !this.notesDraft) {
      this.notes = { ...this.notes, markdown };
      return;
    }
    this.notesDraft.edit(markdown);
    this.sentSyncRevision += 1;
    emit(PageEvents.callNotesDraftSync, {
      call_id: this.context.call_id,
      stream_generation: this.context.stream_generation,
      markdown,
      source: OWN_SOURCE,
      source_revision: this.sentSyncRevision
    }).catch(() => {});
  }

  private onNotesDraft(payload: unknown): void {
    if (isRecord(payload) && payload.source === OWN_SOURCE) return;
    if (!this.hasTarget()) {
      this.notesBuffer = pushLimited(this.notesBuffer, payload);
      return;
    }
    const pair = { call_id: this.context.call_id as string, stream_generation: this.context.stream_generation as number };
    if (!acceptNotesDraftSync(payload, pair, OWN_SOURCE) || payload.source_revision <= this.acceptedSyncRevision) return;
    this.acceptedSyncRevision = payload.source_revision;
    this.notesDraft?.edit(payload.markdown);
  }

  flushNotes(): Promise<void> {
    return this.notesDraft?.flush() ?? Promise.resolve();
  }

  // ——— Transcript, insights, capture ———

  private onSegment(payload: unknown): void {
    if (!this.forTarget(payload)) return;
    const segment = readTranscriptSegment(payload);
    if (!segment) return;
    this.transcript = mergeTranscriptSegment(this.transcript, segment);
    this.scrollRequests += 1;
  }

  private onLiveNoteBatch(payload: unknown): void {
    if (this.heldBack(() => this.onLiveNoteBatch(payload))) return;
    if (!this.forTarget(payload)) return;
    const read = readLiveNoteBatch(payload);
    if (!read) return;
    const added: string[] = [];
    let insights = this.insights;
    for (const item of read.items) {
      if (!isNewLiveNote(item, this.knownInsightIds)) continue;
      const note = liveNoteFrom(item, read.batch);
      if (!note) continue;
      insights = mergeLiveNote(insights, note);
      this.knownInsightIds.add(note.id);
      added.push(note.id);
    }
    this.insights = insights;
    this.liveNoteStatus = 'updated';
    if (added.length === 0) return;
    this.newInsightIds = [...this.newInsightIds, ...added];
    setTimeout(() => (this.newInsightIds = this.newInsightIds.filter((id) => !added.includes(id))), NEW_INSIGHT_MS);
  }

  private onLiveNoteStatus(payload: unknown): void {
    if (this.heldBack(() => this.onLiveNoteStatus(payload))) return;
    if (!this.forTarget(payload) || !isRecord(payload) || typeof payload.status !== 'string') return;
    this.liveNoteStatus = payload.status;
  }

  private onCaptureState(payload: unknown): void {
    if (!this.forTarget(payload) || !isRecord(payload)) return;
    const state = readCaptureState(payload.state);
    if (state) this.captureState = state;
  }

  private onSpeakerIdentity(payload: unknown): void {
    if (!this.forTarget(payload) || !isRecord(payload)) return;
    const people = readRemoteParticipants(payload.participants);
    if (people) this.participants = people;
  }

  setParticipants(list: CallParticipant[]): void {
    this.participants = list.filter((person) => !person.is_rep);
  }

  private onAudioStatus(payload: unknown): void {
    if (this.heldBack(() => this.onAudioStatus(payload))) return;
    const event = readAudioStatus(payload);
    if (!event) return;
    if (this.hasTarget() && this.forTarget(event)) this.applyAudio(event);
    else this.audioBuffer = pushLimited(this.audioBuffer, event);
  }

  private applyAudio(event: AudioStatusEvent): void {
    this.audioHealth = applyAudioStatus(this.audioHealth, event);
    if (isGuestCaptureRecovery(event)) this.recoveryError = '';
  }

  private async loadInsights(): Promise<void> {
    const target = this.target();
    if (target.callId === null) return;
    try {
      const answer = await crmRequest('GET', `/v1/calls/${pathId(target.callId)}/insights`);
      if (!this.callCurrent(target)) return;
      // The stored list holds the user's edits; notes heard or read meanwhile that it lacks stay.
      const stored = readInsights(answer);
      const storedIds = new Set(stored.map((insight) => insight.id));
      const heard = this.insights.filter((insight) => !storedIds.has(insight.id));
      this.insights = [];
      this.knownInsightIds = new Set();
      this.mergeInsights([...stored, ...heard]);
    } catch (error) {
      if (this.callCurrent(target)) log('call insights load failed', error);
    }
  }

  /**
   * Adds the live notes the call's detail holds. The window loads on its first show, which can be mid-call: the
   * notes of the batches sent before it listened come from there, next to the ones it heard itself.
   */
  private mergeInsights(notes: LiveNote[]): void {
    let insights = this.insights;
    for (const note of notes) {
      if (this.knownInsightIds.has(note.id)) continue;
      insights = mergeLiveNote(insights, note);
      this.knownInsightIds.add(note.id);
    }
    this.insights = insights;
  }

  selectInsight(insight: LiveNote): void {
    this.selectedInsightId = insight.id;
    this.highlightedSegmentIds = [...insight.sourceSegmentIds];
  }

  addInsightToNotes(insight: LiveNote): void {
    const next = appendInsightToNotes(this.notes.markdown, insight);
    if (next !== this.notes.markdown) this.editNotes(next);
    this.tab = 'mine';
    this.focusRequests += 1;
  }

  editInsight(insight: LiveNote, text: string): Promise<void> {
    return this.patchInsight(insight, { user_text: text.trim() || insight.text });
  }

  dismissInsight(insight: LiveNote): Promise<void> {
    return this.patchInsight(insight, { dismiss: true });
  }

  private async patchInsight(insight: LiveNote, body: Record<string, unknown>): Promise<void> {
    const target = this.target();
    if (target.callId === null) return;
    try {
      const answer = await crmRequest('PATCH', `/v1/calls/${pathId(target.callId)}/insights/${pathId(insight.id)}`, body);
      if (!this.callCurrent(target)) return;
      if (body.dismiss === true) {
        this.insights = this.insights.filter((item) => item.id !== insight.id);
        return;
      }
      const updated = readInsight(answer);
      if (updated) this.insights = this.insights.map((item) => (item.id === updated.id ? updated : item));
    } catch (error) {
      if (this.callCurrent(target)) log('insight update failed', error);
    }
  }

  // ——— Controls ———

  async togglePause(): Promise<void> {
    if (this.captureState === 'error' || this.ending || !this.hasTarget()) return;
    const target = this.target();
    const event = this.captureState === 'paused' ? PageEvents.meetingResumeRequested : PageEvents.meetingPauseRequested;
    try {
      await emit(event, { call_id: target.callId, stream_generation: target.streamGeneration });
    } catch {
      if (this.streamCurrent(target)) this.captureState = 'error';
    }
  }

  async requestCaptureRecovery(kind: 'retry' | 'settings'): Promise<void> {
    if (!this.hasTarget()) return;
    const target = this.target();
    this.recoveryError = '';
    const command = kind === 'retry' ? 'meeting_request_customer_capture_retry' : 'meeting_request_customer_capture_settings';
    try {
      await invoke(command, { callId: target.callId, streamGeneration: target.streamGeneration });
    } catch {
      if (!this.streamCurrent(target)) return;
      this.recoveryError =
        kind === 'retry' ? 'Retry couldn’t start. Try again from the Voro notch.' : 'The desktop’s settings couldn’t be opened from Voro.';
    }
  }

  async endCall(): Promise<void> {
    if (this.ending || !this.hasTarget()) return;
    const target = this.target();
    this.ending = true;
    this.flushNotes().catch((error) => log('meeting notes flush failed', error));
    try {
      await invoke('meeting_request_end', { callId: target.callId, streamGeneration: target.streamGeneration });
    } catch (error) {
      if (!this.streamCurrent(target)) return;
      log('end call failed', error);
      this.ending = false;
    }
  }

  async returnToNotch(): Promise<void> {
    if (this.returning || this.ending || !this.hasTarget()) return;
    const target = this.target();
    this.returning = true;
    this.returnFailed = false;
    await this.flushNotes();
    if (!this.streamCurrent(target)) {
      this.returning = false;
      return;
    }
    try {
      await invoke('meeting_return_to_notch', { callId: target.callId, streamGeneration: target.streamGeneration });
    } catch (error) {
      if (!this.streamCurrent(target)) return;
      log('return to notch failed', error);
      this.returning = false;
      this.returnFailed = true;
    }
  }

  // ——— Title ———

  private storedTitleOrFallback(): string {
    return callTitle(this.context.title, this.context.contact_name);
  }

  cancelTitle(): void {
    this.titleText = this.storedTitleOrFallback();
    this.titleState = 'idle';
  }

  async saveTitle(): Promise<void> {
    const title = this.titleText.trim();
    const fallback = callTitle(this.context.contact_name);
    if (title === (firstFilled(this.context.title) ?? fallback)) return;
    if (this.context.call_id === null) {
      this.context = { ...this.context, title: title || null };
      this.titleText = title || fallback;
      return;
    }
    if (!this.hasTarget()) return;
    const target = this.target();
    this.titleState = 'saving';
    try {
      const answer = await crmRequest('PATCH', `/v1/calls/${pathId(target.callId as string)}`, { title: title || null });
      if (!this.streamCurrent(target)) return;
      const stored = isRecord(answer) ? textOrNull(answer.title) : null;
      this.context = { ...this.context, title: stored };
      this.titleText = firstFilled(stored) ?? fallback;
      this.titleState = 'idle';
    } catch (error) {
      if (!this.streamCurrent(target)) return;
      this.titleState = 'error';
      this.titleText = firstFilled(this.context.title) ?? fallback;
      log('meeting title save failed', error);
    }
  }

  // ——— People and CRM ———

  private async loadCallDetail(): Promise<void> {
    const target = this.target();
    if (target.callId === null) return;
    try {
      const answer = await invoke('live_call_detail', { callId: target.callId });
      if (!this.callCurrent(target)) return;
      const fields = isRecord(answer) ? answer : {};
      // The window loads on its first show, which can be mid-call: what was said before it listened comes from here.
      const transcript = transcriptFromDetail(fields.transcript, target.callId, target.streamGeneration, this.transcript);
      if (transcript.length > 0) {
        this.transcript = transcript;
        this.scrollRequests += 1;
      }
      this.mergeInsights(readInsights(fields.insights));
      this.participants = readRemoteParticipants(fields.participants) ?? [];
      this.customerLaneDiarized = fields.customer_lane_diarized !== false;
      const detailTitle = firstFilled(isRecord(fields.call) ? textOrNull(fields.call.title) : null);
      if (firstFilled(this.context.title) === null && detailTitle) {
        this.context = { ...this.context, title: detailTitle };
        this.titleText = detailTitle;
      }
    } catch (error) {
      if (this.callCurrent(target)) log('participants load failed', error);
    }
  }

  private async loadCrmLists(): Promise<void> {
    const target = this.target();
    if (target.callId === null) return;
    let contacts: CrmContact[] = [];
    let companies: CrmCompany[] = [];
    try {
      const [contactList, companyList] = await Promise.all([invoke('crm_fetch_contacts'), invoke('crm_fetch_companies')]);
      contacts = asList(contactList).filter(isRecord).map((row) => ({ id: textOrNull(row.id) ?? '', email: textOrNull(row.email) }));
      companies = asList(companyList).filter(isRecord).map((row) => ({ id: textOrNull(row.id) ?? '', name: textOrNull(row.name) ?? '' }));
    } catch (error) {
      if (this.callCurrent(target)) log('crm lists load failed', error);
    }
    if (!this.callCurrent(target)) return;
    this.contacts = contacts;
    this.companies = companies;
    try {
      const deals = asList(await crmRequest('GET', '/v1/crm/deals'));
      if (!this.callCurrent(target)) return;
      this.deals = deals
        .filter(isRecord)
        .map((row) => ({ id: textOrNull(row.id) ?? '', name: textOrNull(row.name) ?? '', company_id: textOrNull(row.company_id) }));
    } catch (error) {
      if (this.callCurrent(target)) log('deals load failed', error);
    }
  }

  isKnown(person: CallParticipant): boolean {
    if (person.contact_id) return true;
    const email = (person.email ?? '').trim().toLowerCase();
    return email !== '' && this.contacts.some((contact) => (contact.email ?? '').trim().toLowerCase() === email);
  }

  newParticipants(): CallParticipant[] {
    return this.participants.filter((person) => (person.email ?? '').includes('@') && !this.isKnown(person));
  }

  async addParticipant(person: CallParticipant): Promise<void> {
    const email = (person.email ?? '').trim().toLowerCase();
    if (email === '' || this.addingKey !== null) return;
    this.addingKey = email;
    this.participantError = '';
    const target = this.target();
    try {
      await this.addToCrm(person, target);
    } catch (error) {
      if (this.streamCurrent(target)) this.participantError = userErrorText(error, Fallback.crmUpdate);
    } finally {
      if (this.streamCurrent(target)) this.addingKey = null;
    }
  }

  async addAllParticipants(): Promise<void> {
    const people = this.newParticipants();
    if (this.addingKey !== null || people.length === 0) return;
    this.addingKey = '*';
    this.participantError = '';
    const target = this.target();
    try {
      for (const person of people) await this.addToCrm(person, target);
      if (this.streamCurrent(target)) void this.loadCallDetail();
    } catch (error) {
      if (this.streamCurrent(target)) this.participantError = userErrorText(error, Fallback.crmUpdate);
    } finally {
      if (this.streamCurrent(target)) this.addingKey = null;
    }
  }

  /** One participant into the CRM: company (found or created), contact, then the call's link to it. */
  private async addToCrm(person: CallParticipant, target: RequestTarget): Promise<void> {
    const check = () => {
      if (!this.streamCurrent(target)) throw new AccountBoundaryError();
    };
    const pair = { callId: target.callId, streamGeneration: target.streamGeneration };
    const email = (person.email ?? '').trim().toLowerCase();
    const { firstName, lastName } = splitFullName(person.display_name ?? '', email);
    const guess = companyFromEmail(email);
    let companyId: string | null = null;
    if (guess) {
      const known = this.companies.find((company) => company.name.trim().toLowerCase() === guess.name.trim().toLowerCase());
      if (known) companyId = known.id;
      else {
        const created = await invoke('meeting_crm_create_company', { ...pair, name: guess.name, website: guess.website || null });
        check();
        const id = isRecord(created) ? textOrNull(created.id) : null;
        if (id) {
          this.companies = [...this.companies, { id, name: (isRecord(created) ? textOrNull(created.name) : null) ?? guess.name }];
          companyId = id;
        }
      }
    }
    check();
    const contact = await invoke('meeting_crm_create_contact', {
      ...pair,
      firstName,
      lastName: lastName || null,
      email,
      title: null,
      companyId
    });
    check();
    const contactId = isRecord(contact) ? textOrNull(contact.id) : null;
    if (contactId) {
      try {
        await crmRequest('POST', `/v1/calls/${pathId(target.callId as string)}/participants`, {
          participants: [{ email, display_name: (person.display_name ?? '').trim() || null, contact_id: contactId, source: 'manual' }]
        });
      } catch (error) {
        log('participant contact link failed', error);
      }
      check();
    }
    this.contacts = [...this.contacts, { id: contactId ?? '', email }];
  }

  /** Names on the "New:" card: display name, else a name from the address, else "Unknown". */
  static newPersonName(person: CallParticipant): string {
    return (person.display_name ?? '').trim() || nameFromEmail((person.email ?? '').trim()) || 'Unknown';
  }
}
