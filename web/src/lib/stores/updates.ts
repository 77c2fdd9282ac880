import { writable, type Readable } from 'svelte/store';
import { invoke } from '$lib/bridge/native';
import { readUpdateStatus, type UpdateStatus } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';

export const CHECK_INTERVAL_MS = 300_000;
export const CHECK_FAILED = "Voro couldn't check for updates.";
export const INSTALLED_WITHOUT_RESTART =
  'Voro installed the update but could not restart automatically. Quit and reopen Voro.';
export const UPDATE_VANISHED = 'That update is no longer available. Reopen Voro to check again.';
export const INSTALL_FAILED = "Voro couldn't install the update. Check your connection and try again.";

export interface UpdateState {
  pendingVersion: string | null;
  installing: boolean;
  installMessage: string | null;
  status: UpdateStatus | null;
  lastCheckMs: number;
}

export interface UpdateStore extends Readable<UpdateState> {
  pendingUpdateAvailable(version: string): void;
  setStatus(status: UpdateStatus): void;
  fetchStatus(): Promise<UpdateStatus | null>;
  check(force?: boolean): Promise<UpdateStatus | null>;
  install(): Promise<void>;
}

export function createUpdateStore(now: () => number = Date.now): UpdateStore {
  let current: UpdateState = { pendingVersion: null, installing: false, installMessage: null, status: null, lastCheckMs: 0 };
  const state = writable(current);
  const update = (change: Partial<UpdateState>) => {
    current = { ...current, ...change };
    state.set(current);
  };
  const setStatus = (status: UpdateStatus) => update({ status, pendingVersion: status.pendingVersion });

  return {
    subscribe: state.subscribe,
    pendingUpdateAvailable(version) {
      const previous = current.status;
      update({
        pendingVersion: version,
        installMessage: null,
        status: {
          currentVersion: previous?.currentVersion ?? '',
          lastCheckedAt: previous?.lastCheckedAt ?? null,
          checking: previous?.checking ?? false,
          pendingVersion: version,
          lastError: null,
          enabled: previous?.enabled ?? true
        }
      });
    },
    setStatus,
    async fetchStatus() {
      try {
        const status = readUpdateStatus(await invoke('get_update_status'));
        if (status) setStatus(status);
        return status;
      } catch {
        return null;
      }
    },
    async check(force = false) {
      const previous = current.status;
      if (!force && current.lastCheckMs > 0 && now() - current.lastCheckMs < CHECK_INTERVAL_MS && !previous?.lastError) {
        return previous;
      }
      update({
        status: {
          pendingVersion: previous?.pendingVersion ?? null,
          currentVersion: previous?.currentVersion ?? '',
          lastCheckedAt: previous?.lastCheckedAt ?? null,
          lastError: previous?.lastError ?? null,
          checking: true,
          enabled: previous?.enabled ?? true
        }
      });
      try {
        const result = readUpdateStatus(await invoke('check_for_update'));
        update({ lastCheckMs: now() });
        if (result) setStatus(result);
        return result;
      } catch (error) {
        const failed: UpdateStatus = {
          pendingVersion: previous?.pendingVersion ?? null,
          currentVersion: previous?.currentVersion ?? '',
          lastCheckedAt: previous?.lastCheckedAt ?? null,
          lastError: errorMessageOf(error) || CHECK_FAILED,
          checking: false,
          enabled: previous?.enabled ?? true
        };
        update({ lastCheckMs: now() });
        setStatus(failed);
        return failed;
      }
    },
    async install() {
      update({ installing: true, installMessage: null });
      try {
        await invoke('install_update');
        update({ installing: false, installMessage: INSTALLED_WITHOUT_RESTART });
      } catch (error) {
        const message = errorMessageOf(error).includes('no longer available') ? UPDATE_VANISHED : INSTALL_FAILED;
        update({ installing: false, installMessage: message });
      }
    }
  };
}

/** "Not checked yet", or when the last check ran, in the user's local time. */
export function lastCheckedLabel(time: string | number | null | undefined): string {
  if (time === null || time === undefined || time === '') return 'Not checked yet';
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return 'Not checked yet';
  const text = date.toLocaleString('en-US', { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  return `Checked ${text}`;
}

/** The window's one update store. */
export const updates = createUpdateStore();
