import { isRecord } from '$lib/bridge/events';

/**
 * Live signals pushed during a call: which one the bubble shows, which ambient ones the panel lists, and when
 * someone speaking holds a signal back. A pure reducer over `SignalState`; "now" is the page's monotonic clock.
 */

export interface SignalScope {
  team_id: string;
  agent_id: string;
  call_id: string;
}

export interface SignalConstraints {
  hide_while_rep_speaking: boolean;
  show_while_customer_speaking: boolean;
  min_silence_ms: number;
}

export interface LiveSignal {
  id: string;
  text: string;
  tier: string;
  render_mode: string;
  move_type: string;
  replacement_key: string;
  scope: SignalScope;
  created_at_ms: number | null;
  confidence: number | null;
  sensitivity: string;
  /** As sent: absent, or it must be a finite number. */
  expires_at_ms: unknown;
  /** As sent: absent, or it must be a whole number of milliseconds. */
  remaining_ttl_ms: unknown;
  status: string;
  constraints: SignalConstraints;
  stream_generation: number | null;
  client_stream_generation: number | null;
  client_expires_at_monotonic_ms: number | null;
}

export interface SignalState {
  pushed: LiveSignal | null;
  ambientByKey: Record<string, LiveSignal>;
  repSpeaking: boolean;
  customerSpeaking: boolean;
  customerStoppedAtMs: number | null;
}

export const PUSHED_SIGNAL_TEXTS: ReadonlySet<string> = new Set([
  'What? · Example',
  'How? · Impact',
  'How? · Often',
  'Why? · Timing',
  'Why? · Price',
  'Why? · Who',
  'Why? · Alternative',
  'How? · Decision',
  'What? · Next',
  'Listen',
  'Thank'
]);

const MAX_TIMER_MS = 2_147_483_647;
export const MAX_AMBIENT_SIGNALS = 12;
const REMOVING_STATUSES = new Set(['expired', 'suppressed', 'discussed', 'dismissed']);

export const emptySignalState = (): SignalState => ({
  pushed: null,
  ambientByKey: {},
  repSpeaking: false,
  customerSpeaking: false,
  customerStoppedAtMs: null
});

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const finite = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const absent = (value: unknown) => value === undefined || value === null;
const validTtl = (value: unknown) => typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= MAX_TIMER_MS;

/**
 * Reads a `voro://signal` payload, adding the page's stream generation and the client expiry (now plus a valid
 * remaining lifetime). Null for anything that is not an object.
 */
export function readSignal(payload: unknown, nowMs: number, clientStreamGeneration: number | null): LiveSignal | null {
  if (!isRecord(payload)) return null;
  const scope = isRecord(payload.scope) ? payload.scope : {};
  const constraints = isRecord(payload.constraints) ? payload.constraints : {};
  return {
    id: text(payload.id),
    text: text(payload.text),
    tier: text(payload.tier),
    render_mode: text(payload.render_mode),
    move_type: text(payload.move_type),
    replacement_key: text(payload.replacement_key),
    scope: { team_id: text(scope.team_id), agent_id: text(scope.agent_id), call_id: text(scope.call_id) },
    created_at_ms: finite(payload.created_at_ms),
    confidence: finite(payload.confidence),
    sensitivity: text(payload.sensitivity),
    expires_at_ms: payload.expires_at_ms,
    remaining_ttl_ms: payload.remaining_ttl_ms,
    status: text(payload.status),
    constraints: {
      hide_while_rep_speaking: constraints.hide_while_rep_speaking === true,
      show_while_customer_speaking: constraints.show_while_customer_speaking === true,
      min_silence_ms: finite(constraints.min_silence_ms) ?? 0
    },
    stream_generation: finite(payload.stream_generation),
    client_stream_generation: clientStreamGeneration,
    client_expires_at_monotonic_ms: validTtl(payload.remaining_ttl_ms) ? nowMs + (payload.remaining_ttl_ms as number) : null
  };
}

export const isAmbient = (signal: LiveSignal) => signal.tier === 'ambient' || signal.render_mode === 'ambient';

export function isExpired(signal: LiveSignal, nowMs: number): boolean {
  return signal.client_expires_at_monotonic_ms !== null && signal.client_expires_at_monotonic_ms <= nowMs;
}

function textLimit(tier: string): number {
  if (tier === 'instant') return 40;
  return tier === 'beat' ? 90 : 280;
}

export function isDisplayable(signal: LiveSignal, nowMs: number): boolean {
  const shown = signal.text.trim();
  const { scope, confidence } = signal;
  return (
    signal.id.trim() !== '' &&
    shown !== '' &&
    shown.length <= textLimit(signal.tier) &&
    (isAmbient(signal) || PUSHED_SIGNAL_TEXTS.has(shown)) &&
    signal.move_type.trim() !== '' &&
    signal.replacement_key.trim() !== '' &&
    scope.team_id.trim() !== '' &&
    scope.agent_id.trim() !== '' &&
    scope.call_id.trim() !== '' &&
    signal.created_at_ms !== null &&
    confidence !== null &&
    confidence >= 0.8 &&
    confidence <= 1 &&
    signal.sensitivity !== 'restricted' &&
    (absent(signal.expires_at_ms) || finite(signal.expires_at_ms) !== null) &&
    (absent(signal.remaining_ttl_ms) || validTtl(signal.remaining_ttl_ms)) &&
    (absent(signal.expires_at_ms) || signal.client_expires_at_monotonic_ms !== null) &&
    (signal.status === 'eligible' || signal.status === 'shown') &&
    !isExpired(signal, nowMs)
  );
}

