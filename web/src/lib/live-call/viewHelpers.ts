import { isRecord, textOrNull } from '$lib/bridge/events';
import { nameFromEmail } from '$lib/helpers/email';
import { compareLiveNotes, liveNoteDisplayText, type LiveNote, type LiveNoteBatch, type LiveNoteItem } from '$lib/helpers/liveNotes';

/**
 * Rules shared by the two views of a live call (the meeting window and the call in the notch): transcript order,
 * speaker names, audio health, notes kept in step between the views, insight sections and request targets.
 * Pure functions over plain records; each view owns its lists and passes them in. Payloads from the native side
 * or another window are read through the readers here and never trusted.
 */

// ——— Transcript ———

export interface SpeakerSpan {
  start_char: unknown;
  end_char: unknown;
  speaker_index: number | null;
  started_at_ms: number | null;
  ended_at_ms: number | null;
}

export interface TranscriptSegment {
  call_id: string;
  stream_generation: number;
  id: string;
  /** "rep" (the user), "customer" (the call's audio) or any other value, shown as it is. */
  speaker: string;
  speaker_index: number | null;
  speaker_name: string | null;
  text: string;
  timestamp_ms: number;
  is_final: boolean;
  speaker_spans: SpeakerSpan[];
  /** On display rows: the segment the row came from. */
  source_segment_id?: string;
}

export interface TranscriptProjection {
  history: TranscriptSegment[];
  drafts: TranscriptSegment[];
}

const numberOrNull = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function readSpan(value: unknown): SpeakerSpan | null {
  if (!isRecord(value)) return null;
  return {
    start_char: value.start_char,
    end_char: value.end_char,
    speaker_index: isSpeakerIndex(value.speaker_index) ? value.speaker_index : null,
    started_at_ms: numberOrNull(value.started_at_ms),
    ended_at_ms: numberOrNull(value.ended_at_ms)
  };
}

/** Reads a transcript segment (event payload or call detail row); null without an id. */
export function readTranscriptSegment(value: unknown): TranscriptSegment | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id === '') return null;
  const spans = Array.isArray(value.speaker_spans) ? value.speaker_spans.map(readSpan) : [];
  return {
    call_id: textOrNull(value.call_id) ?? '',
    stream_generation: typeof value.stream_generation === 'number' ? value.stream_generation : -1,
    id: value.id,
    speaker: textOrNull(value.speaker) ?? '',
    speaker_index: isSpeakerIndex(value.speaker_index) ? value.speaker_index : null,
    speaker_name: textOrNull(value.speaker_name),
    text: textOrNull(value.text) ?? '',
    timestamp_ms: typeof value.timestamp_ms === 'number' ? value.timestamp_ms : Number.NaN,
    is_final: value.is_final === true,
    // A span that is not even an object breaks the list; keep it as a marker so splitting refuses the list.
    speaker_spans: spans.map((span) => span ?? { start_char: null, end_char: null, speaker_index: null, started_at_ms: null, ended_at_ms: null })
  };
}

const LAST_KEY = Number.MAX_SAFE_INTEGER;

function orderKey(segment: TranscriptSegment): number {
  return Number.isFinite(segment.timestamp_ms) ? Math.max(0, segment.timestamp_ms) : LAST_KEY;
}

export function compareTranscriptSegments(a: TranscriptSegment, b: TranscriptSegment): number {
  return orderKey(a) - orderKey(b) || a.id.localeCompare(b.id);
}

const compareText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function compareDrafts(a: TranscriptSegment, b: TranscriptSegment): number {
  if (a.speaker === b.speaker) return compareTranscriptSegments(a, b);
  if (a.speaker === 'rep') return -1;
  if (b.speaker === 'rep') return 1;
  return compareText(a.speaker, b.speaker);
}

