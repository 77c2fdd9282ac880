import { dayHeading, shortDate } from '$lib/review/dates';
import { graphemes, initialOf } from './initials';

/** Pure helpers that turn calls, their extraction and people's names into what the call pages and lists show. */

export interface ExtractionItem {
  value?: string | null;
  source_segment_ids?: string[] | null;
}

export type ExtractionPayload = Record<string, unknown> & {
  call_summary?: string | null;
  customer_name?: string | null;
  company_name?: string | null;
};

export interface AvatarColors {
  background: string;
  color: string;
}

export interface CallListRow {
  title?: string | null;
  contact_name?: string | null;
  started_at?: string | null;
  [field: string]: unknown;
}

function items(payload: ExtractionPayload | null | undefined, name: string): ExtractionItem[] {
  const value = payload?.[name];
  return Array.isArray(value) ? (value as ExtractionItem[]) : [];
}

const valueOf = (item: ExtractionItem) => (typeof item?.value === 'string' ? item.value.trim() : '');

export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return '?';
  if (words.length === 1) return graphemes(words[0]).slice(0, 2).join('').toUpperCase();
  return initialOf(words[0]) + initialOf(words[1]);
}

export function avatarColorsOf(seed: string): AvatarColors {
  const text = seed.trim().toLowerCase() || '?';
  let hash = 0;
  for (let index = 0; index < text.length; index += 1) {
    hash = text.charCodeAt(index) + ((hash << 5) - hash);
  }
  // Dark enough that white initials keep 4.5:1 on every hue (yellow and cyan are the lightest at a given lightness).
  return { background: `hsl(${Math.abs(hash) % 360} 48% 32%)`, color: '#ffffff' };
}

export function callAvatarOf(row: CallListRow): { initials: string; colors: AvatarColors } {
  const seed = (row.contact_name ?? '').trim() || (row.title ?? '').trim() || '?';
  return { initials: initialsOf(seed), colors: avatarColorsOf(seed) };
}

export function callListTitle(row: CallListRow): string {
  const title = (row.title ?? '').trim();
  if (title) return title;
  const contact = (row.contact_name ?? '').trim();
  return contact ? `Call with ${contact}` : 'Call';
}

export function groupCallsByDay<T extends CallListRow>(rows: T[], now: Date = new Date()): { label: string; items: T[] }[] {
  const groups: { label: string; items: T[] }[] = [];
  for (const row of rows) {
    const label = dayHeading(row.started_at ?? '', now);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.items.push(row);
    else groups.push({ label, items: [row] });
  }
  return groups;
}

export function callPageTitle(payload: ExtractionPayload | null | undefined, override?: string | null): string {
  const title = (override ?? '').trim();
  if (title) return title;
  const customer = (payload?.customer_name ?? '').trim();
  const company = (payload?.company_name ?? '').trim();
  if (customer && company) return `${company} — ${customer}`;
  if (customer) return `Call with ${customer}`;
  if (company) return `${company} call`;
  return 'Call';
}

export function callSummaryText(payload: ExtractionPayload | null | undefined): string {
  return typeof payload?.call_summary === 'string' ? payload.call_summary.trim() : '';
}

export interface EvidenceRow {
  key: string;
  text: string;
  sourceSegmentIds: string[];
  tone: 'default' | 'objection';
}

const EVIDENCE_ARRAYS = ['pain_points', 'buying_signals', 'business_context', 'customer_confusion', 'key_quotes'];

export function callEvidenceRows(payload: ExtractionPayload | null | undefined): EvidenceRow[] {
  const rows: EvidenceRow[] = [];
  const collect = (name: string, tone: EvidenceRow['tone']) =>
    items(payload, name).forEach((item, index) => {
      const text = valueOf(item);
      if (text) rows.push({ key: `${name}-${index}`, text, sourceSegmentIds: item.source_segment_ids ?? [], tone });
    });
  EVIDENCE_ARRAYS.forEach((name) => collect(name, 'default'));
  collect('objections', 'objection');
  return rows;
}

export function factProvenance(timestamp: string | null | undefined, sourceLabel: string | null | undefined): string {
  const date = shortDate(timestamp, '');
  const label = (sourceLabel ?? '').trim();
  return date && label ? `${date} ${label.toLowerCase()}` : '';
}

export function callRememberRows(payload: ExtractionPayload | null | undefined, callTime: string | null | undefined) {
  const provenance = factProvenance(callTime, 'call');
  return items(payload, 'relationship_notes')
    .map((item, index) => ({ key: `remember-${index}`, text: valueOf(item), provenance }))
    .filter((row) => row.text !== '' && row.provenance !== '');
}

export interface ReviewUpdate {
  summary?: string | null;
  [field: string]: unknown;
}

export function callNextStepRows<U extends ReviewUpdate>(payload: ExtractionPayload | null | undefined, updates: U[]) {
  const picked = new Set<U>();
  const rows: { key: string; text: string; reviewUpdate: U | null }[] = [];
  [...items(payload, 'next_steps'), ...items(payload, 'commitments')].forEach((item, index) => {
    const text = valueOf(item);
    if (!text) return;
    const open = updates.filter((update) => !picked.has(update));
    const prefix = text.slice(0, 24).toLowerCase();
    const match =
      open.find((update) => (update.summary ?? '').trim() === text) ??
      open.find((update) => (update.summary ?? '').toLowerCase().includes(prefix)) ??
      null;
    if (match) picked.add(match);
    rows.push({ key: `next-${index}`, text, reviewUpdate: match });
  });
  return rows;
}

export function firstKnownSegment(segmentIds: string[] | null | undefined, segments: { id: string }[] | null | undefined): string | null {
  if (!segmentIds?.length || !segments?.length) return null;
  const known = new Set(segments.map((segment) => segment.id));
  return segmentIds.find((id) => known.has(id)) ?? null;
}

export function formatElapsed(milliseconds: number): string {
  const seconds = Math.max(0, Math.floor(milliseconds / 1000));
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

export function reviewStatusLabel(status: string): string {
  if (status === 'proposed') return 'draft ready';
  if (status === 'applied' || status === 'dismissed' || status === 'failed') return status;
  return status.replaceAll('_', ' ');
}

export interface RememberedFact {
  value: string;
  sourceAt: string;
  sourceLabel: string;
  factKey: string;
}

export function provenancedFacts(facts: RememberedFact[] | null | undefined): RememberedFact[] {
  return (facts ?? []).filter((fact) => factProvenance(fact.sourceAt, fact.sourceLabel) !== '');
}

export function hasProvenancedFacts(facts: RememberedFact[] | null | undefined): boolean {
  return provenancedFacts(facts).length > 0;
}
