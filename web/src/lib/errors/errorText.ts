import { isRecord } from '$lib/bridge/events';

/** The operation-specific sentences shown when an error's own text would mean nothing to the user. */
export const Fallback = {
  precallBrief: 'Could not load pre-call brief — try again.',
  reviewQueue: 'Could not load review queue — try again.',
  calendar: 'Could not load calendar — try again.',
  crmUpdate: 'Could not update CRM — try again.',
  liveTranscription: 'Live transcription failed — try again.',
  postCallSummary: 'Could not load post-call summary — try again.',
  inbox: 'Could not load inbox — try again.',
  answer: 'Could not get an answer — try again.',
  handoff: 'Could not send hand-off — try again.'
} as const;

/** The raw text of anything thrown: a string as it is, an error's or object's `message`, nothing for other objects. */
export function errorMessageOf(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error === null || error === undefined) return '';
  if (typeof error === 'object') {
    const message = (error as { message?: unknown }).message;
    return typeof message === 'string' ? message : '';
  }
  return String(error);
}

function unwrapJsonText(text: string): string {
  if (!text.startsWith('{')) return text;
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed)) return text;
    for (const key of ['error', 'message']) {
      const value = parsed[key];
      if (typeof value === 'string' && value.trim() !== '') return value.trim();
    }
  } catch {
    // Not JSON after all: keep the text as it came.
  }
  return text;
}

const includesAny = (text: string, needles: string[]) => needles.some((needle) => text.includes(needle));

/** Marks of a text that came from a parser, a stack or a connection rather than from a person. */
const TECHNICAL_MARKS = [' at /', 'unexpected token', 'nlohmann', 'json.exception', 'websocket'];
/** An HTTP status code quoted in a text: what the connection said, not what the user can do. */
const HTTP_STATUS = /\bhttp \d{3}\b/;

/** A request the service refused for coming too often: "rate", at most one character, "limited", in any case. */
export const isRateLimited = (text: string) => /rate.?limited/i.test(text);

/** A reply of the service the program could not read: the request worked, but what came back was refused whole. */
export const isUnreadableAnswer = (text: string) => text.includes('error decoding response body');

/**
 * A session that cannot be read or kept because the desktop’s keyring is out of reach: what the user can do. Without
 * a session bus named at start the program has none for the whole run, so only a new start can help.
 */
export const NO_SESSION_BUS_TEXT =
  'Voro was started without a connection to your desktop session, so it can’t reach your keyring to keep you signed in. Quit Voro and start it again from your desktop.';
export const KEYRING_UNREACHABLE_TEXT =
  'Voro can’t reach your keyring to keep you signed in. Start or unlock your desktop’s keyring, then try again.';
/** A keyring that holds the session but is locked (a desktop that logged in by itself): it is no signed-out one. */
export const KEYRING_LOCKED_TEXT =
  'Your keyring is locked, so Voro can’t read the session it keeps there. Unlock your keyring, then try again.';

/** A sign-in the keychain refused: in effect now, gone at the next start. */
export const SESSION_NOT_KEPT_TEXT =
  'You’re signed in, but Voro couldn’t save your session, so you’ll need to sign in again the next time Voro starts.';
/** A sign-out whose session the keychain could not remove yet: Voro removes it as soon as it can, at the latest at its next start. */
export const SIGN_OUT_OWED_TEXT =
  'You’re signed out. Voro couldn’t reach your keyring to remove your session yet; it will remove it as soon as it can.';

/** A sign-out whose session the locked keyring still holds: Voro removes it the moment the keyring is unlocked. */
export const SIGN_OUT_AWAITS_UNLOCK_TEXT =
  'You’re signed out. Your keyring is locked, so Voro couldn’t remove your session from it yet: the sign-out will finish when you unlock your keyring.';

/** A sign-out that neither the keychain nor the data folder could keep: it holds until the program quits. */
export const SIGN_OUT_NOT_KEPT_TEXT =
  'You’re signed out for this run, but Voro couldn’t make it stick: it could reach neither your keyring nor its data folder. If you quit before your keyring is back, you’ll be signed in again the next time Voro starts.';

/** Turns any failure into one short sentence for the user, or the operation's fallback. */
export function userErrorText(error: unknown, fallback: string): string {
  const raw = errorMessageOf(error).trim();
  if (raw === '') return fallback;
  const text = unwrapJsonText(raw);
  const lower = text.toLowerCase();
  if (raw === 'not authenticated' || text === 'not authenticated') return 'Sign in to continue.';
  if (lower.includes('session expired')) return 'Session expired — sign in again.';
  if (lower.startsWith('signed in, but the session could not be kept')) return SESSION_NOT_KEPT_TEXT;
  if (lower.startsWith('signed out for this run only')) return SIGN_OUT_NOT_KEPT_TEXT;
  if (lower.startsWith('clear session:')) {
    return lower.includes('the keyring is locked') ? SIGN_OUT_AWAITS_UNLOCK_TEXT : SIGN_OUT_OWED_TEXT;
  }
  if (lower.includes("couldn't access platform secure storage")) {
    if (lower.includes('no session bus')) return NO_SESSION_BUS_TEXT;
    return lower.includes('the keyring is locked') ? KEYRING_LOCKED_TEXT : KEYRING_UNREACHABLE_TEXT;
  }
  if (includesAny(lower, ['database busy', 'pool timed out', 'failed to resolve active team context'])) {
    return 'Voro is busy syncing your mailbox — try again in a moment.';
  }
  if (includesAny(lower, ['server offline', 'failed to connect', 'connection refused', 'econnrefused'])) {
    return 'Voro server offline — start the Voro service, then try again.';
  }
  if (includesAny(lower, ['fetch failed', 'network error'])) {
    return "Can't reach Voro server — check your connection and that the Voro service is running.";
  }
  if (includesAny(lower, ['timed out', 'timeout'])) return text.endsWith('.') ? text : `${text} Try again in a moment.`;
  if (text.startsWith('{') || includesAny(lower, TECHNICAL_MARKS) || HTTP_STATUS.test(lower)) return fallback;
  return text;
}

export interface AskErrorDetails {
  message: string;
  retryable: boolean;
  referenceId: string | null;
}

export function askErrorDetails(error: unknown): AskErrorDetails {
  const fields = isRecord(error) ? error : {};
  const reference = typeof fields.referenceId === 'string' ? fields.referenceId.trim() : '';
  return {
    message: userErrorText(error, Fallback.answer),
    retryable: typeof fields.retryable === 'boolean' ? fields.retryable : true,
    referenceId: reference === '' ? null : reference
  };
}

/** Whether a failure asks the page to keep its confirmation card open. */
export function keepsConfirmation(error: unknown): boolean {
  return isRecord(error) && error.retainConfirmation === true;
}
