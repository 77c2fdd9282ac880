/** Date and time texts of the review and call screens, always for the locale "en-US". */

const LOCALE = 'en-US';

function toDate(value: string | number | Date | null | undefined): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function relativeTime(value: string | number | null | undefined, now: number = Date.now()): string {
  if (value === null || value === undefined || value === '') return 'Never';
  const date = toDate(value);
  if (!date) return 'Unknown';
  const minutes = Math.floor((now - date.getTime()) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

export function clockTime(value: string | number | Date): string {
  return new Date(value).toLocaleTimeString(LOCALE, { hour: 'numeric', minute: '2-digit' });
}

export function shortDate(value: string | number | null | undefined, fallback = '—'): string {
  const date = toDate(value);
  return date ? date.toLocaleDateString(LOCALE, { month: 'short', day: 'numeric' }) : fallback;
}

export function shortDateOrEmpty(value: string | number | null | undefined): string {
  return shortDate(value, '');
}

export function longDate(value: Date): string {
  return value.toLocaleDateString(LOCALE, { weekday: 'long', month: 'long', day: 'numeric' });
}

export function todayLongDate(now: Date = new Date()): string {
  return longDate(now);
}

export function durationBetween(start: string | number, end: string | number): string {
  const minutes = (new Date(end).getTime() - new Date(start).getTime()) / 60_000;
  return `${Math.max(1, Math.round(minutes))} min`;
}

export function secondsAsDuration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !(seconds > 0)) return '';
  return `${Math.max(1, Math.round(seconds / 60))} min`;
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function todayOrDate(value: string, now: Date = new Date()): string {
  const date = toDate(value);
  if (date && sameLocalDay(date, now)) return `Today ${clockTime(date)}`;
  return shortDate(value);
}

export function clockTimeOrDash(value: string | number | null | undefined): string {
  const date = toDate(value);
  return date ? clockTime(date) : '—';
}

/** "Today", "Yesterday" or the full weekday and date; the short date's fallback for an invalid time. */
export function dayHeading(value: string, now: Date = new Date()): string {
  const date = toDate(value);
  if (!date) return shortDate(value);
  if (sameLocalDay(date, now)) return 'Today';
  const yesterday = new Date(now);
  yesterday.setDate(now.getDate() - 1);
  if (sameLocalDay(date, yesterday)) return 'Yesterday';
  return longDate(date);
}

/** The local date and time in the form a date-and-time input takes; an invalid value comes back unchanged. */
export function dateTimeInputValue(value: string): string {
  const date = toDate(value);
  if (!date) return value;
  const pad = (part: number) => String(part).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
