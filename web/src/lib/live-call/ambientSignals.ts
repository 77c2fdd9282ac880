import { isRecord, textOrNull } from '$lib/bridge/events';
import { shortDate } from '$lib/review/dates';

/** The ambient signals of a live call as the panel lists them. */

export interface AmbientSignal {
  replacement_key: string;
  move_type: string;
  text: string;
  provenance: { source_label: string | null; source_at: string | null; source_kind: string | null };
}

const LABELS: Record<string, string> = {
  stage_read: 'Call phase',
  call_state: 'Call phase',
  talk_ratio: 'Conversation balance',
  relationship_thread: 'Relationship thread',
  memory_rapport: 'Relationship thread',
  unresolved_topic: 'Open objection',
  memory_objection: 'Open objection',
  memory_commitment: 'Commitment',
  memory_next_step: 'Next step',
  next_question: 'Worth exploring'
};

export function signalLabel(moveType: string): string {
  return Object.hasOwn(LABELS, moveType) ? LABELS[moveType] : 'In view';
}

/** "Mar 2 call" with a time, the label alone without; null when the signal says nothing of its source. */
export function signalSourceLine(provenance: AmbientSignal['provenance']): string | null {
  const label = (provenance.source_label ?? '').trim();
  if (provenance.source_at) {
    const source = label || (provenance.source_kind ?? '').replace(/_/g, ' ').trim();
    return `${shortDate(provenance.source_at, '')} ${source.toLowerCase()}`.trim() || null;
  }
  return label || null;
}

export function contextLine(contactName: string | null, dealName: string | null): string {
  const contact = (contactName ?? '').trim() || 'Contact';
  const deal = (dealName ?? '').trim();
  return deal ? `${contact} · ${deal}` : contact;
}

export function readAmbientSignal(value: unknown): AmbientSignal | null {
  if (!isRecord(value) || typeof value.replacement_key !== 'string') return null;
  const provenance = isRecord(value.provenance) ? value.provenance : {};
  return {
    replacement_key: value.replacement_key,
    move_type: textOrNull(value.move_type) ?? '',
    text: textOrNull(value.text) ?? '',
    provenance: {
      source_label: textOrNull(provenance.source_label),
      source_at: textOrNull(provenance.source_at),
      source_kind: textOrNull(provenance.source_kind)
    }
  };
}
