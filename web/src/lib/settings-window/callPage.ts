import { isRecord, textOrNull } from '$lib/bridge/events';

/** The settings window's call page: the transcript it shows beside the call, from segments or from the detail. */

export interface RailSegment {
  id: string;
  speaker: string;
  text: string;
  started_at_ms: number;
}

function readSegment(value: unknown, index: number): RailSegment | null {
  if (!isRecord(value)) return null;
  const text = textOrNull(value.text) ?? '';
  if (text.trim() === '') return null;
  const started = typeof value.started_at_ms === 'number' && Number.isFinite(value.started_at_ms) ? value.started_at_ms : 0;
  return { id: textOrNull(value.id) || `line-${index}`, speaker: textOrNull(value.speaker) ?? '', text, started_at_ms: started };
}

export const readSegments = (rows: unknown[]): RailSegment[] => rows.flatMap((row, index) => readSegment(row, index) ?? []);

/** The stored segments when there are any, else the detail's own transcript. */
export function railTranscript(segments: unknown[], detail: unknown): RailSegment[] {
  const stored = readSegments(segments);
  if (stored.length > 0) return stored;
  const transcript = isRecord(detail) && Array.isArray(detail.transcript) ? detail.transcript : [];
  return readSegments(transcript);
}
