/** How a failed sign-in is presented: a short title and, when it helps, a detail line. */

/** Where a developer runs the Voro service on this machine (see the README's local service). */
export const LOCAL_SERVICE_URL = 'http://127.0.0.1:8787';

/** Details longer than this stay behind "Show details". */
export const DETAIL_FOLD_LENGTH = 60;

export interface SignInErrorBox {
  title: string;
  detail: string | null;
}

interface Rule {
  words: string[];
  title: string;
  detail: string | null;
}

const OFFLINE_WORDS = ['server offline', 'connection refused', 'failed to connect', 'econnrefused'];
const UNVERIFIED_EMAIL_WORDS = ['email not confirmed', 'confirm your email', 'email_not_verified', 'not verified'];

const RULES: Rule[] = [
  { words: ['missing auth routes'], title: 'Auth routes missing', detail: 'Restart the Voro service so /auth/email/continue is available.' },
  { words: ['invalid email or password'], title: 'Invalid email or password', detail: null },
  {
    words: ['already exists', 'already in use', 'email_taken', 'user already exists'],
    title: 'Account already exists',
    detail: 'Check your password and try Continue again.'
  },
  { words: ['invalid_otp', 'invalid or expired verification'], title: 'Invalid code', detail: 'Check the code and try again, or resend a new one.' },
  { words: ['otp_too_many_attempts', 'too many verification'], title: 'Too many attempts', detail: 'Request a new code and try again.' },
  { words: UNVERIFIED_EMAIL_WORDS, title: 'Check your email', detail: 'Enter the verification code we sent you.' },
  { words: ['access_denied', 'sign-in denied'], title: 'Sign-in denied', detail: "You cancelled or OAuth isn't configured." },
  { words: ['sign-in cancelled'], title: 'Cancelled', detail: null },
  { words: ['password must be at least'], title: 'Password too short', detail: 'Use at least 6 characters.' },
  {
    words: ['sign in before continuing'],
    title: 'Session not ready',
    detail: 'Click Continue again. If this persists, sign out and sign in once more.'
  },
  { words: ['valid email'], title: 'Invalid email address', detail: null },
  {
    words: ['couldn’t save your session'],
    title: 'Your session wasn’t saved',
    detail: 'You’re signed in now, but you’ll need to sign in again the next time Voro starts.'
  },
  {
    words: ['the sign-out will finish when you unlock'],
    title: 'Signed out',
    detail: 'The sign-out will finish when you unlock your keyring.'
  },
  {
    words: ['your keyring is locked'],
    title: 'Your keyring is locked',
    detail: 'Voro keeps your session there. Unlock your keyring, then choose Try again.'
  },
  {
    words: ['voro can’t reach your keyring'],
    title: 'Voro can’t reach your keyring',
    detail: 'Start or unlock your desktop’s keyring, then choose Try again.'
  },
  {
    words: ['started without a connection to your desktop session'],
    title: 'Voro can’t reach your keyring',
    detail: 'Voro was started outside your desktop session. Quit Voro and start it again from your desktop.'
  },
  {
    words: ['signed out for this run'],
    title: 'Signed out for this run only',
    detail: 'Voro could reach neither your keyring nor its data folder. If you quit before your keyring is back, the next start signs you in again.'
  },
  {
    words: ['you’re signed out'],
    title: 'Signed out',
    detail: 'Voro couldn’t reach your keyring yet; it removes your session from it as soon as it can.'
  }
];

const includesAny = (text: string, words: string[]) => words.some((word) => text.includes(word));

/** An e-mail continue failing for an address that still needs its code is not an error: the code stage opens. */
export function isUnverifiedEmailError(text: string): boolean {
  return includesAny(text.toLowerCase(), UNVERIFIED_EMAIL_WORDS);
}

function offlineDetail(raw: string): string {
  const address = /cannot reach\s+(\S+)/i.exec(raw)?.[1].replace(/\.$/, '');
  if (address) {
    return `Cannot reach ${address}. Point the app at the local Voro service with VORO_API_URL=${LOCAL_SERVICE_URL}, then try again.`;
  }
  return `Start the local Voro service, or set VORO_API_URL=${LOCAL_SERVICE_URL} for local dev.`;
}

/**
 * The box for a sign-in error. `text` is the error as shown to the user; `raw` is what the native side said, which
 * still names the address that could not be reached after the wording shortened the text.
 */
export function signInErrorBox(text: string, raw: string = text): SignInErrorBox {
  const lower = text.toLowerCase();
  if (includesAny(lower, OFFLINE_WORDS)) return { title: 'Voro server offline', detail: offlineDetail(raw) };
  const rule = RULES.find((candidate) => includesAny(lower, candidate.words));
  if (rule) return { title: rule.title, detail: rule.detail };
  return { title: 'Sign-in failed', detail: text.slice(0, 100) };
}