export function projectTranscript(segments: readonly TranscriptSegment[]): TranscriptProjection {
  return {
    history: segments.filter((segment) => segment.is_final).sort(compareTranscriptSegments),
    drafts: segments.filter((segment) => !segment.is_final).sort(compareDrafts)
  };
}

/** Adds one segment: a speaker keeps at most one provisional line, and a final segment seen again replaces itself. */
export function mergeTranscriptSegment(segments: readonly TranscriptSegment[], segment: TranscriptSegment): TranscriptSegment[] {
  const kept = segments.filter((existing) => existing.is_final || existing.speaker !== segment.speaker);
  const same = segment.is_final ? kept.findIndex((existing) => existing.id === segment.id) : -1;
  if (same >= 0) kept[same] = segment;
  else kept.push(segment);
  const { history, drafts } = projectTranscript(kept);
  return [...history, ...drafts];
}

/**
 * A call detail's transcript rows as segments of the given stream, with the segments already heard live merged over
 * them: what was said before a view listened, and what it heard since, which is newer.
 */
export function transcriptFromDetail(rows: unknown, callId: string, streamGeneration: number | null, heard: readonly TranscriptSegment[]): TranscriptSegment[] {
  let merged = (Array.isArray(rows) ? rows : [])
    .map((row) => readTranscriptSegment(isRecord(row) ? { ...row, call_id: callId, stream_generation: streamGeneration, timestamp_ms: row.started_at_ms } : row))
    .filter((segment): segment is TranscriptSegment => segment !== null);
  for (const segment of heard) merged = mergeTranscriptSegment(merged, segment);
  return merged;
}

const isWholeNumber = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);

/**
 * Splits a final guest segment into one row per speaker span. Positions count code points. Any span out of line
 * (a gap, an overlap, an empty stretch, the text not covered to its end) shows the segment whole: no text is lost.
 */
export function splitBySpeakerSpans(segment: TranscriptSegment): TranscriptSegment[] {
  const whole = [{ ...segment, source_segment_id: segment.id }];
  const spans = segment.speaker_spans;
  if (!segment.is_final || segment.speaker !== 'customer' || spans.length <= 1) return whole;
  const points = Array.from(segment.text);
  const rows: TranscriptSegment[] = [];
  let position = 0;
  for (const [number, span] of spans.entries()) {
    const { start_char: start, end_char: end } = span;
    if (!isWholeNumber(start) || !isWholeNumber(end) || start !== position || end <= start || end > points.length) return whole;
    const text = points.slice(start, end).join('').trim();
    if (text === '') return whole;
    rows.push({
      ...segment,
      id: `${segment.id}:span:${number}`,
      source_segment_id: segment.id,
      speaker_index: span.speaker_index,
      speaker_spans: [],
      text,
      timestamp_ms: span.started_at_ms ?? Number.NaN
    });
    position = end;
  }
  return position === points.length ? rows : whole;
}

