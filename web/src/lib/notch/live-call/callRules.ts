import { isDeviceConstraintError, NO_MICROPHONE } from '$lib/audio/microphone';
import { errorMessageOf } from '$lib/errors/errorText';

/** Small rules of the live call in the notch: meeting URL comparisons and the microphone's error texts. */

/** The post-call guard's form of a meeting URL: trimmed, cut at "#" and "?", without trailing "/", lower case. */
export function guardUrl(url: string | null | undefined): string {
  const cut = (url ?? '').trim().split(/[#?]/, 1)[0];
  return cut.replace(/\/+$/, '').toLowerCase();
}

/**
 * Whether a call-started event within the post-call guard is the call that just ended: a new event without a URL
 * is, one with a URL is not when the ended call had none, else the two URLs decide.
 */
export function isSameEndedMeeting(startedUrl: string | null | undefined, endedUrl: string | null | undefined): boolean {
  const started = guardUrl(startedUrl);
  if (started === '') return true;
  const ended = guardUrl(endedUrl);
  return ended !== '' && started === ended;
}

/** The calendar join choice's form of a meeting URL: no scheme, no "www.", no query or fragment, one "/" less. */
export function joinUrl(url: string | null | undefined): string {
  let value = (url ?? '').trim().toLowerCase();
  value = value.replace(/^https?:\/\//, '').replace(/^www\./, '');
  value = value.split(/[?#]/, 1)[0];
  return value.endsWith('/') ? value.slice(0, -1) : value;
}

/** A chosen calendar event matches a detected call when either has no URL or both name the same meeting. */
export function joinUrlsMatch(eventUrl: string | null | undefined, callUrl: string | null | undefined): boolean {
  const a = joinUrl(eventUrl);
  const b = joinUrl(callUrl);
  return a === '' || b === '' || a === b;
}

/** A phone call's window title names the caller's number when it is 7 to 15 digits with separators only. */
export function callerPhoneFrom(windowTitle: string | null | undefined): string | null {
  const title = (windowTitle ?? '').trim();
  if (!/^[+\d\s().-]+$/.test(title)) return null;
  const digits = title.replace(/\D/g, '').length;
  return digits >= 7 && digits <= 15 ? title : null;
}

export const MIC_DENIED = 'Microphone access denied. Allow Voro to use the microphone in the desktop’s settings.';

export interface MicrophoneError {
  text: string;
  permissionDenied: boolean;
}

const isMediaError = (error: unknown): error is { name: string; message?: string } =>
  typeof DOMException !== 'undefined' && error instanceof DOMException;

/** The text shown for a failure to open the microphone. */
export function microphoneErrorText(error: unknown): MicrophoneError {
  // The web view may report a missing device as a plain error ("Invalid constraint") rather than a DOMException.
  if (isDeviceConstraintError(error)) return { text: NO_MICROPHONE, permissionDenied: false };
  if (!isMediaError(error)) return { text: errorMessageOf(error), permissionDenied: false };
  switch (error.name) {
    case 'NotAllowedError':
    case 'SecurityError':
      return { text: MIC_DENIED, permissionDenied: true };
    case 'NotReadableError':
      return { text: 'Microphone is busy in another app. Close other audio apps and try again.', permissionDenied: false };
    default:
      return { text: `Microphone error: ${error.message || error.name}`, permissionDenied: false };
  }
}

/** "1:05" for 65 seconds. */
export function minutesSeconds(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
