import { isRecord, textOrNull } from '$lib/bridge/events';
import { dateTimeInputValue } from '$lib/review/dates';

/** The CRM panel's records as the service returns them, read defensively, and the task form's rules. */

export type TaskPriority = 'low' | 'normal' | 'high' | 'urgent';
export const TASK_PRIORITIES: { value: TaskPriority; label: string }[] = [
  { value: 'low', label: 'Low' },
  { value: 'normal', label: 'Normal' },
  { value: 'high', label: 'High' },
  { value: 'urgent', label: 'Urgent' }
];

export interface CrmTask {
  id: string;
  title: string;
  due_at: string | null;
  priority: string;
  assigned_to_user_id: string | null;
  contact_id: string | null;
  tags: string[];
  note: string | null;
}

export interface TeamMember {
  user_id: string;
  name: string;
  is_self: boolean;
}

export interface Meeting {
  id: string;
  title: string | null;
  contact_name: string | null;
  started_at: string | null;
  duration_seconds: number | null;
  summary_preview: string | null;
}

export interface CallNote {
  id: string;
  note: string;
  call_id: string | null;
  call_title: string | null;
  contact_name: string | null;
  call_started_at: string | null;
}

export interface CrmContact {
  id: string;
  first_name: string;
  last_name: string;
}

const list = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);
const text = (value: unknown): string => textOrNull(value) ?? '';
const numberOrNull = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const withId = <T extends { id: string }>(rows: T[]) => rows.filter((row) => row.id !== '');

export function readTask(value: unknown): CrmTask | null {
  if (!isRecord(value) || text(value.id) === '') return null;
  return {
    id: text(value.id),
    title: text(value.title),
    due_at: textOrNull(value.due_at),
    priority: text(value.priority) || 'normal',
    assigned_to_user_id: textOrNull(value.assigned_to_user_id),
    contact_id: textOrNull(value.contact_id),
    tags: Array.isArray(value.tags) ? value.tags.filter((tag): tag is string => typeof tag === 'string') : [],
    note: textOrNull(value.note)
  };
}

export const readTasks = (value: unknown): CrmTask[] => list(value).flatMap((row) => readTask(row) ?? []);

export function readMembers(value: unknown): TeamMember[] {
  const rows = isRecord(value) ? list(value.members) : [];
  return rows
    .map((row) => ({ user_id: text(row.user_id), name: text(row.name), is_self: row.is_self === true }))
    .filter((member) => member.user_id !== '');
}

export function readMeetings(value: unknown): Meeting[] {
  const rows = isRecord(value) ? list(value.items) : [];
  return withId(
    rows.map((row) => ({
      id: text(row.id),
      title: textOrNull(row.title),
      contact_name: textOrNull(row.contact_name),
      started_at: textOrNull(row.started_at),
      duration_seconds: numberOrNull(row.duration_seconds),
      summary_preview: textOrNull(row.summary_preview)
    }))
  );
}

export function readNotes(value: unknown): CallNote[] {
  return withId(
    list(value).map((row) => ({
      id: text(row.id),
      note: text(row.note),
      call_id: textOrNull(row.call_id),
      call_title: textOrNull(row.call_title),
      contact_name: textOrNull(row.contact_name),
      call_started_at: textOrNull(row.call_started_at)
    }))
  );
}

export function readContacts(value: unknown): CrmContact[] {
  return withId(list(value).map((row) => ({ id: text(row.id), first_name: text(row.first_name), last_name: text(row.last_name) })));
}

export const contactName = (contact: CrmContact) => `${contact.first_name} ${contact.last_name}`.trim();

/** The customer line of a task row. */
export function taskCustomer(task: CrmTask, contacts: CrmContact[]): string {
  if (!task.contact_id) return 'Team task';
  const contact = contacts.find((candidate) => candidate.id === task.contact_id);
  return contact ? contactName(contact) : 'Contact';
}

export function isOverdue(task: CrmTask, now: number): boolean {
  const due = task.due_at ? Date.parse(task.due_at) : Number.NaN;
  return Number.isFinite(due) && due < now;
}

/** A call's length as minutes, a colon and two-digit seconds. */
export function minutesAndSeconds(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export const meetingName = (meeting: Meeting) => meeting.title || (meeting.contact_name ? `Call with ${meeting.contact_name}` : 'Call');
export const noteCallName = (note: CallNote) => note.call_title || note.contact_name || 'Call';

export function sortByDue(tasks: CrmTask[]): CrmTask[] {
  return [...tasks].sort((a, b) => ((a.due_at ?? '') < (b.due_at ?? '') ? -1 : (a.due_at ?? '') > (b.due_at ?? '') ? 1 : 0));
}

export interface TaskForm {
  title: string;
  /** Local date and time as the date-time field holds it ("2026-03-05T14:30"). */
  due: string;
  priority: string;
  owner: string;
  customer: string;
  tags: string;
  note: string;
}

const THREE_DAYS_MS = 259_200_000;

export function emptyTaskForm(now: number): TaskForm {
  const due = new Date(now + THREE_DAYS_MS);
  due.setSeconds(0, 0);
  return { title: '', due: dateTimeInputValue(due.toISOString()), priority: 'normal', owner: '', customer: '', tags: '', note: '' };
}

export function taskFormFrom(task: CrmTask): TaskForm {
  return {
    title: task.title,
    due: task.due_at ? dateTimeInputValue(task.due_at) : '',
    priority: task.priority,
    owner: task.assigned_to_user_id ?? '',
    customer: task.contact_id ?? '',
    tags: task.tags.join(', '),
    note: task.note ?? ''
  };
}

export const TITLE_REQUIRED = 'Give this task a clear next action.';
export const DUE_INVALID = 'Choose a valid due date and time.';

export const splitTags = (tags: string) =>
  tags
    .split(',')
    .map((tag) => tag.trim())
    .filter((tag) => tag !== '');

/** The body the service takes for a new or changed task, or the form's error. */
export function taskBody(form: TaskForm): { body: Record<string, unknown> } | { error: string } {
  const title = form.title.trim();
  if (title === '') return { error: TITLE_REQUIRED };
  // The field holds local time without a zone, which the date parser reads as local time.
  const due = form.due.trim() === '' ? Number.NaN : new Date(form.due).getTime();
  if (!Number.isFinite(due)) return { error: DUE_INVALID };
  const note = form.note.trim();
  return {
    body: {
      title,
      due_at: new Date(due).toISOString(),
      priority: form.priority,
      assigned_to_user_id: form.owner || null,
      contact_id: form.customer || null,
      company_id: null,
      deal_id: null,
      call_id: null,
      action_type: 'follow_up',
      note: note === '' ? null : note,
      tags: splitTags(form.tags),
      source: 'manual'
    }
  };
}