/** Minutes and seconds of a time in milliseconds, minutes not wrapped at an hour: 75 min 3 s reads "75:03". */
export function clockFromMs(ms: number | null | undefined): string {
  const seconds = typeof ms === 'number' && Number.isFinite(ms) ? Math.max(0, Math.floor(ms / 1000)) : 0;
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

// ——— Speakers ———

export interface CallParticipant {
  id: string;
  display_name: string | null;
  email: string | null;
  source: string;
  speaker_index: number | null;
  is_rep: boolean;
  contact_id: string | null;
}

export interface SpeakerContext {
  confirmedSpeakerNames: Map<number, string>;
  soleRemoteName: string | null;
}

export function isSpeakerIndex(value: unknown): value is number {
  return isWholeNumber(value) && value >= 0;
}

export function guestLabel(index: unknown): string {
  if (!isSpeakerIndex(index)) return 'Guest';
  let letters = '';
  for (let n = index + 1; n > 0; n = Math.floor(n / 26)) {
    n -= 1;
    letters = String.fromCharCode(65 + (n % 26)) + letters;
  }
  return `Guest ${letters}`;
}

export function soleRemoteName(people: readonly { is_rep: boolean; name: string | null }[], customerLaneDiarized: boolean): string | null {
  if (customerLaneDiarized) return null;
  const remote = people.filter((person) => !person.is_rep);
  if (remote.length !== 1) return null;
  return (remote[0].name ?? '').trim() || null;
}

export function speakerLabel(segment: Pick<TranscriptSegment, 'speaker' | 'speaker_index'>, context: SpeakerContext): string {
  if (segment.speaker === 'rep') return 'You';
  if (segment.speaker !== 'customer') return segment.speaker;
  if (isSpeakerIndex(segment.speaker_index)) {
    return context.confirmedSpeakerNames.get(segment.speaker_index) ?? guestLabel(segment.speaker_index);
  }
  return context.soleRemoteName || 'Guest';
}

/** Reads a participant of the call; null without an id. */
export function readParticipant(value: unknown): CallParticipant | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id === '') return null;
  return {
    id: value.id,
    display_name: textOrNull(value.display_name),
    email: textOrNull(value.email),
    source: textOrNull(value.source) ?? 'manual',
    speaker_index: isSpeakerIndex(value.speaker_index) ? value.speaker_index : null,
    is_rep: value.is_rep === true,
    contact_id: textOrNull(value.contact_id)
  };
}

/** The remote participants of a list (the user's own side left out); null when the value is not a list. */
export function readRemoteParticipants(value: unknown): CallParticipant[] | null {
  if (!Array.isArray(value)) return null;
  return value.map(readParticipant).filter((person): person is CallParticipant => person !== null && !person.is_rep);
}

/** A person's name as transcripts show it: the display name, else a name made from the address. */
export function participantName(person: Pick<CallParticipant, 'display_name' | 'email'>): string {
  return (person.display_name ?? '').trim() || nameFromEmail((person.email ?? '').trim());
}

export function speakerContextOf(participants: readonly CallParticipant[], customerLaneDiarized: boolean): SpeakerContext {
  const confirmedSpeakerNames = new Map<number, string>();
  for (const person of participants) {
    const name = participantName(person);
    if (!person.is_rep && person.speaker_index !== null && name !== '') confirmedSpeakerNames.set(person.speaker_index, name);
  }
  const people = participants.map((person) => ({ is_rep: person.is_rep, name: participantName(person) }));
  return { confirmedSpeakerNames, soleRemoteName: soleRemoteName(people, customerLaneDiarized) };
}

// ——— Audio health ———

export type AudioSource = 'rep' | 'customer';
export type AudioStage = 'capture' | 'transcription';

export interface AudioSlot {
  warnings: string[];
  failure: string | null;
  failureRequiresExplicitRecovery: boolean;
}

export type AudioHealth = Readonly<Record<AudioSource, Readonly<Record<AudioStage, AudioSlot>>>>;

export interface AudioStatusEvent {
  call_id: string | null;
  stream_generation: number | null;
  source: AudioSource;
  stage: string | null;
  status: string;
  health_event: string | null;
  message: string | null;
}

export interface AudioIssue {
  source: AudioSource;
  stage: AudioStage;
  severity: 'failure' | 'warning';
  message: string;
}

export const GUEST_CAPTURE_FAILURE = 'Guest audio isn’t being captured.';
export const GUEST_GAP_WARNING = 'Some guest audio may be missing from this call.';

const DEFAULT_AUDIO_TEXTS: Record<AudioSource, Record<AudioStage, { warning: string; failure: string }>> = {
  rep: {
    capture: { warning: 'Microphone capture may have missed a short portion of audio.', failure: 'Voro is not receiving microphone audio.' },
    transcription: { warning: 'Part of your speech may be missing from the transcript.', failure: 'Your audio is not being transcribed.' }
  },
  customer: {
    capture: { warning: 'Guest audio capture may have missed a short portion of audio.', failure: GUEST_CAPTURE_FAILURE },
    transcription: {
      warning: 'Part of the guest audio may be missing from the transcript.',
      failure: 'Guest audio is not being transcribed.'
    }
  }
};

