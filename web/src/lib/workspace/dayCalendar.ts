import { localIsoAt } from '$lib/notch/assistant/actTexts';

/**
 * Time arithmetic of the Home day calendar: which hours show, where blocks and the "now" line go, where a click
 * creates an event and when the meeting dossier opens by itself. Pure functions over epoch ms in the local zone.
 */

export const DAY_MS = 86_400_000;
export const HOUR_MS = 3_600_000;
export const HALF_HOUR_MS = 1_800_000;
export const PX_PER_HOUR = 56;
export const MIN_WINDOW_HOURS = 5;
export const SUBTITLE_MIN_HEIGHT_PX = 34;
export const MAX_DAY_EVENTS = 24;
export const MIN_BLOCK_HEIGHT_PX = 22;
const AUTO_OPEN_BEFORE_MS = 2 * HOUR_MS;
const AUTO_OPEN_AFTER_MS = 5 * 60_000;
const LOCALE = 'en-US';

export interface DayEvent {
  id: string;
  title: string;
  startMs: number;
  endMs: number;
  meetingUrl: string | null;
  attendeeCount: number;
}

export interface DayWindow {
  startMs: number;
  endMs: number;
}

export interface DayBlock {
  event: DayEvent;
  topPx: number;
  heightPx: number;
}

/** Events with non-finite or reversed times have no place on the grid. */
const hasValidTimes = (event: DayEvent) =>
  Number.isFinite(event.startMs) && Number.isFinite(event.endMs) && event.endMs >= event.startMs;

function localMidnight(ms: number): number {
  const day = new Date(ms);
  day.setHours(0, 0, 0, 0);
  return day.getTime();
}

