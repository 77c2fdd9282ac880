import { isRecord } from '$lib/bridge/events';

/** Which calendar event the notch offers, reminds of or nudges about, as pure functions of the day's events. */

export interface Attendee {
  name: string;
  email: string;
}

export interface CalendarEvent {
  id: string;
  title: string;
  startMs: number;
  endMs: number;
  meetingUrl: string | null;
  attendees: Attendee[];
}

export interface UpcomingMeeting {
  id: string;
  title: string;
  startMs: number;
  endMs: number;
  meetingUrl: string | null;
  /** Attendees found in the CRM, or null when the CRM could not be read. */
  inCrm: number | null;
  total: number;
  attendees: Attendee[];
}

export interface TrayMeeting {
  title: string;
  startMs: number;
  endMs: number;
}

export interface PrecallNudge {
  eventId: string;
  contactName: string;
  line1: string;
  line2: string;
  hasMemoryFact: boolean;
}

const MINUTE_MS = 60_000;
export const UPCOMING_AHEAD_MS = 5 * MINUTE_MS;
export const UPCOMING_BEHIND_MS = 10 * MINUTE_MS;

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const finite = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : NaN);

function readAttendees(value: unknown): Attendee[] {
  return (Array.isArray(value) ? value : []).flatMap((entry) => {
    if (typeof entry === 'string') return entry.trim() ? [{ name: '', email: entry.trim() }] : [];
    if (!isRecord(entry)) return [];
    return [{ name: text(entry.name).trim(), email: text(entry.email).trim() }];
  });
}

/** The `home_calendar_google` answer: whether the calendar is connected and its readable events. */
export function readCalendar(answer: unknown): { connected: boolean; events: CalendarEvent[] } {
  if (!isRecord(answer) || answer.connected !== true) return { connected: false, events: [] };
  const events = (Array.isArray(answer.events) ? answer.events : []).flatMap((entry) => {
    if (!isRecord(entry) || text(entry.id) === '') return [];
    return [
      {
        id: text(entry.id),
        title: text(entry.title),
        startMs: finite(entry.startMs),
        endMs: finite(entry.endMs),
        meetingUrl: text(entry.meetingUrl).trim() || null,
        attendees: readAttendees(entry.attendees)
      }
    ];
  });
  return { connected: true, events };
}

const byStart = (a: CalendarEvent, b: CalendarEvent) => a.startMs - b.startMs;
const sameLocalDay = (a: number, b: number) => new Date(a).toDateString() === new Date(b).toDateString();

/** The menu-bar reminder: the earliest of today's meetings that has not ended. */
export function trayMeeting(events: CalendarEvent[], nowMs: number): TrayMeeting | null {
  const next = events
    .filter(
      (event) =>
        Number.isFinite(event.startMs) &&
        Number.isFinite(event.endMs) &&
        event.endMs > nowMs &&
        event.endMs > event.startMs &&
        sameLocalDay(event.startMs, nowMs) &&
        (event.attendees.length > 0 || event.meetingUrl !== null)
    )
    .sort(byStart)[0];
  return next ? { title: next.title, startMs: next.startMs, endMs: next.endMs } : null;
}

/** The meetings with attendees starting within 5 minutes or begun at most 10 minutes ago, earliest first. */
export function upcomingWindow(events: CalendarEvent[], nowMs: number): CalendarEvent[] {
  return events
    .filter(
      (event) =>
        event.attendees.length > 0 &&
        Number.isFinite(event.startMs) &&
        event.startMs - nowMs <= UPCOMING_AHEAD_MS &&
        nowMs - event.startMs <= UPCOMING_BEHIND_MS
    )
    .sort(byStart);
}

/** Minutes until the start, rounded up. */
export const minutesUntil = (startMs: number, nowMs: number) => Math.ceil((startMs - nowMs) / MINUTE_MS);

/** "now" once the start has come, else "in N min". */
export function startsIn(startMs: number, nowMs: number): string {
  const minutes = minutesUntil(startMs, nowMs);
  return minutes <= 0 ? 'now' : `in ${minutes} min`;
}

/** How many attendees are CRM contacts (addresses compared trimmed and lower-cased). */
export function countInCrm(attendees: Attendee[], contactEmails: ReadonlySet<string>): number {
  return attendees.filter((attendee) => contactEmails.has(attendee.email.trim().toLowerCase())).length;
}

/** The nudge candidate: the earliest meeting with attendees starting in 4 to 6 minutes (rounded up). */
export function nudgeCandidate(events: CalendarEvent[], nowMs: number): CalendarEvent | null {
  return (
    events
      .filter((event) => {
        if (event.attendees.length === 0 || !Number.isFinite(event.startMs)) return false;
        const minutes = minutesUntil(event.startMs, nowMs);
        return minutes >= 4 && minutes <= 6;
      })
      .sort(byStart)[0] ?? null
  );
}

/** The nudge from the service's answer; an answer naming neither a contact nor a line gives none. */
export function nudgeFromAnswer(event: CalendarEvent, answer: unknown): PrecallNudge | null {
  const fields = isRecord(answer) ? answer : {};
  const contact = text(fields.contact_name).trim();
  const line = isRecord(fields.nudge) ? text(fields.nudge.line).trim() : '';
  if (contact === '' && line === '') return null;
  const contactName = contact || event.attendees.find((attendee) => attendee.name !== '')?.name || event.title;
  return {
    eventId: event.id,
    contactName,
    line1: `${contactName} in 5 min`,
    line2: line || 'open the dossier.',
    hasMemoryFact: line !== ''
  };
}

/**
 * The reminder's first line as who and when: a long name is cut, never the time, which is what the card is for.
 * A line without a trailing time is all "who".
 */
export function reminderParts(line1: string): { who: string; when: string } {
  const match = /^(.*\S)(\s+in \d+ min)$/.exec(line1);
  return match ? { who: match[1], when: match[2] } : { who: line1, when: '' };
}

/** The first five attendees as "Name (email)", or the address alone. */
export function attendeeList(attendees: Attendee[]): string {
  return attendees
    .slice(0, 5)
    .map((attendee) => (attendee.name ? `${attendee.name} (${attendee.email})` : attendee.email))
    .join(', ');
}

/** "Brief me": the question asked, and the shorter one shown as the last question. */
export function briefQuestions(meeting: UpcomingMeeting): { question: string; shown: string } {
  const list = attendeeList(meeting.attendees);
  const shown = `my upcoming meeting "${meeting.title}" with ${list}`;
  return {
    question: `Brief me for ${shown}. Who are they, what deals and open tasks do we have with them, and what were the next steps from our last conversation?`,
    shown
  };
}

/** A `voro://calendar-join-selected` payload, or null when it names no event. */
export function readJoinSelection(payload: unknown): Omit<UpcomingMeeting, 'inCrm' | 'total'> | null {
  if (!isRecord(payload) || text(payload.id) === '') return null;
  return {
    id: text(payload.id),
    title: text(payload.title),
    startMs: finite(payload.startMs),
    endMs: finite(payload.endMs),
    meetingUrl: text(payload.meetingUrl).trim() || null,
    attendees: readAttendees(payload.attendees)
  };
}