const RECOVERY_EVENTS = new Set(['first_pcm', 'callback_recovered']);
const SOUND_AFTER_SILENCE = 'lane_sound';

/**
 * Reads an audio status (the stream's status or a capture's health record share the event); null for a payload
 * without a known source or a status.
 */
export function readAudioStatus(value: unknown): AudioStatusEvent | null {
  if (!isRecord(value) || (value.source !== 'rep' && value.source !== 'customer') || typeof value.status !== 'string') return null;
  return {
    call_id: textOrNull(value.call_id),
    stream_generation: typeof value.stream_generation === 'number' ? value.stream_generation : null,
    source: value.source,
    stage: textOrNull(value.stage),
    status: value.status,
    health_event: textOrNull(value.health_event),
    message: textOrNull(value.message)
  };
}

const emptySlot = (): AudioSlot => ({ warnings: [], failure: null, failureRequiresExplicitRecovery: false });

export function emptyAudioHealth(): AudioHealth {
  return {
    rep: { capture: emptySlot(), transcription: emptySlot() },
    customer: { capture: emptySlot(), transcription: emptySlot() }
  };
}

export function audioStatusStage(event: Pick<AudioStatusEvent, 'stage'>): AudioStage {
  return event.stage === 'transcription' ? 'transcription' : 'capture';
}

export function isCustomerCaptureFailure(event: Pick<AudioStatusEvent, 'source' | 'stage' | 'status'>): boolean {
  return event.source === 'customer' && audioStatusStage(event) === 'capture' && event.status === 'failed';
}

/** Whether an event is a real sign that guest audio flows again. */
export function isGuestCaptureRecovery(event: AudioStatusEvent): boolean {
  return event.source === 'customer' && audioStatusStage(event) === 'capture' && event.status === 'active' && RECOVERY_EVENTS.has(event.health_event ?? '');
}

const withWarning = (warnings: string[], text: string) => (warnings.includes(text) ? warnings : [...warnings, text]);

export function applyAudioStatus(health: AudioHealth, event: AudioStatusEvent): AudioHealth {
  const stage = audioStatusStage(event);
  const slot = health[event.source][stage];
  let next: AudioSlot;
  if (event.status === 'connecting') return health;
  if (event.status === 'active' && event.health_event === SOUND_AFTER_SILENCE) {
    // A lane that carried only silence has sound again: its silence warning, which this names, no longer holds.
    const silence = (event.message ?? '').trim();
    if (!slot.warnings.includes(silence)) return health;
    next = { ...slot, warnings: slot.warnings.filter((warning) => warning !== silence) };
  } else if (event.status === 'active') {
    const recovers = !slot.failureRequiresExplicitRecovery || RECOVERY_EVENTS.has(event.health_event ?? '');
    if (!recovers || (slot.failure === null && !slot.failureRequiresExplicitRecovery)) return health;
    next = { ...slot, failure: null, failureRequiresExplicitRecovery: false };
  } else {
    const severity = event.status === 'warning' ? 'warning' : 'failure';
    const guestCapture = isCustomerCaptureFailure(event);
    const text = guestCapture ? GUEST_CAPTURE_FAILURE : (event.message ?? '').trim() || DEFAULT_AUDIO_TEXTS[event.source][stage][severity];
    if (severity === 'warning') next = { ...slot, warnings: withWarning(slot.warnings, text) };
    else if (guestCapture) next = { warnings: withWarning(slot.warnings, GUEST_GAP_WARNING), failure: text, failureRequiresExplicitRecovery: true };
    else next = { ...slot, failure: text };
  }
  return { ...health, [event.source]: { ...health[event.source], [stage]: next } };
}

