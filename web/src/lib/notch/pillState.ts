/**
 * The notch page's state record and the two pure derivations over it: which pill state shows (first matching row
 * wins) and which size tier the native side is asked for.
 */

export type LiveCallState = 'idle' | 'awaiting_consent' | 'streaming' | 'finalizing' | 'failed';
export type SnapshotMoment = 'paused' | 'saving' | 'saved' | 'failed';
export type InputMode = 'voice' | 'chat';

export interface SavedCallSnapshot {
  id: string;
  title: string;
  /** Seconds. */
  duration: number;
  platform: string | null;
  moment: SnapshotMoment;
  failureReason: string | null;
  error: string | null;
}

/** The inputs of the derivation. Records owned by later flows stay opaque here. */
export interface NotchStateRecord {
  liveCallState: LiveCallState;
  liveCallId: string | null;
  callPlatform: string | null;
  detectorPlatform: string | null;
  savedCallSnapshot: SavedCallSnapshot | null;
  showCallLog: boolean;
  recording: boolean;
  transcribing: boolean;
  mediaPickerOpen: boolean;
  dictationFeedback: string;
  threadDraftOpen: boolean;
  answer: string;
  actResult: string;
  busy: boolean;
  actPreview: unknown | null;
  voroState: string;
  schedulingReply: unknown | null;
  error: string;
  inputMode: InputMode;
  upcomingMeeting: unknown | null;
  precallNudge: unknown | null;
  pendingHandoff: unknown | null;
  pendingMention: unknown | null;
}

export function initialNotchState(): NotchStateRecord {
  return {
    liveCallState: 'idle',
    liveCallId: null,
    callPlatform: null,
    detectorPlatform: null,
    savedCallSnapshot: null,
    showCallLog: false,
    recording: false,
    transcribing: false,
    mediaPickerOpen: false,
    dictationFeedback: '',
    threadDraftOpen: false,
    answer: '',
    actResult: '',
    busy: false,
    actPreview: null,
    voroState: 'idle',
    schedulingReply: null,
    error: '',
    inputMode: 'voice',
    upcomingMeeting: null,
    precallNudge: null,
    pendingHandoff: null,
    pendingMention: null
  };
}

export type PillState =
  | 'call_consent'
  | 'call_streaming'
  | 'call_failed'
  | 'call_saving'
  | 'call_paused'
  | 'call_saved'
  | 'call_log'
  | 'error'
  | 'recording'
  | 'media_picker'
  | 'dictation_feedback'
  | 'draft_reply'
  | 'answer'
  | 'thinking'
  | 'confirm'
  | 'chat'
  | 'precall_nudge'
  | 'upcoming'
  | 'handoff'
  | 'mention'
  | 'idle';

type Row = [PillState, (state: NotchStateRecord, workspaceOpen: boolean) => boolean];

/** An offer waits while the detector reports a call, and while the user works in the open workspace. */
const offerShows = (state: NotchStateRecord, workspaceOpen: boolean) => !state.detectorPlatform && !workspaceOpen;
/** A confirmation card shows the pill's error inside itself. */
const confirmationShown = (state: NotchStateRecord) => state.schedulingReply !== null || state.actPreview !== null;

