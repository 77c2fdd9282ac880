import { StorageKey } from './keys';
import { keysFromLast, removeKey } from './localStore';

/** Keys removed with this prefix when they equal it or continue with one of the separators. */
const PREFIX_RULES: { prefix: string; separators: string[]; exact: boolean }[] = [
  { prefix: StorageKey.inboxSnapshot, separators: ['.', ':'], exact: true },
  { prefix: StorageKey.legacyInboxSnapshot, separators: ['.', ':'], exact: true },
  { prefix: StorageKey.crmRecent, separators: ['.'], exact: true },
  { prefix: StorageKey.meetingNotes, separators: ['.'], exact: false },
  { prefix: StorageKey.premeetingNotes, separators: ['.'], exact: false },
  { prefix: StorageKey.inboxDraftPrefix, separators: [''], exact: false },
  { prefix: StorageKey.dictationMetrics, separators: ['.'], exact: true },
  { prefix: StorageKey.postCallDismissed, separators: ['.'], exact: true },
  { prefix: StorageKey.schedulingBooked, separators: ['.'], exact: true },
  { prefix: StorageKey.morningBriefDismissed, separators: ['.'], exact: true }
];

/** Whether a key holds data of the signed-in account (and so must not outlive its sign-out). */
export function isAccountDataKey(key: string): boolean {
  return PREFIX_RULES.some(
    ({ prefix, separators, exact }) =>
      (exact && key === prefix) || separators.some((separator) => key.startsWith(prefix + separator))
  );
}

/** Removes every account-data key; device-level keys (tab order, first session) stay. */
export function sweepAccountStorage(): void {
  for (const key of keysFromLast()) {
    if (isAccountDataKey(key)) removeKey(key);
  }
}
