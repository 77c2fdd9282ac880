import { isRecord } from '$lib/bridge/events';

/**
 * The action preview as the confirmation cards read it, and the pure texts around it: local date-time texts,
 * attendee lists, the scheduling proposal's subject and body, outcome classes and which card shows.
 */

export interface EmailPreview {
  to: string;
  subject: string;
  body: string;
  editable_recipient: boolean;
  drive_attachment: { file_name: string } | null;
}
export interface DrivePreview {
  summary: string;
  file_name: string;
  share_recipient: string;
  destination_folder: string;
}
export interface CalendarDraftPreview {
  title: string;
  start_iso: string;
  duration_minutes: number | null;
  attendees: string[];
  add_meet: boolean;
  tz_label: string;
}
export interface UpdateCandidate {
  event_id: string;
  title: string;
  start_iso: string;
  start_ms: number | null;
  duration_minutes: number | null;
  attendee_emails: string[];
  attendee_labels: string[];
  add_meet: boolean;
}
export interface DeleteCandidate {
  event_id: string;
  title: string;
  start_ms: number | null;
  attendees: string[];
}
export interface Slot {
  label: string;
  start_iso: string;
  end_iso: string;
}
export interface TeamMemberRow {
  user_id: string;
  name: string;
  email: string;
  role: string;
  selected: boolean;
  required: boolean;
}
export interface SchedulingProposal {
  recipient_name: string;
  recipient_email: string;
  company_name: string;
  contact_id: string | null;
  company_id: string | null;
  subject: string;
  body: string;
  duration_minutes: number;
  slots: Slot[];
  style: string;
  tz_label: string;
  tz_offset_minutes: number | null;
  meeting_objective: string;
  team_name: string;
  team_members: TeamMemberRow[];
}
export interface ActPreview {
  summary: string;
  steps: string[];
  email: EmailPreview | null;
  drive: DrivePreview | null;
  calendars: CalendarDraftPreview[];
  calendar_update: { candidates: UpdateCandidate[]; requested_start_iso: string; query: string } | null;
  calendar_delete: { candidates: DeleteCandidate[] } | null;
  email_recipients: { base_intent: string; candidates: { email: string; display_name: string }[] } | null;
  calendar_attendees: { company_name: string; contacts: { name: string; email: string }[] } | null;
  scheduling_proposal: SchedulingProposal | null;
  tz_label: string;
}