function wholeHourAtOrBefore(ms: number): number {
  const hour = new Date(ms);
  hour.setMinutes(0, 0, 0);
  return hour.getTime();
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

export function homeGreeting(nowMs: number, name: string | null | undefined): string {
  const hour = new Date(nowMs).getHours();
  const part = hour < 12 ? 'morning' : hour < 17 ? 'afternoon' : 'evening';
  const firstName = (name ?? '').trim().split(/\s+/)[0] ?? '';
  return firstName ? `Good ${part}, ${firstName}` : `Good ${part}`;
}

export function isMeetingEvent(event: Pick<DayEvent, 'meetingUrl' | 'attendeeCount'>): boolean {
  return (event.meetingUrl ?? '').trim() !== '' || event.attendeeCount > 0;
}

export interface AutoOpenInput {
  tab: string;
  homeSurface: string;
  anchorKind: string | null | undefined;
  eventId: string | null | undefined;
  startMs: number;
  nowMs: number;
  alreadyOpenedEventId: string | null | undefined;
}

/** Whether the meeting dossier opens by itself: once per event, from two hours before until five minutes after. */
export function shouldAutoOpenDossier(input: AutoOpenInput): boolean {
  const eventId = (input.eventId ?? '').trim();
  if (input.tab !== 'now' || input.homeSurface !== 'command' || input.anchorKind === 'emailContact') return false;
  if (eventId === '' || !(input.startMs > 0) || eventId === input.alreadyOpenedEventId) return false;
  const until = input.startMs - input.nowMs;
  return until <= AUTO_OPEN_BEFORE_MS && until >= -AUTO_OPEN_AFTER_MS;
}

export function todaysEvents(events: DayEvent[], nowMs: number, limit = MAX_DAY_EVENTS): DayEvent[] {
  const midnight = localMidnight(nowMs);
  const dayEnd = midnight + DAY_MS;
  return events
    .filter((event) => hasValidTimes(event) && event.startMs < dayEnd && event.endMs > midnight)
    .sort((a, b) => a.startMs - b.startMs)
    .slice(0, limit);
}

export function dayWindow(nowMs: number, events: DayEvent[]): DayWindow {
  const midnight = localMidnight(nowMs);
  const dayEnd = midnight + DAY_MS;
  const startMs = clamp(wholeHourAtOrBefore(nowMs), midnight, midnight + 23 * HOUR_MS);
  let endMs = Math.min(startMs + MIN_WINDOW_HOURS * HOUR_MS, dayEnd);
  for (const event of events) {
    if (hasValidTimes(event) && event.startMs < dayEnd && event.endMs > startMs) endMs = Math.max(endMs, Math.min(event.endMs, dayEnd));
  }
  endMs = Math.min(startMs + Math.ceil((endMs - startMs) / HOUR_MS) * HOUR_MS, dayEnd);
  return { startMs, endMs: Math.max(endMs, startMs + HOUR_MS) };
}

export function windowHours(window: DayWindow): number {
  return Math.max(1, Math.round((window.endMs - window.startMs) / HOUR_MS));
}

export function hourLabels(startMs: number, hours: number): { label: string; topPx: number }[] {
  const format = new Intl.DateTimeFormat(undefined, { hour: 'numeric' });
  return Array.from({ length: hours }, (_, index) => ({
    label: format.format(new Date(startMs + index * HOUR_MS)),
    topPx: PX_PER_HOUR * index
  }));
}

export function nowLineOffset(nowMs: number, startMs: number, endMs: number): number | null {
  if (nowMs < startMs || nowMs > endMs) return null;
  return ((nowMs - startMs) / HOUR_MS) * PX_PER_HOUR;
}

// Half the height of an hour label plus half that of the "now" line's time label, both centred on their line.
const NOW_LABEL_REACH_PX = 18;

/** An hour label the "now" line's time label would cover gives way to it: the time label tells the time better. */
export function hourLabelGivesWay(topPx: number, nowLinePx: number | null): boolean {
  return nowLinePx !== null && Math.abs(topPx - nowLinePx) < NOW_LABEL_REACH_PX;
}

export function clockLabel(ms: number): string {
  return new Date(ms)
    .toLocaleTimeString(LOCALE, { hour: 'numeric', minute: '2-digit' })
    .replace(/\s*[AP]M$/i, '');
}

export const blockShowsSubtitle = (heightPx: number) => heightPx >= SUBTITLE_MIN_HEIGHT_PX;

export interface SubtitleInput {
  startMs: number;
  endMs: number;
  isNext: boolean;
  isMeeting: boolean;
  personName?: string | null;
  attendeeCount: number;
}

const SEP = '  ·  ';

export function eventSubtitle(input: SubtitleInput): string {
  const range = `${clockLabel(input.startMs)}–${clockLabel(input.endMs)}`;
  const person = (input.personName ?? '').trim();
  if (input.isNext) return person ? `${range}${SEP}${person}${SEP}next` : `${range}${SEP}next`;
  if (input.isMeeting && input.attendeeCount > 0) {
    return `${range}${SEP}${input.attendeeCount} ${input.attendeeCount === 1 ? 'attendee' : 'attendees'}`;
  }
  return range;
}

export function layoutDayBlocks(events: DayEvent[], startMs: number, endMs: number): DayBlock[] {
  return events
    .filter((event) => hasValidTimes(event) && event.startMs < endMs && event.endMs > startMs)
    .map((event) => {
      const from = Math.max(startMs, event.startMs);
      const to = Math.min(endMs, event.endMs);
      return {
        event,
        topPx: ((from - startMs) / HOUR_MS) * PX_PER_HOUR + 3,
        heightPx: Math.max(((to - from) / HOUR_MS) * PX_PER_HOUR - 6, MIN_BLOCK_HEIGHT_PX)
      };
    });
}

export function currentOrNextEvent(events: DayEvent[], nowMs: number): DayEvent | null {
  const ordered = events.filter(hasValidTimes).sort((a, b) => a.startMs - b.startMs);
  return ordered.find((event) => event.startMs <= nowMs && nowMs <= event.endMs) ?? ordered.find((event) => event.startMs > nowMs) ?? null;
}

const TITLE_LIMIT = 64;

/** The event name inside a reminder mail's subject ("Your ticket: Summit is starting tomorrow!" → "Your ticket: Summit"). */
export function eventTitleFromMail(title: string): string {
  let text = title.trim();
  const stages: ((value: string) => string)[] = [
    (value) => value.replace(/\s+(?:is\s+starting|starts)\s+tomorrow[.!]?$/i, '').trim(),
    (value) => (value.includes('?') ? value.slice(value.indexOf('?') + 1).trim() : value),
    (value) => value.replace(/\s+with\s.*$/is, '').trim()
  ];
  for (const stage of stages) {
    const next = stage(text);
    if (next !== '') text = next;
  }
  return text.length > TITLE_LIMIT ? `${text.slice(0, TITLE_LIMIT - 3).trimEnd()}…` : text;
}

export function defaultNewEventStart(nowMs: number, startMs: number, endMs: number): number {
  const rounded = Math.ceil(nowMs / HALF_HOUR_MS) * HALF_HOUR_MS;
  return clamp(rounded, startMs, Math.max(startMs, endMs - HALF_HOUR_MS));
}

export interface GridPointer {
  pointerY: number;
  gridHeight: number;
  windowStartMs: number;
  windowEndMs: number;
}

export function newEventStartAt({ pointerY, gridHeight, windowStartMs, windowEndMs }: GridPointer): number {
  const span = Math.max(HALF_HOUR_MS, windowEndMs - windowStartMs);
  const position = clamp(pointerY / Math.max(1, gridHeight), 0, 1);
  const time = windowStartMs + Math.round((position * span) / HALF_HOUR_MS) * HALF_HOUR_MS;
  return clamp(time, windowStartMs, Math.max(windowStartMs, windowEndMs - HALF_HOUR_MS));
}

export function draftBlockOffset(ms: number, startMs: number, pxPerHour = PX_PER_HOUR): number {
  return Math.max(0, ((ms - startMs) / HOUR_MS) * pxPerHour);
}

export interface EditorValues {
  title: string;
  startMs: number;
  endMs: number;
  attendee: string;
}

export interface CalendarDraftRequest {
  title: string;
  startIso: string;
  durationMinutes: number;
  attendees: string[];
  description: null;
  location: null;
  addMeet: boolean;
}

export function calendarDraftFromEditor({ title, startMs, endMs, attendee }: EditorValues): CalendarDraftRequest {
  const address = attendee.trim();
  return {
    title: title.trim(),
    startIso: localIsoAt(startMs),
    durationMinutes: Math.max(5, Math.round((endMs - startMs) / 60_000)),
    attendees: address ? [address] : [],
    description: null,
    location: null,
    addMeet: address !== ''
  };
}

/** "YYYY-MM-DDTHH:MM" of a local date-time field, and back (null when it is no valid time). */
export function toLocalInputValue(ms: number): string {
  const date = new Date(ms);
  const two = (value: number) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}T${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function fromLocalInputValue(value: string): number | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(value.trim());
  if (!match) return null;
  const [, year, month, day, hour, minute] = match.map(Number);
  const date = new Date(year, month - 1, day, hour, minute);
  return Number.isFinite(date.getTime()) ? date.getTime() : null;
}