/** In priority order; the last row always matches. */
const PILL_ROWS: Row[] = [
  ['call_consent', (s) => s.liveCallState === 'awaiting_consent'],
  ['call_streaming', (s) => s.liveCallState === 'streaming' || s.liveCallState === 'finalizing'],
  // What the user's latest act shows in passing (the key held, the chat, the request at work, its answer or error)
  // lies over a card that waits for them: the card stays, and comes back whole once the passing state goes.
  ['recording', (s) => s.recording || s.transcribing],
  ['media_picker', (s) => s.mediaPickerOpen],
  ['dictation_feedback', (s) => s.dictationFeedback !== ''],
  ['answer', (s) => s.answer !== '' || s.actResult !== ''],
  ['thinking', (s) => s.busy && s.actPreview === null],
  ['error', (s) => s.error !== '' && !confirmationShown(s)],
  ['chat', (s) => s.inputMode === 'chat'],
  ['call_failed', (s) => s.liveCallState === 'failed' && !!s.liveCallId && !!s.callPlatform],
  ['call_saving', (s) => s.savedCallSnapshot?.moment === 'saving'],
  ['call_paused', (s) => s.savedCallSnapshot?.moment === 'paused'],
  ['call_saved', (s) => s.savedCallSnapshot !== null],
  ['call_log', (s) => s.showCallLog],
  ['error', (s) => s.liveCallState === 'failed'],
  ['draft_reply', (s) => s.threadDraftOpen],
  ['thinking', (s) => s.voroState === 'thinking'],
  ['confirm', (s) => confirmationShown(s)],
  ['error', (s) => s.voroState === 'error' || s.error !== ''],
  ['precall_nudge', (s, open) => s.precallNudge !== null && offerShows(s, open)],
  ['upcoming', (s) => s.upcomingMeeting !== null && !s.detectorPlatform],
  ['handoff', (s, open) => s.pendingHandoff !== null && offerShows(s, open)],
  ['mention', (s, open) => s.pendingMention !== null && offerShows(s, open)],
  ['idle', () => true]
];

/** `workspaceOpen`: the user works in the open workspace, which an offer does not take from them. */
export function derivePillState(state: NotchStateRecord, workspaceOpen = false): PillState {
  return (PILL_ROWS.find(([, holds]) => holds(state, workspaceOpen)) as Row)[0];
}

/** Cards that wait for the user's own answer. */
const DECISION_CARDS: ReadonlySet<PillState> = new Set([
  'call_failed',
  'call_paused',
  'call_saved',
  'call_log',
  'draft_reply',
  'confirm',
  'precall_nudge',
  'upcoming',
  'handoff',
  'mention'
]);

/** The states a dictation, the chat or a passing message lie over, each coming back once they go. */
const CARDS_BENEATH: ReadonlySet<PillState> = new Set([...DECISION_CARDS, 'call_saving']);

/**
 * The card beneath what the user's latest act shows in passing (the dictation pill, a feedback line, the chat, an
 * answer or an error), or null when nothing but the idle pill is there.
 */
export function cardBeneath(state: NotchStateRecord, workspaceOpen = false): PillState | null {
  const withoutPassing: NotchStateRecord = {
    ...state,
    recording: false,
    transcribing: false,
    mediaPickerOpen: false,
    dictationFeedback: '',
    answer: '',
    actResult: '',
    busy: false,
    error: '',
    inputMode: 'voice',
    voroState: 'capturing'
  };
  const pill = derivePillState(withoutPassing, workspaceOpen);
  return CARDS_BENEATH.has(pill) ? pill : null;
}

/** The states that lie over a card without taking its place (see the rows above). */
export const PASSING_STATES: ReadonlySet<PillState> = new Set(['recording', 'media_picker', 'dictation_feedback', 'answer', 'thinking', 'error', 'chat']);

/**
 * States whose card the window is sized for until the card goes: a size the native side sets on its own (a shortcut,
 * the tray, a collapse) is answered with the card's own tier. The passing ones (an answer, an error, a feedback
 * line) close with the native collapse instead.
 */
const SIZED_BY_CARD: ReadonlySet<PillState> = new Set([...DECISION_CARDS, 'call_consent', 'call_saving', 'recording', 'media_picker']);

export function sizedByItsCard(pill: PillState): boolean {
  return SIZED_BY_CARD.has(pill);
}

export const NOTCH_TIERS = ['small', 'call_idle', 'medium', 'large'] as const;
export type NotchTier = (typeof NOTCH_TIERS)[number];

/** The tier named by a `voro://notch-tier` payload, or null for anything else. */
export function readNotchTier(payload: unknown): NotchTier | null {
  return typeof payload === 'string' && (NOTCH_TIERS as readonly string[]).includes(payload) ? (payload as NotchTier) : null;
}

/** `notch_resize` takes the expanded tiers by number. */
export const RESIZE_TIER = { medium: 2, large: 3 } as const;