const SLOT_ORDER: [AudioSource, AudioStage][] = [
  ['rep', 'capture'],
  ['customer', 'capture'],
  ['rep', 'transcription'],
  ['customer', 'transcription']
];

export function listAudioIssues(health: AudioHealth): AudioIssue[] {
  return SLOT_ORDER.flatMap(([source, stage]): AudioIssue[] => {
    const slot = health[source][stage];
    if (slot.failure !== null) return [{ source, stage, severity: 'failure', message: slot.failure }];
    return slot.warnings.map((message) => ({ source, stage, severity: 'warning', message }));
  });
}

export const audioFailures = (health: AudioHealth) => listAudioIssues(health).filter((issue) => issue.severity === 'failure');
export const audioWarnings = (health: AudioHealth) => listAudioIssues(health).filter((issue) => issue.severity === 'warning');

export function hasGuestCaptureFailure(health: AudioHealth): boolean {
  return health.customer.capture.failure !== null;
}

export function audioIssueTitle(issue: Pick<AudioIssue, 'source' | 'stage'>): string {
  const stage = issue.stage === 'transcription' ? 'transcription' : 'capture';
  return `${issue.source === 'rep' ? 'Your' : 'Guest'} ${stage}`;
}

export function audioIssueText(issue: AudioIssue): string {
  return `${audioIssueTitle(issue)}: ${issue.message}`;
}

export type CaptureSettingsCommand = 'open_system_audio_settings' | 'open_screen_recording_settings';

/** The settings panes that may hold guest audio back, the likelier first for the platform. */
export function captureSettingsOrder(platform: string | null | undefined): CaptureSettingsCommand[] {
  const kind = (platform ?? '').trim().toLowerCase();
  return kind === 'facetime' || kind === 'phone'
    ? ['open_system_audio_settings', 'open_screen_recording_settings']
    : ['open_screen_recording_settings', 'open_system_audio_settings'];
}

// ——— Notes ———

export type NotesSaveState = 'idle' | 'saving' | 'saved' | 'error';
export type NotesSource = 'meeting-window' | 'notch-workspace';

export interface NotesDraftSync {
  call_id: string;
  stream_generation: number;
  markdown: string;
  source: string;
  source_revision: number;
}

export interface StreamPair {
  call_id: string;
  stream_generation: number;
}

export const SAVED_JUST_NOW_MS = 60_000;

export function notesSaveStatusLabel(state: NotesSaveState, savedAtMs: number | null, nowMs: number, timeLabel: string | null = null): string | null {
  if (state === 'saving') return 'Saving…';
  if (state === 'error') return 'Save issue';
  if (state !== 'saved' || savedAtMs === null || !Number.isFinite(savedAtMs)) return null;
  const age = Number.isFinite(nowMs) ? Math.max(0, nowMs - savedAtMs) : 0;
  if (age < SAVED_JUST_NOW_MS) return 'Saved just now';
  return timeLabel ? `Saved ${timeLabel}` : 'Saved';
}

/** Whether a notes draft from the other view belongs to this view's call; the view also checks the revision. */
export function acceptNotesDraftSync(payload: unknown, target: StreamPair | null, ownSource: NotesSource): payload is NotesDraftSync {
  if (target === null || !isRecord(payload)) return false;
  return (
    payload.source !== ownSource &&
    typeof payload.markdown === 'string' &&
    payload.call_id === target.call_id &&
    payload.stream_generation === target.stream_generation &&
    isWholeNumber(payload.source_revision) &&
    payload.source_revision > 0
  );
}

// ——— Insights ———

export type InsightSectionId = 'objectives' | 'relationship_context' | 'decisions' | 'next_steps' | 'captures';

export interface InsightSection {
  id: InsightSectionId;
  title: string;
  emptyLabel: string | null;
  items: LiveNote[];
}

