import { isRecord } from '$lib/bridge/events';
import { callEvidenceRows, type ExtractionPayload } from '$lib/display/callDisplay';
import { crmRequest, pathId } from '$lib/workspace/crm';
import { formatCallMinutes } from '$lib/workspace/postCall';

/** The close-the-loop card's model, built from a call's detail, review updates and actions. */

export interface CloseLoopTodo {
  id: string;
  title: string;
  meta: string;
  completed: boolean;
  source: 'task' | 'suggestion';
}

export interface CloseLoopModel {
  callId: string;
  state: string;
  durationSeconds: number | null;
  durationLabel: string | null;
  summary: string | null;
  summaryLoading: boolean;
  objectives: string[] | null;
  whatMattered: string[];
  todos: CloseLoopTodo[];
  pipeline: { id: string; headline: string; evidence: string } | null;
  followUp: { subject: string; preview: string } | null;
  /**
   * The contact linked to the call, as a participant with an address: a follow-up meeting can go to them, about the
   * call's first next step.
   */
  meetAgain: { name: string; email: string; topic: string } | null;
  remainingCount: number;
}

const MAX_TASKS = 6;
const MAX_TODOS = 4;
const PREVIEW_LIMIT = 110;
const PREVIEW_CUT = 107;

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** The texts under a payload key: texts or {value} records, trimmed, blanks skipped, repeats (any case) dropped. */
export function payloadTexts(payload: Record<string, unknown>, key: string): string[] {
  const raw = payload[key];
  const values = Array.isArray(raw) ? raw : raw === undefined || raw === null ? [] : [raw];
  const seen = new Set<string>();
  const texts: string[] = [];
  for (const value of values) {
    const entry = text(isRecord(value) ? value.value : value);
    const folded = entry.toLowerCase();
    if (entry === '' || seen.has(folded)) continue;
    seen.add(folded);
    texts.push(entry);
  }
  return texts;
}

function dueLabel(value: unknown): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const due = new Date(value);
  return Number.isNaN(due.getTime()) ? null : `Due ${due.toLocaleDateString('en-US', { month: 'short', day: 'numeric' })}`;
}

function taskTodo(action: Record<string, unknown>): CloseLoopTodo {
  const parts = [text(action.note), dueLabel(action.due_at) ?? ''].filter((part) => part !== '');
  const meta = parts.length > 0 ? parts.join(' · ') : action.source === 'call' ? 'From this call' : 'Suggested';
  return { id: text(action.id), title: text(action.title), meta, completed: false, source: 'task' };
}

function pipelineStep(updates: unknown[]): CloseLoopModel['pipeline'] {
  for (const update of updates) {
    if (!isRecord(update) || update.status !== 'proposed') continue;
    const kind = text(update.kind).toLowerCase();
    const summary = text(update.summary);
    if (/stage|pipeline|deal/.test(kind) || summary.includes('→') || summary.includes('->')) {
      return { id: text(update.id), headline: summary, evidence: "Proposed from this call's evidence." };
    }
  }
  return null;
}

function followUpDraft(draft: unknown): CloseLoopModel['followUp'] {
  if (!isRecord(draft)) return null;
  const subject = text(draft.subject);
  const body = typeof draft.body === 'string' ? draft.body : '';
  if (subject === '' && body.trim() === '') return null;
  const line = body.split(/\r?\n/).map((entry) => entry.trim()).find((entry) => entry !== '') ?? '';
  const preview = line === '' ? 'Draft ready to review.' : line.length > PREVIEW_LIMIT ? `${line.slice(0, PREVIEW_CUT).trimEnd()}…` : line;
  return { subject: subject || 'Follow-up', preview };
}

export function remainingCount(todos: CloseLoopTodo[], pipeline: CloseLoopModel['pipeline']): number {
  return todos.filter((todo) => !todo.completed).length + (pipeline ? 1 : 0);
}

export function buildCloseLoopModel(detail: unknown, reviewUpdates: unknown[], actions: unknown[]): CloseLoopModel {
  const root = isRecord(detail) ? detail : {};
  const call = isRecord(root.call) ? root.call : {};
  const summaryRecord = isRecord(root.summary) ? root.summary : {};
  const payload = (isRecord(summaryRecord.payload) ? summaryRecord.payload : {}) as ExtractionPayload;
  const state = text(call.state);
  const summary = text(payload.call_summary) || null;
  const duration = typeof call.duration_seconds === 'number' && Number.isFinite(call.duration_seconds) ? call.duration_seconds : null;
  const objectives = ['objectives', 'goals', 'use_cases'].map((key) => payloadTexts(payload, key)).find((list) => list.length > 0) ?? null;

  const tasks = actions
    .filter((action): action is Record<string, unknown> => isRecord(action) && !action.completed_at)
    .slice(0, MAX_TASKS)
    .map(taskTodo);
  const taken = new Set(tasks.map((task) => task.title.toLowerCase()));
  const room = Math.max(0, MAX_TODOS - tasks.length);
  const suggestions = [...payloadTexts(payload, 'commitments'), ...payloadTexts(payload, 'next_steps')]
    .filter((title, index, all) => all.findIndex((other) => other.toLowerCase() === title.toLowerCase()) === index)
    .filter((title) => !taken.has(title.toLowerCase()))
    .slice(0, room)
    .map((title, index): CloseLoopTodo => ({ id: `suggestion-${index}`, title, meta: 'Suggested from this call', completed: false, source: 'suggestion' }));
  const todos = [...tasks, ...suggestions];
  const pipeline = pipelineStep(reviewUpdates);

  return {
    callId: text(call.id),
    state,
    durationSeconds: duration,
    durationLabel: formatCallMinutes(duration),
    summary,
    summaryLoading: state !== 'ready' && state !== 'failed' && summary === null,
    objectives,
    whatMattered: callEvidenceRows(payload).slice(0, 3).map((row) => row.text),
    todos,
    pipeline,
    followUp: followUpDraft(root.followup_draft),
    meetAgain: meetAgain(root, call, payloadTexts(payload, 'next_steps')[0] ?? ''),
    remainingCount: remainingCount(todos, pipeline)
  };
}

function meetAgain(root: Record<string, unknown>, call: Record<string, unknown>, topic: string): CloseLoopModel['meetAgain'] {
  const contactId = text(call.contact_id);
  if (contactId === '' || !Array.isArray(root.participants)) return null;
  const person = root.participants.find((entry) => isRecord(entry) && text(entry.contact_id) === contactId && text(entry.email).includes('@'));
  return isRecord(person) ? { name: text(person.display_name), email: text(person.email), topic } : null;
}

/** The card's main button. */
export function confirmLabel(model: CloseLoopModel | null, busy: boolean): string {
  if (busy) return 'Confirming…';
  const count = model?.remainingCount ?? 0;
  return count > 0 ? `Confirm remaining (${count}) →` : 'Done';
}

/** Confirms the pipeline step. The id goes through `pathId`: an id holding "/" or "?" must not reach another route. */
export async function applyReviewUpdate(updateId: string): Promise<void> {
  await crmRequest('POST', `/v1/review/updates/${pathId(updateId)}/apply`);
}
