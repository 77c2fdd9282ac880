import { StorageKey } from '$lib/storage/keys';
import { readJson, writeJson } from '$lib/storage/localStore';
import { teamScopedKey } from '$lib/stores/teamScope';

/** How many booked proposals are remembered: more than the rows an inbox can still show for them. */
export const BOOKED_REPLIES_LIMIT = 50;

/**
 * Proposals whose meeting this window booked, for the signed-in team, newest first. They are kept across restarts:
 * the service drops a booked reply while an inbox row that offered it can still be on screen, and opening that row
 * must say the meeting is booked.
 */
export function bookedReplies(): string[] {
  const stored = readJson(teamScopedKey(StorageKey.schedulingBooked));
  return Array.isArray(stored) ? stored.filter((id): id is string => typeof id === 'string') : [];
}

export function rememberBooked(proposalId: string): void {
  const ids = [proposalId, ...bookedReplies().filter((id) => id !== proposalId)].slice(0, BOOKED_REPLIES_LIMIT);
  writeJson(teamScopedKey(StorageKey.schedulingBooked), ids);
}
