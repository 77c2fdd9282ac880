import { keyHint } from '$lib/display/keyHints';

/** What the dictation pill says after a dictation, and how long it stays. */

export const DICTATION_LIMITS = {
  shortestMs: 500,
  largestBytes: 6_291_456,
  capMs: 120_000,
  requestChars: 4_000
} as const;

export const TOO_LONG = 'That recording is too long. Keep dictation or voice notes under two minutes.';
export const NOTHING_TO_UNDO = 'There isn’t a recent Voro dictation to undo in this field.';
export const NOTHING_TO_CORRECT = 'There isn’t a recent Voro dictation to correct in this field.';
export const EMPTY_RESULT = 'Voro produced an empty dictation.';

export interface FeedbackLine {
  line: string;
  detail: string | null;
  /** Milliseconds until the pill closes; null stays. */
  closesAfterMs: number | null;
}

/** Why the native side left a dictation on the clipboard instead of pasting it, as the pill says it. */
const CLIPBOARD_REASONS: Record<string, string> = {
  target_changed: 'Another app was in front',
  field_changed: 'The text field changed',
  field_not_editable: 'That field doesn’t take text',
  paste_failed: 'The paste didn’t go through',
  field_unreadable: 'Couldn’t read the text field',
  accessibility_lost: 'The accessibility connection was lost',
  needs_accessibility: 'Accessibility is needed to paste'
};

/**
 * The feedback code of text left on the clipboard, by the key that pastes it where it was meant to go, with the
 * delivery's reason after a colon when it is one the pill can tell ("clipboard:field_changed").
 */
export function clipboardCode(pasteKey: unknown, reason: unknown = null): string {
  const code = pasteKey === 'shift_insert' ? 'clipboard_primary' : pasteKey === 'ctrl_shift_v' ? 'clipboard_terminal' : 'clipboard';
  return typeof reason === 'string' && Object.hasOwn(CLIPBOARD_REASONS, reason) ? `${code}:${reason}` : code;
}

export function feedbackLine(feedback: string, appName: string | null = null): FeedbackLine {
  const [code, reason] = feedback.split(':', 2);
  const why = reason === undefined ? null : (CLIPBOARD_REASONS[reason] ?? null);
  switch (code) {
    case 'silent':
      return { line: 'Couldn’t hear you', detail: null, closesAfterMs: 2_000 };
    case 'accessibility':
      return { line: 'Enable Accessibility', detail: `to paste into ${appName || 'the focused app'}`, closesAfterMs: 9_000 };
    case 'accessibility_checking':
      return { line: 'Waiting for Accessibility…', detail: null, closesAfterMs: null };
    case 'accessibility_settings':
      return { line: 'Open Accessibility Settings', detail: 'separate from Screen & System Audio', closesAfterMs: 12_000 };
    case 'accessibility_repair':
      return { line: 'Done — reopen Voro', detail: 'first: − old Voro · + /Applications/Voro.app · enable', closesAfterMs: 30_000 };
    case 'accessibility_ready':
      return { line: 'Accessibility ready', detail: null, closesAfterMs: 1_800 };
    case 'undone':
      return { line: 'Dictation undone', detail: null, closesAfterMs: 1_600 };
    case 'corrected':
      return { line: 'Correction applied', detail: null, closesAfterMs: 1_600 };
    case 'voice_note':
      return { line: 'Voice note attached', detail: null, closesAfterMs: 1_900 };
    case 'accessibility_lost':
      // The connection that reads other apps' fields was lost with this dictation and is made again for the next:
      // said once, the first time a dictation is left on the clipboard for it.
      return { line: `Copied · ${keyHint('⌘V')}`, detail: 'Reconnecting accessibility for the next one', closesAfterMs: 6_000 };
    case 'clipboard_terminal':
      // A terminal takes Ctrl+V as a key of its own and pastes with Ctrl+Shift+V.
      return { line: `Copied · ${keyHint('⌘⇧V')}`, detail: why, closesAfterMs: 2_400 };
    case 'clipboard_primary':
      // A terminal whose keys paste only the primary selection: the text was made that selection as well.
      return { line: 'Copied · Shift+Insert', detail: why, closesAfterMs: 2_400 };
    default:
      return { line: `Copied · ${keyHint('⌘V')}`, detail: why, closesAfterMs: 2_400 };
  }
}

const REQUEST = /^(?:hey\s+voro[,.:]?\s+|voro[,.:]\s+|ask\s+voro\s+to\s+)(.*)$/isu;

/**
 * The request addressed to the assistant ("hey voro, book a call with Dana"), trimmed and cut to 4,000
 * characters, or null when the dictation is not one.
 */
export function assistantRequest(text: string): string | null {
  const match = REQUEST.exec(text.trim());
  if (!match) return null;
  const request = match[1].trim();
  return request === '' ? null : [...request].slice(0, DICTATION_LIMITS.requestChars).join('');
}
