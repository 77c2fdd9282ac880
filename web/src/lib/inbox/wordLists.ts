/** Every word list the inbox classifies mail by, kept in one place. All tests are lower-case substring tests. */

/** Event-listing services by the words their mail carries (service names and sender domains). */
export const EVENT_SERVICE_WORDS = ['luma-mail', 'eventbrite', 'partiful', 'meetup.com', 'splashthat.com'];

/** The sender domain of a newsletter service besides the two named ones. */
export const NEWSLETTER_SERVICE_DOMAIN = 'convertkit-mail.com';

export const NEWSLETTER_WORDS = ['newsletter', 'substack', 'beehiiv', NEWSLETTER_SERVICE_DOMAIN];

export const REGISTRATION_CONFIRMED = [
  'registration approved',
  'registration confirmed',
  'you are registered',
  "you're registered",
  'you’re registered'
];

export const REGISTRATION_PENDING = [
  'registration pending approval',
  'registration is pending approval',
  'registration request received',
  'registration is awaiting approval',
  'pending approval for'
];

export const EVENT_WORDS = [
  'event',
  'conference',
  'summit',
  'webinar',
  'breakpoint',
  'session',
  'demo night',
  'build night',
  'meetup',
  'ticket'
];

export const EVENT_REMINDERS = ['event reminder', 'starting tomorrow', 'starts tomorrow', 'your ticket', 'see you at'];

/** Words of an event mail that is about to happen, so it belongs on the calendar. */
export const EVENT_SOON = [
  'starting tomorrow',
  'starts tomorrow',
  'tomorrow at',
  'today at',
  'event reminder',
  'doors open',
  'begins at',
  'starts at'
];

/** A weekday or month word, then within 80 characters a time of day. */
export const EVENT_DATE_TIME =
  /\b(?:mon(?:day)?|tue(?:sday)?|wed(?:nesday)?|thu(?:rsday)?|fri(?:day)?|sat(?:urday)?|sun(?:day)?|jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|sep(?:tember)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\b[\s\S]{0,80}?\b\d{1,2}(?::\d{2})?\s*(?:am|a\.m\.|pm|p\.m\.)(?![a-z])/i;

/** A reply-needed mail that asks for a file. */
export const ATTACHMENT_WORDS = [
  'attach',
  'attachment',
  'one-pager',
  'one pager',
  'send the deck',
  'send your deck',
  'send the proposal',
  'send the document',
  'send the file',
  'send over'
];

/** Subjects that make a government or legal sender worth tagging. */
export const LEGAL_SUBJECT_WORDS = [
  'legal notice',
  'privacy policy',
  'terms of service',
  'tax notice',
  'court notice',
  'subpoena',
  'regulatory'
];

export const includesAny = (text: string, words: readonly string[]) => words.some((word) => text.includes(word));
