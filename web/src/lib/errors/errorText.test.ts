import { describe, expect, it } from 'vitest';
import {
  askErrorDetails,
  Fallback,
  keepsConfirmation,
  KEYRING_LOCKED_TEXT,
  KEYRING_UNREACHABLE_TEXT,
  NO_SESSION_BUS_TEXT,
  SESSION_NOT_KEPT_TEXT,
  SIGN_OUT_NOT_KEPT_TEXT,
  SIGN_OUT_OWED_TEXT,
  SIGN_OUT_AWAITS_UNLOCK_TEXT,
  userErrorText
} from './errorText';

const fallback = Fallback.inbox;

describe('userErrorText', () => {
  it.each([
    ['an empty text', '', fallback],
    ['white space only', '   ', fallback],
    ['null', null, fallback],
    ['an object without a message', { code: 7 }, fallback],
    ['a plain sentence', 'That contact was deleted.', 'That contact was deleted.'],
    ['an Error', new Error('  Mailbox not connected  '), 'Mailbox not connected'],
    ['not authenticated', 'not authenticated', 'Sign in to continue.'],
    ['not authenticated inside JSON', '{"error":"not authenticated"}', 'Sign in to continue.'],
    ['an expired session in JSON', '{"error":"Session expired for user"}', 'Session expired — sign in again.'],
    ['no session bus for the keyring', "session: keychain: Couldn't access platform secure storage: no session bus", NO_SESSION_BUS_TEXT],
    ['a keyring that timed out', "session: keychain: Couldn't access platform secure storage: Timeout was reached", KEYRING_UNREACHABLE_TEXT],
    ['a locked keyring', "keychain: Couldn't access platform secure storage: the keyring is locked", KEYRING_LOCKED_TEXT],
    ['a keyring that failed otherwise', 'session: keychain: Platform secure storage failure: bad item', 'session: keychain: Platform secure storage failure: bad item'],
    [
      'a session the keychain refused',
      'signed in, but the session could not be kept: keychain: Platform secure storage failure: No space left on device',
      SESSION_NOT_KEPT_TEXT
    ],
    [
      'a sign-out the keyring could not take yet',
      "clear session: keychain: Couldn't access platform secure storage: Could not connect: Connection refused",
      SIGN_OUT_OWED_TEXT
    ],
    [
      'a sign-out the locked keyring still holds',
      "clear session: keychain: Couldn't access platform secure storage: the keyring is locked",
      SIGN_OUT_AWAITS_UNLOCK_TEXT
    ],
    [
      'a sign-out neither the keyring nor the data folder could keep',
      "signed out for this run only: clear session: keychain: Couldn't access platform secure storage: no session bus",
      SIGN_OUT_NOT_KEPT_TEXT
    ],
    [
      'a session the keyring did not answer for in time',
      "signed in, but the session could not be kept: keychain: Couldn't access platform secure storage: no answer within 5 s",
      SESSION_NOT_KEPT_TEXT
    ],
    ['a busy database', 'database busy (pool timed out)', 'Voro is busy syncing your mailbox — try again in a moment.'],
    ['an unreachable server', 'error: Connection refused (os error 61)', 'Voro server offline — start the Voro service, then try again.'],
    ['a network failure', 'TypeError: fetch failed', "Can't reach Voro server — check your connection and that the Voro service is running."],
    ['a time-out without a full stop', 'Request timed out', 'Request timed out Try again in a moment.'],
    ['a time-out with a full stop', 'Pre-call dossier timed out.', 'Pre-call dossier timed out.'],
    ['JSON with neither field', '{"status":500}', fallback],
    ['JSON whose error is blank', '{"error":"  ","message":"Inbox is syncing"}', 'Inbox is syncing'],
    ['a decoder message', '[json.exception.parse_error.101] parse error', fallback],
    ['a stack line', 'TypeError: x is undefined at /app/main.js:1', fallback],
    ['an unexpected token', 'Unexpected token < in JSON at position 0', fallback],
    ['text that is not JSON after all', '{not json', fallback],
    ['a refused upgrade', 'websocket upgrade refused: HTTP 404', fallback],
    ['a quoted status', 'secure call stream connection failed: server answered HTTP 502', fallback],
    ['a number', 42, '42']
  ])('%s', (_case, error, expected) => {
    expect(userErrorText(error, fallback)).toBe(expected);
  });
});

describe('askErrorDetails', () => {
  it('reads retryable and the reference id from the error object', () => {
    expect(askErrorDetails({ message: 'Quota reached', retryable: false, referenceId: ' ref-1 ' })).toEqual({
      message: 'Quota reached',
      retryable: false,
      referenceId: 'ref-1'
    });
  });

  it('defaults to retryable without a reference', () => {
    expect(askErrorDetails('')).toEqual({ message: Fallback.answer, retryable: true, referenceId: null });
  });
});

it('keeps the confirmation only when the error says so exactly', () => {
  expect(keepsConfirmation({ retainConfirmation: true })).toBe(true);
  expect(keepsConfirmation({ retainConfirmation: 'true' })).toBe(false);
  expect(keepsConfirmation('retainConfirmation')).toBe(false);
});