const SECTIONS: Omit<InsightSection, 'items'>[] = [
  { id: 'objectives', title: 'Objectives', emptyLabel: 'Voro will add the outcomes and problems being discussed.' },
  { id: 'relationship_context', title: 'Relationship context', emptyLabel: 'No relationship context captured yet.' },
  { id: 'decisions', title: 'Decisions', emptyLabel: 'No decisions captured yet.' },
  { id: 'next_steps', title: 'Next steps', emptyLabel: 'No commitments or next steps captured yet.' },
  { id: 'captures', title: 'Other captures', emptyLabel: null }
];

const SECTION_OF_CATEGORY: Record<string, InsightSectionId> = {
  objective: 'objectives',
  goal: 'objectives',
  outcome: 'objectives',
  need: 'objectives',
  pain: 'objectives',
  priority: 'objectives',
  rapport: 'relationship_context',
  context: 'relationship_context',
  stakeholder: 'relationship_context',
  decision: 'decisions',
  next_step: 'next_steps',
  commitment: 'next_steps',
  action_item: 'next_steps',
  follow_up: 'next_steps',
  followup: 'next_steps'
};

export function insightSectionOf(category: string | null | undefined): InsightSectionId {
  const key = (category ?? '').trim().toLowerCase();
  return Object.hasOwn(SECTION_OF_CATEGORY, key) ? SECTION_OF_CATEGORY[key] : 'captures';
}

export function groupInsightSections(insights: readonly LiveNote[]): InsightSection[] {
  const sections = SECTIONS.map((section) => ({ ...section, items: [] as LiveNote[] }));
  const seen = new Set<string>();
  for (const insight of [...insights].sort(compareLiveNotes)) {
    const text = liveNoteDisplayText(insight);
    if (insight.status === 'dismissed' || text === '') continue;
    const id = insightSectionOf(insight.category);
    const key = `${id}\u0000${text.toLowerCase()}`;
    if (seen.has(key)) continue;
    seen.add(key);
    sections.find((section) => section.id === id)?.items.push(insight);
  }
  return sections.filter((section) => section.id !== 'captures' || section.items.length > 0);
}

const textList = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : []);

/** Reads an insight as the service lists it; null without an id. */
export function readInsight(value: unknown): LiveNote | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id === '') return null;
  return {
    id: value.id,
    sequence: numberOrNull(value.batch_sequence) ?? 0,
    category: textOrNull(value.category) ?? '',
    text: textOrNull(value.text) ?? '',
    editedText: textOrNull(value.user_text),
    sourceSegmentIds: textList(value.source_segment_ids),
    speakerIndex: isSpeakerIndex(value.speaker_index) ? value.speaker_index : null,
    speakerLabel: textOrNull(value.speaker_label),
    startMs: numberOrNull(value.started_at_ms) ?? 0,
    createdAt: textOrNull(value.created_at) ?? '',
    confidence: numberOrNull(value.confidence),
    status: value.status === 'dismissed' ? 'dismissed' : 'active'
  };
}

export function readInsights(value: unknown): LiveNote[] {
  return Array.isArray(value) ? value.map(readInsight).filter((insight): insight is LiveNote => insight !== null) : [];
}

/** Reads a live-note batch event: the batch fields and its items with their fields typed. */
export function readLiveNoteBatch(payload: unknown): { batch: LiveNoteBatch; items: LiveNoteItem[] } | null {
  if (!isRecord(payload)) return null;
  const items = (Array.isArray(payload.items) ? payload.items : []).filter(isRecord).map(
    (item): LiveNoteItem => ({
      id: textOrNull(item.id),
      category: textOrNull(item.category) ?? '',
      text: textOrNull(item.text) ?? '',
      source_segment_ids: textList(item.source_segment_ids),
      speaker_index: isSpeakerIndex(item.speaker_index) ? item.speaker_index : null,
      speaker_label: textOrNull(item.speaker_label),
      confidence: numberOrNull(item.confidence)
    })
  );
  return {
    batch: {
      sequence: numberOrNull(payload.sequence) ?? 0,
      started_at_ms: numberOrNull(payload.started_at_ms) ?? 0,
      created_at: textOrNull(payload.created_at) ?? ''
    },
    items
  };
}

