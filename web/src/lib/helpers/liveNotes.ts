/** Live notes the service writes during a call, as the pages list them. */

const CATEGORY_LABELS: Record<string, string> = {
  objective: 'Objective',
  goal: 'Goal',
  outcome: 'Outcome',
  need: 'Need',
  pain: 'Pain',
  priority: 'Priority',
  rapport: 'Rapport',
  context: 'Context',
  objection: 'Objection',
  signal: 'Signal',
  stakeholder: 'Stakeholder',
  decision: 'Decision',
  commitment: 'Commitment',
  next_step: 'Next step',
  action_item: 'Action item',
  follow_up: 'Follow-up',
  followup: 'Follow-up',
  question: 'Question'
};

export function liveNoteLabel(category: string | null | undefined): string {
  return (category && Object.hasOwn(CATEGORY_LABELS, category) && CATEGORY_LABELS[category]) || 'Note';
}

export interface LiveNoteItem {
  id?: string | null;
  category?: string;
  text?: string;
  source_segment_ids?: string[];
  speaker_index?: number | null;
  speaker_label?: string | null;
  confidence?: number | null;
}

export interface LiveNoteBatch {
  sequence: number;
  started_at_ms: number;
  created_at: string;
}

export interface LiveNote {
  id: string;
  sequence: number;
  category: string;
  text: string;
  sourceSegmentIds: string[];
  speakerIndex: number | null;
  speakerLabel: string | null;
  startMs: number;
  createdAt: string;
  confidence: number | null;
  status: 'active' | 'dismissed';
  editedText?: string | null;
}

export function compareLiveNotes(a: LiveNote, b: LiveNote): number {
  return a.sequence - b.sequence || a.startMs - b.startMs || compareText(a.createdAt, b.createdAt);
}

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function clockFromSeconds(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`;
}

export function liveNoteDisplayText(note: Pick<LiveNote, 'text' | 'editedText'>): string {
  return (note.editedText || note.text).trim();
}

export function liveNoteFrom(item: LiveNoteItem, batch: LiveNoteBatch): LiveNote | null {
  if (!item.id) return null;
  return {
    id: item.id,
    sequence: batch.sequence,
    category: item.category ?? '',
    text: item.text ?? '',
    sourceSegmentIds: item.source_segment_ids ?? [],
    speakerIndex: item.speaker_index ?? null,
    speakerLabel: item.speaker_label ?? null,
    startMs: batch.started_at_ms,
    createdAt: batch.created_at,
    confidence: item.confidence ?? null,
    status: 'active'
  };
}

export function mergeLiveNote(notes: LiveNote[], note: LiveNote): LiveNote[] {
  if (notes.some((existing) => existing.id === note.id)) return [...notes];
  return [...notes, note].sort((a, b) => a.sequence - b.sequence || compareText(a.createdAt, b.createdAt));
}

export function isNewLiveNote(item: LiveNoteItem, seen: ReadonlySet<string>): boolean {
  return Boolean(item.id) && !seen.has(item.id as string);
}
