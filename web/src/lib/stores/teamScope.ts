import { get, writable } from 'svelte/store';
import { invoke, listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents, isRecord } from '$lib/bridge/events';
import { clearDictationMemory, clearWritingPreferences } from '$lib/dictation/memory';
import { sweepAccountStorage } from '$lib/storage/sweep';

/** The team of the signed-in session in this window, or null. */
export const currentTeam = writable<string | null>(null);

/** A team-scoped storage key: the key followed by "." and the team while one is known. */
export function teamScopedKey(key: string, team: string | null = get(currentTeam)): string {
  return team ? `${key}.${team}` : key;
}

/** Everything the signed-in account left in this window: dictation memory and the account's stored data. */
export function signOutSweep(): void {
  try {
    clearDictationMemory();
    clearWritingPreferences();
    sweepAccountStorage();
  } catch (error) {
    console.error('sign-out sweep failed', error);
  }
}

function adoptTeam(next: string | null): void {
  const previous = get(currentTeam);
  if (previous !== null && next !== previous) {
    clearDictationMemory();
    invoke('voro_dictation_clear_sensitive_state').catch(() => {});
  }
  currentTeam.set(next);
}

async function adoptTeamFromSession(): Promise<void> {
  try {
    const status = await invoke('get_auth_status');
    const team = isRecord(status) && typeof status.team_id === 'string' ? status.team_id : null;
    adoptTeam(team);
  } catch {
    adoptTeam(null);
  }
}

/** Keeps `currentTeam` in step with the session; the answer stops watching. */
export async function startTeamScopeWatcher(): Promise<UnlistenFn> {
  await adoptTeamFromSession();
  return listenAll([
    [AuthEvents.signedIn, () => void adoptTeamFromSession()],
    [
      AuthEvents.signedOut,
      () => {
        signOutSweep();
        currentTeam.set(null);
      }
    ]
  ]);
}