/** Appends an insight as a bullet line, unless its text already stands in the notes as a line. */
export function appendInsightToNotes(markdown: string, insight: Pick<LiveNote, 'text' | 'editedText'>): string {
  const text = liveNoteDisplayText(insight);
  if (text === '') return markdown;
  const wanted = text.toLowerCase();
  const present = markdown.split(/\r?\n/).some((line) => line.trim().replace(/^[-*]\s+/, '').toLowerCase() === wanted);
  if (present) return markdown;
  const kept = markdown.replace(/\s+$/, '');
  return kept === '' ? `- ${text}\n` : `${kept}\n- ${text}\n`;
}

/** The speaker of an insight as its source line shows it: "You", else the first word of the label. */
export function insightSpeaker(label: string | null | undefined): string {
  const trimmed = (label ?? '').trim();
  if (trimmed === '') return 'Conversation';
  return trimmed === 'You' ? trimmed : trimmed.split(/\s+/)[0];
}

// ——— Targets ———

export interface RequestTarget {
  accountGeneration: number;
  callId: string | null;
  streamGeneration: number | null;
}

export function isCallTargetCurrent(target: RequestTarget, accountGeneration: number, callId: string | null): boolean {
  return target.callId !== null && target.accountGeneration === accountGeneration && target.callId === callId;
}

export function isStreamTargetCurrent(
  target: RequestTarget,
  accountGeneration: number,
  callId: string | null,
  streamGeneration: number | null
): boolean {
  return (
    isCallTargetCurrent(target, accountGeneration, callId) &&
    target.streamGeneration !== null &&
    target.streamGeneration === streamGeneration
  );
}

/** The (call id, stream generation) pair a payload names; null when either is missing or mistyped. */
export function streamPairOf(payload: unknown): StreamPair | null {
  if (!isRecord(payload) || typeof payload.call_id !== 'string' || typeof payload.stream_generation !== 'number') return null;
  return { call_id: payload.call_id, stream_generation: payload.stream_generation };
}

export function isSamePair(payload: unknown, callId: string | null, streamGeneration: number | null): boolean {
  const pair = streamPairOf(payload);
  return pair !== null && callId !== null && pair.call_id === callId && pair.stream_generation === streamGeneration;
}

// ——— Capture pill ———

export interface CapturePill {
  text: string;
  tone: 'paused' | 'warning' | 'error' | 'normal';
}

/** The header pill of a live call: shown while listening is not plain or audio health lists an issue. */
export function capturePill(captureState: 'listening' | 'paused' | 'error', health: AudioHealth): CapturePill | null {
  const failures = audioFailures(health);
  const warnings = audioWarnings(health);
  if (captureState === 'listening' && failures.length === 0 && warnings.length === 0) return null;
  const tone: CapturePill['tone'] =
    captureState === 'paused' ? 'paused' : captureState === 'error' || failures.length > 0 ? 'error' : warnings.length > 0 ? 'warning' : 'normal';
  if (captureState === 'paused') return { text: 'Listening paused', tone };
  if (captureState === 'error') return { text: 'Capture issue', tone };
  if (hasGuestCaptureFailure(health)) return { text: 'Guest audio unavailable', tone };
  const stages = new Set(failures.map((issue) => issue.stage));
  if (stages.size === 2) return { text: 'Audio pipeline issue', tone };
  if (stages.has('capture')) return { text: 'Capture issue', tone };
  if (stages.has('transcription')) return { text: 'Transcription issue', tone };
  if (warnings.length > 0) return { text: 'Transcript may be incomplete', tone };
  return { text: 'Recording', tone };
}
