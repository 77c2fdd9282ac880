import { isRecord, textOrNull } from '$lib/bridge/events';

/** The promises ledger: what the user owes customers and what customers owe the user, as the service lists them. */

export interface PromiseEntry {
  id: string;
  contactId: string | null;
  contactName: string;
  value: string;
  dueAt: string | null;
  overdue: boolean;
  sourceLabel: string;
  sourceAt: string | null;
}

export interface PromiseLedger {
  youOwe: PromiseEntry[];
  theyOwe: PromiseEntry[];
}

function readEntries(value: unknown): PromiseEntry[] {
  const rows = Array.isArray(value) ? value.filter(isRecord) : [];
  return rows
    .map((row) => ({
      id: textOrNull(row.id) ?? '',
      contactId: textOrNull(row.contact_id),
      contactName: textOrNull(row.contact_name) ?? '',
      value: textOrNull(row.value) ?? '',
      dueAt: textOrNull(row.due_at),
      overdue: row.overdue === true,
      sourceLabel: textOrNull(row.source_label) ?? '',
      sourceAt: textOrNull(row.source_at)
    }))
    .filter((entry) => entry.id !== '');
}

export function readPromises(value: unknown): PromiseLedger {
  if (!isRecord(value)) return { youOwe: [], theyOwe: [] };
  return { youOwe: readEntries(value.you_owe), theyOwe: readEntries(value.they_owe) };
}

export function promiseDueText(entry: PromiseEntry): string {
  if (!entry.dueAt) return 'No due date';
  return entry.overdue ? `Overdue · ${entry.dueAt}` : `Due ${entry.dueAt}`;
}

export function promiseCountLine(ledger: PromiseLedger): string {
  const total = ledger.youOwe.length + ledger.theyOwe.length;
  return `${total} open · you owe ${ledger.youOwe.length}, they owe ${ledger.theyOwe.length}`;
}