export interface TierInputs {
  pill: PillState;
  workspaceOpen: boolean;
  /** The ambient signals panel is open or a pushed signal is shown. */
  signalsShown: boolean;
  detectorPlatform: string | null;
  /** A team invite's dialog is shown over the notch. */
  inviteShown: boolean;
  /** The confirmation card shows a form in the full frame (else it is a compact card fitted to its content). */
  confirmInFullFrame: boolean;
}

const LARGE_STATES: ReadonlySet<PillState> = new Set(['call_log', 'confirm', 'draft_reply']);

export function deriveTier({ pill, workspaceOpen, signalsShown, detectorPlatform, inviteShown, confirmInFullFrame }: TierInputs): NotchTier {
  if (workspaceOpen) return 'large';
  // A compact confirmation fits itself within the medium tier; asking for the large one first would draw it there.
  if (pill === 'confirm' && !confirmInFullFrame && !inviteShown) return 'medium';
  // The invite's dialog lies over whatever the notch shows, so it needs at least a card's room.
  if (inviteShown) return LARGE_STATES.has(pill) ? 'large' : 'medium';
  if (pill === 'call_streaming') return signalsShown ? 'medium' : 'call_idle';
  if (pill === 'idle') return detectorPlatform ? 'medium' : 'small';
  return LARGE_STATES.has(pill) ? 'large' : 'medium';
}

/** The states in which the page draws the open workspace (the live call's card in place of it during a call). */
export function showsWorkspace(pill: PillState): boolean {
  return pill === 'idle' || pill === 'call_streaming';
}

/** The states whose card belongs to a call: entering one expands the notch, leaving them collapses it. */
export const CALL_CARD_STATES: ReadonlySet<PillState> = new Set([
  'call_consent',
  'call_failed',
  'call_saving',
  'call_saved',
  'call_paused',
  'upcoming',
  'call_streaming'
]);

/** The call cards that also ask for the call status panel's size. */
export const CALL_STATUS_PANEL_STATES: ReadonlySet<PillState> = new Set([
  'call_consent',
  'call_failed',
  'call_saving',
  'call_saved',
  'call_paused'
]);

/** States whose card is dismissed (and the notch collapsed) when the pill falls back to idle. */
export const DISMISSED_INTO_IDLE: ReadonlySet<PillState> = new Set(['confirm', 'answer', 'thinking', 'error', 'chat']);

const PLATFORM_LABELS: Record<string, string> = {
  zoom: 'Zoom',
  meet: 'Meet',
  teams: 'Teams',
  facetime: 'FaceTime',
  phone: 'Phone',
  demo: 'Demo',
  other: 'Call'
};

/** The badge text of a call platform; an unknown platform reads as a plain call. */
export function platformLabel(platform: string | null): string {
  return (platform && PLATFORM_LABELS[platform]) || 'Call';
}

export interface ActiveContact {
  id: string | null;
  firstName: string;
  lastName: string;
  companyName: string | null;
}

/** `crm_get_active_contact` answers a contact record or null; anything unreadable counts as none. */
export function readActiveContact(value: unknown): ActiveContact | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const text = (field: unknown) => (typeof field === 'string' ? field : null);
  return {
    id: text(record.id),
    firstName: text(record.first_name) ?? '',
    lastName: text(record.last_name) ?? '',
    companyName: text(record.company_name)?.trim() || null
  };
}

/** The idle pill's contact line: "Dana · Acme", or the first name alone without a company. */
export function contactLine(contact: ActiveContact | null): string {
  if (!contact || contact.firstName.trim() === '') return '';
  return contact.companyName ? `${contact.firstName} · ${contact.companyName}` : contact.firstName;
}

/**
 * The live call's name in the dossier's call strip and the signals panel: the chosen contact's full name, else who
 * identification matched, else where the call runs ("Listening" when none of them says anything).
 */
export function callHeaderName(contact: ActiveContact | null, identifiedName: string | null, platform: string | null): string {
  if (contact) return `${contact.firstName.trim()} ${contact.lastName.trim()}`.trim() || 'Listening';
  if (identifiedName?.trim()) return identifiedName.trim();
  if (platform && platform !== 'other' && platform !== 'demo') return platformLabel(platform);
  return 'Listening';
}