const trimmed = (signal: LiveSignal): LiveSignal => ({
  ...signal,
  id: signal.id.trim(),
  text: signal.text.trim(),
  move_type: signal.move_type.trim(),
  replacement_key: signal.replacement_key.trim()
});

const newer = (a: LiveSignal, b: LiveSignal) => (a.created_at_ms ?? 0) > (b.created_at_ms ?? 0);

function purgeExpired(state: SignalState, nowMs: number): SignalState {
  const ambientByKey = Object.fromEntries(Object.entries(state.ambientByKey).filter(([, entry]) => !isExpired(entry, nowMs)));
  return { ...state, ambientByKey, pushed: state.pushed && isExpired(state.pushed, nowMs) ? null : state.pushed };
}

function keepNewestAmbient(byKey: Record<string, LiveSignal>): Record<string, LiveSignal> {
  const entries = Object.entries(byKey).sort(([, a], [, b]) => (b.created_at_ms ?? 0) - (a.created_at_ms ?? 0));
  return Object.fromEntries(entries.slice(0, MAX_AMBIENT_SIGNALS));
}

function heldBack(state: SignalState, signal: LiveSignal, nowMs: number): boolean {
  const { constraints } = signal;
  if (state.repSpeaking && constraints.hide_while_rep_speaking) return true;
  if (state.customerSpeaking && !constraints.show_while_customer_speaking) return true;
  if (constraints.min_silence_ms > 0) {
    if (state.customerSpeaking) return true;
    if (state.customerStoppedAtMs !== null && nowMs - state.customerStoppedAtMs < constraints.min_silence_ms) return true;
  }
  const current = state.pushed;
  return current !== null && (current.id === signal.id || newer(current, signal));
}

/** One received signal. The answer's `pushed` differs from the input's when this signal became the bubble. */
export function receiveSignal(state: SignalState, incoming: LiveSignal, nowMs: number): SignalState {
  const next = purgeExpired(state, nowMs);
  if (!isDisplayable(incoming, nowMs)) {
    if (!REMOVING_STATUSES.has(incoming.status)) return next;
    const id = incoming.id;
    return {
      ...next,
      pushed: next.pushed?.id === id ? null : next.pushed,
      ambientByKey: Object.fromEntries(Object.entries(next.ambientByKey).filter(([, entry]) => entry.id !== id))
    };
  }
  const signal = trimmed(incoming);
  if (isAmbient(signal)) {
    const existing = next.ambientByKey[signal.replacement_key];
    if (existing && newer(existing, signal)) return next;
    return { ...next, ambientByKey: keepNewestAmbient({ ...next.ambientByKey, [signal.replacement_key]: signal }) };
  }
  return heldBack(next, signal, nowMs) ? next : { ...next, pushed: signal };
}

export interface AudioActivity {
  source: 'rep' | 'customer';
  active: boolean;
}

export function receiveAudioActivity(state: SignalState, activity: AudioActivity, nowMs: number): SignalState {
  if (activity.source === 'rep') {
    const removes = activity.active && state.pushed?.constraints.hide_while_rep_speaking === true;
    return { ...state, repSpeaking: activity.active, pushed: removes ? null : state.pushed };
  }
  return {
    ...state,
    customerSpeaking: activity.active,
    customerStoppedAtMs: activity.active ? state.customerStoppedAtMs : nowMs
  };
}

export function dismissSignal(state: SignalState, id: string): SignalState {
  return state.pushed?.id === id ? { ...state, pushed: null } : state;
}

/** The ambient panel's list: displayable ambient entries, newest first. */
export function ambientSignals(state: SignalState, nowMs: number): LiveSignal[] {
  return Object.values(state.ambientByKey)
    .filter((signal) => isDisplayable(signal, nowMs))
    .sort((a, b) => (b.created_at_ms ?? 0) - (a.created_at_ms ?? 0));
}

/** How long the bubble shows a signal: its remaining lifetime, else 4 s for "instant" and 8 s for the others. */
export function signalShowMs(signal: LiveSignal, nowMs: number): number {
  const delay =
    signal.client_expires_at_monotonic_ms !== null
      ? Math.max(0, signal.client_expires_at_monotonic_ms - nowMs)
      : signal.tier === 'instant'
        ? 4_000
        : 8_000;
  return Math.min(delay, MAX_TIMER_MS);
}

/** The move kind reported with product events: the lowered move type when it is a plain token, else "other". */
export function moveKind(moveType: unknown): string {
  const kind = typeof moveType === 'string' ? moveType.trim().toLowerCase() : '';
  return /^[a-z0-9_:-]{1,48}$/.test(kind) ? kind : 'other';
}