export interface SchedulingReply {
  proposal_id: string;
  recipient_name: string;
  recipient_email: string;
  company_name: string;
  reply_snippet: string;
  slots: Slot[];
  slot_index: number | null;
  selected_start_iso: string;
  duration_minutes: number;
  title: string;
  calendar_checked: boolean;
  calendar_conflict: boolean;
  conflict_event_title: string;
  alternative_slots: Slot[];
  internal_team: unknown[];
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const list = (value: unknown) => (Array.isArray(value) ? value : []);
const texts = (value: unknown) => list(value).filter((item): item is string => typeof item === 'string');
const records = <T>(value: unknown, read: (record: Record<string, unknown>) => T) => list(value).filter(isRecord).map(read);
const recordOrNull = <T>(value: unknown, read: (record: Record<string, unknown>) => T) => (isRecord(value) ? read(value) : null);

// The end goes back with the slot when the proposal is sent: the native side takes each slot whole.
const readSlot = (r: Record<string, unknown>): Slot => ({ label: text(r.label), start_iso: text(r.start_iso), end_iso: text(r.end_iso) });

/** Reads a planner answer; anything that is not an object is no preview. Missing parts read as absent. */
export function readPreview(value: unknown): ActPreview | null {
  if (!isRecord(value)) return null;
  return {
    summary: text(value.summary),
    steps: texts(value.steps),
    email: recordOrNull(value.email, (r) => ({
      to: text(r.to),
      subject: text(r.subject),
      body: text(r.body),
      editable_recipient: r.editable_recipient === true,
      // The file name, given alone or as a record.
      drive_attachment:
        typeof r.drive_attachment === 'string' && r.drive_attachment !== ''
          ? { file_name: r.drive_attachment }
          : recordOrNull(r.drive_attachment, (d) => ({ file_name: text(d.file_name) }))
    })),
    drive: recordOrNull(value.drive, (r) => ({
      summary: text(r.summary),
      file_name: text(r.file_name),
      share_recipient: text(r.share_recipient),
      destination_folder: text(r.destination_folder)
    })),
    calendars: records(value.calendars, (r) => ({
      title: text(r.title),
      start_iso: text(r.start_iso),
      duration_minutes: num(r.duration_minutes),
      attendees: texts(r.attendees),
      add_meet: r.add_meet === true,
      tz_label: text(r.tz_label)
    })),
    calendar_update: recordOrNull(value.calendar_update, (r) => ({
      candidates: records(r.candidates, (c) => ({
        event_id: text(c.event_id),
        title: text(c.title),
        start_iso: text(c.start_iso),
        start_ms: num(c.start_ms),
        duration_minutes: num(c.duration_minutes),
        attendee_emails: texts(c.attendee_emails),
        attendee_labels: texts(c.attendee_labels),
        add_meet: c.add_meet === true
      })),
      requested_start_iso: text(r.requested_start_iso),
      query: text(r.query)
    })),
    calendar_delete: recordOrNull(value.calendar_delete, (r) => ({
      candidates: records(r.candidates, (c) => ({
        event_id: text(c.event_id),
        title: text(c.title),
        start_ms: num(c.start_ms),
        attendees: texts(c.attendees)
      }))
    })),
    email_recipients: recordOrNull(value.email_recipients, (r) => ({
      base_intent: text(r.base_intent),
      candidates: records(r.candidates, (c) => ({ email: text(c.email), display_name: text(c.display_name) }))
    })),
    calendar_attendees: recordOrNull(value.calendar_attendees, (r) => ({
      company_name: text(r.company_name),
      contacts: records(r.contacts, (c) => ({ name: text(c.name), email: text(c.email) }))
    })),
    scheduling_proposal: recordOrNull(value.scheduling_proposal, (r) => ({
      recipient_name: text(r.recipient_name),
      recipient_email: text(r.recipient_email),
      company_name: text(r.company_name),
      contact_id: text(r.contact_id) || null,
      company_id: text(r.company_id) || null,
      subject: text(r.subject),
      body: text(r.body),
      duration_minutes: num(r.duration_minutes) ?? 30,
      slots: records(r.slots, readSlot),
      style: text(r.style),
      tz_label: text(r.tz_label),
      tz_offset_minutes: num(r.tz_offset_minutes),
      meeting_objective: text(r.meeting_objective),
      team_name: text(r.team_name),
      team_members: records(r.team_members, (m) => ({
        user_id: text(m.user_id),
        name: text(m.name),
        email: text(m.email),
        role: text(m.role),
        selected: m.selected === true,
        required: m.required === true
      }))
    })),
    tz_label: text(value.tz_label)
  };
}

/** Reads one scheduling reply; one without a proposal id cannot be booked and is no reply. */
export function readSchedulingReply(value: unknown): SchedulingReply | null {
  if (!isRecord(value) || text(value.proposal_id) === '') return null;
  return {
    proposal_id: text(value.proposal_id),
    recipient_name: text(value.recipient_name),
    recipient_email: text(value.recipient_email),
    company_name: text(value.company_name),
    reply_snippet: text(value.reply_snippet),
    slots: records(value.slots, readSlot),
    slot_index: num(value.slot_index),
    selected_start_iso: text(value.selected_start_iso),
    duration_minutes: num(value.duration_minutes) ?? 30,
    title: text(value.title),
    calendar_checked: value.calendar_checked === true,
    calendar_conflict: value.calendar_conflict === true,
    conflict_event_title: text(value.conflict_event_title),
    alternative_slots: records(value.alternative_slots, readSlot),
    internal_team: list(value.internal_team)
  };
}

/**
 * Whether a reply chose a slot whose instant the native side could not work out from the slot's label (it sends that
 * start empty): the card asks the user for the time in their own zone rather than book a guess.
 */
export function replyTimeUnknown(reply: SchedulingReply): boolean {
  const chosen = reply.slot_index !== null ? reply.slots[reply.slot_index] : undefined;
  return chosen !== undefined && chosen.start_iso.trim() === '';
}

export function readSchedulingReplies(value: unknown): SchedulingReply[] {
  return list(value).flatMap((entry) => readSchedulingReply(entry) ?? []);
}

// ---- time texts -----------------------------------------------------------------------------------------------

const pad = (n: number) => String(n).padStart(2, '0');

function localText(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

const UTC_TIME = /^(\d{4}-\d{2}-\d{2})T(\d{2}):(\d{2})(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]00:?00)$/i;
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;

/**
 * A planned start as the local date-time text of a form field, read as the native side books it: a UTC time ("Z"
 * or +00:00) is wall-clock time, so "09:30Z" shows 09:30; a time with another offset shows the local time of that
 * instant; a date alone shows its midnight; an unreadable text gives "". A wall-clock time the clocks skip shows the
 * time it is booked at (see `bookedLocal`).
 */
export function toLocalInput(stored: string): string {
  const value = stored.trim();
  if (value === '') return '';
  const utc = UTC_TIME.exec(value);
  if (utc) return bookedLocal(`${utc[1]}T${utc[2]}:${utc[3]}`);
  if (DATE_ONLY.test(value)) return bookedLocal(`${value}T00:00`);
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '' : localText(date);
}

/** An instant in milliseconds as a form's local date-time text; none gives "". */
export function instantInput(ms: number | null): string {
  return ms === null ? '' : localText(new Date(ms));
}

const LOCAL_TEXT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

/** A form's local date-time text as the machine's time at that date, or null for other shapes. */
function localDate(local: string): Date | null {
  const parts = LOCAL_TEXT.exec(local);
  if (!parts) return null;
  const [year, month, day, hours, minutes] = parts.slice(1).map(Number);
  return new Date(year, month - 1, day, hours, minutes);
}

/**
 * The form's local date-time as the machine's clock will show it: a time skipped when the clocks go forward moves
 * forward by the skipped stretch (02:30 on the night clocks jump from 02:00 to 03:00 is 03:30), as the native side
 * books it; a time shown twice when they go back is the first of the two. Other shapes come back unchanged.
 */
export function bookedLocal(local: string): string {
  const date = localDate(local);
  return date && !Number.isNaN(date.getTime()) ? localText(date) : local;
}

/** An offset in minutes east of UTC as "+02:00". */
function offsetText(minutes: number): string {
  const sign = minutes >= 0 ? '+' : '-';
  const abs = Math.abs(minutes);
  return `${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
}

/**
 * An instant as an ISO time in the machine's offset at that instant ("2027-07-15T19:30:00+10:00"): never "Z",
 * which the native side reads as wall-clock time.
 */
export function localIsoAt(ms: number): string {
  const date = new Date(ms);
  return `${localText(date)}:${pad(date.getSeconds())}${offsetText(-date.getTimezoneOffset())}`;
}

/**
 * A form's local date-time text as an ISO time with the machine's offset in force at that date and time (a July
 * meeting chosen in January takes summer time; a time the clocks skip moves forward, see `bookedLocal`); other shapes
 * give null.
 */
export function fromLocalInput(local: string): string | null {
  const date = localDate(local);
  return date && !Number.isNaN(date.getTime()) ? localIsoAt(date.getTime()) : null;
}

/**
 * What a card sends as its start: `planned` while the form still shows the start it opened with (so the native side
 * books the plan's own text), else the form's time in the offset of its date, or null when the form holds none.
 */
export function cardStart(form: { start: string; shownStart: string }, planned: string | null): string | null {
  return form.start !== '' && form.start === form.shownStart ? planned : fromLocalInput(form.start);
}

/**
 * The native side's label for an offset of another season without a zone name: "UTC", "UTC-4" or "UTC+5:45"; never
 * "ET" and the like, which name other zones' times.
 */
function offsetLabel(minutes: number): string {
  if (minutes === 0) return 'UTC';
  const abs = Math.abs(minutes);
  const rest = abs % 60 === 0 ? '' : `:${pad(abs % 60)}`;
  return `UTC${minutes < 0 ? '-' : '+'}${Math.floor(abs / 60)}${rest}`;
}

/**
 * The zone's label at a form's local date-time: its short name where the machine's zone has one of 1-5 letters
 * ("EDT" for a July date in New York, "EST" for a January one); else `fallback`, the native label of today, while the
 * date has today's offset, and the label of its own offset in the other season ("UTC+10" for a July date in Sydney
 * chosen in summer). No label without a fallback.
 */
export function zoneLabelAt(local: string, fallback: string, now: Date = new Date()): string {
  const date = localDate(local);
  if (fallback === '' || !date || Number.isNaN(date.getTime())) return fallback;
  const name = new Intl.DateTimeFormat('en-US', { timeZoneName: 'short' })
    .formatToParts(date)
    .find((part) => part.type === 'timeZoneName')?.value;
  if (name && /^[A-Za-z]{1,5}$/.test(name)) return name;
  return date.getTimezoneOffset() === now.getTimezoneOffset() ? fallback : offsetLabel(-date.getTimezoneOffset());
}

/** The machine's offset from UTC in minutes east (+120 for UTC+2), as the service's calendar routes take it. */
export const machineTzOffsetMinutes = (now: Date = new Date()) => -now.getTimezoneOffset();

/** "Tue, Mar 3, 2:05 PM" for a time in milliseconds or an ISO text; unreadable gives "". */
export function shortWhen(value: number | string | null): string {
  if (value === null || value === '') return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString('en-US', { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

/** Tomorrow, or the next weekday after it, at 10:00 local time, as a form's local text. */
export function defaultReplyStart(now: Date = new Date()): string {
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 10, 0);
  while (day.getDay() === 0 || day.getDay() === 6) day.setDate(day.getDate() + 1);
  return localText(day);
}

// ---- attendees ------------------------------------------------------------------------------------------------

const looksLikeAddress = (value: string) => value.includes('@') && value.includes('.');
const stripMarks = (value: string) => value.trim().replace(/^["'<]+|["'>]+$/g, '').trim();

/** Attendee text as lower-cased addresses: "Name <a@b.c>", quotes and brackets dropped, other words tried one by one. */
export function parseAttendees(input: string): string[] {
  const found: string[] = [];
  const take = (candidate: string) => {
    const address = stripMarks(candidate).toLowerCase();
    if (looksLikeAddress(address) && !/\s/.test(address) && !found.includes(address)) found.push(address);
  };
  for (const piece of input.split(/[,;]/)) {
    const bracketed = /<([^<>]+)>/.exec(piece);
    if (bracketed) {
      take(bracketed[1]);
      continue;
    }
    const whole = stripMarks(piece);
    if (whole === '') continue;
    if (looksLikeAddress(whole) && !/\s/.test(whole)) take(whole);
    else for (const word of whole.split(/\s+/)) take(word);
  }
  return found;
}

// ---- scheduling proposal --------------------------------------------------------------------------------------

export const OBJECTIVES = ['Intro', 'Demo', 'Discovery', 'Deal review', 'Sync', 'Follow-up'] as const;

export function proposalSubject(companyName: string, recipientName: string, teamName: string, objective: string): string {
  const who = companyName.trim() || recipientName.trim() || 'Meeting';
  return `${who} <> ${teamName.trim() || 'Voro'}: ${objective || 'Intro'}`;
}

export function teamLine(requiredNames: string[]): string {
  const names = requiredNames.filter((name) => name.trim() !== '');
  if (names.length === 0) return '';
  if (names.length === 1) return `${names[0]} from our team will join.`;
  if (names.length === 2) return `${names[0]} and ${names[1]} from our team will join.`;
  return `${names.slice(0, -1).join(', ')}, and ${names[names.length - 1]} from our team will join.`;
}

function opening(style: string, minutes: number): string {
  switch (style) {
    case 'open':
      return `Would you have time for a ${minutes}-minute call in the coming days?`;
    case 'today':
    case 'tomorrow':
      return `Here are a few times that work on my end ${style} for a ${minutes}-minute call:`;
    case 'this_week':
      return `Here are a few times that work on my end this week for a ${minutes}-minute call:`;
    default:
      return `Here are a few times that work on my end for a ${minutes}-minute call:`;
  }
}

const closing = (style: string) =>
  style === 'open'
    ? 'Just reply with a day and time that works for you — whatever is easiest.'
    : 'Reply with whichever works best for you. If none of these times work, suggest a time that does.';

export interface ProposalBodyInput {
  recipientName: string;
  durationMinutes: number;
  style: string;
  slots: Slot[];
  team: { name: string; selected: boolean; required: boolean }[];
}

/**
 * The native side labels each slot in the zone as it stands at that slot's start (a slot after the clocks change is
 * in the other season): the body shows those labels as they are.
 */
export function proposalBody(input: ProposalBodyInput): string {
  const first = input.recipientName.trim().split(/\s+/)[0] || input.recipientName;
  const lines = [`Hi ${first},`, '', opening(input.style, input.durationMinutes)];
  if (input.slots.length > 0) {
    lines.push('');
    for (const slot of input.slots) lines.push(`• ${slot.label}`);
  }
  const selected = input.team.filter((member) => member.selected);
  const team = teamLine(selected.filter((member) => member.required).map((member) => member.name));
  let body = lines.join('\n');
  if (team !== '') body += `\n${team}\n`;
  body += `\n${closing(input.style)}\n\nBest,\n${selected[0]?.name || 'Voro'}`;
  return body;
}

// ---- outcomes and cards ---------------------------------------------------------------------------------------

export type ConfirmCardKind =
  | 'scheduling_reply'
  | 'cancel_meeting'
  | 'pick_update'
  | 'pick_recipient'
  | 'pick_attendees'
  | 'propose_times'
  | 'email'
  | 'drive'
  | 'general';

export interface CardInputs {
  preview: ActPreview | null;
  hasReply: boolean;
  updateChosen: boolean;
  attendeesConfirmed: boolean;
}

/** The first card that applies, in the confirmation's order. */
export function confirmCardKind({ preview, hasReply, updateChosen, attendeesConfirmed }: CardInputs): ConfirmCardKind {
  if (hasReply) return 'scheduling_reply';
  if (!preview) return 'general';
  if (preview.calendar_delete) return 'cancel_meeting';
  if (preview.calendar_update && !updateChosen) return 'pick_update';
  if (preview.email_recipients && preview.email_recipients.candidates.length > 0) return 'pick_recipient';
  if (preview.calendar_attendees && !attendeesConfirmed && !preview.scheduling_proposal) return 'pick_attendees';
  if (preview.scheduling_proposal) return 'propose_times';
  if (preview.email) return 'email';
  if (preview.drive) return 'drive';
  return 'general';
}
