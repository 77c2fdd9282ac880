import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { userErrorText } from '$lib/errors/errorText';
import { readPermissionStatus, type PermissionStatus } from '$lib/onboarding/records';
import { readTeams, type TeamEntry } from './team';
import { DrivePolicy, FollowUpPolicy } from './teamPolicies.svelte';
import { PlaybookEditor } from './playbookEditor.svelte';

export type PanelBlock = 'privacy' | 'hotkey' | 'permissions' | 'signals' | 'account' | 'recovery' | 'quit';

export interface BlockNote {
  block: PanelBlock;
  text: string;
  failed: boolean;
}

export const NOTE_VISIBLE_MS = 4_000;
const ACTION_FAILED = 'Something went wrong — try again.';

export interface Preferences {
  visible_in_screen_capture: boolean;
  signals_enabled: boolean;
  microphone_device_id: string | null;
  speaker_device_id: string | null;
}

export function readPreferences(value: unknown, previous: Preferences): Preferences {
  if (!isRecord(value)) return previous;
  return {
    visible_in_screen_capture: value.visible_in_screen_capture === true,
    signals_enabled: value.signals_enabled !== false,
    microphone_device_id: textOrNull(value.microphone_device_id),
    speaker_device_id: textOrNull(value.speaker_device_id)
  };
}

export interface AuthStatus {
  signed_in: boolean;
  team_id: string | null;
}

/**
 * What every section of the settings panel shares: the one note, the one running action, and the records loaded
 * when the panel opens (access, preferences, assistant state, teams, sign-in).
 */
export class PanelState {
  note = $state<BlockNote | null>(null);
  busy = $state<{ block: PanelBlock; label: string } | null>(null);
  permissions = $state<PermissionStatus | null>(null);
  preferences = $state<Preferences>({
    visible_in_screen_capture: false,
    signals_enabled: true,
    microphone_device_id: null,
    speaker_device_id: null
  });
  voroState = $state<string | null>(null);
  teams = $state<TeamEntry[]>([]);
  auth = $state<AuthStatus | null>(null);
  /** The mail review count of the Integrations section; a reset sets it to 0. */
  reviewCount = $state(0);
  /** The Playbook section's blocks keep what they loaded while the panel lives. */
  readonly policies = { followUp: new FollowUpPolicy(), editor: new PlaybookEditor(), drive: new DrivePolicy() };

  #noteTimer: ReturnType<typeof setTimeout> | null = null;

  get captureActive(): boolean {
    return this.voroState !== 'paused';
  }

  showNote(block: PanelBlock, text: string, failed: boolean): void {
    this.clearNoteTimer();
    this.note = { block, text, failed };
    if (!failed) {
      this.#noteTimer = setTimeout(() => {
        this.#noteTimer = null;
        this.note = null;
      }, NOTE_VISIBLE_MS);
    }
  }

  clearNote(block: PanelBlock): void {
    if (this.note?.block !== block) return;
    this.clearNoteTimer();
    this.note = null;
  }

  private clearNoteTimer(): void {
    if (this.#noteTimer) clearTimeout(this.#noteTimer);
    this.#noteTimer = null;
  }

  /** Runs one panel action at a time: answers false (and does nothing) while another one runs. */
  async runPanelAction(block: PanelBlock, label: string, action: () => Promise<unknown>, success?: string): Promise<boolean> {
    if (this.busy) return false;
    this.clearNote(block);
    this.busy = { block, label };
    try {
      await action();
      if (success) this.showNote(block, success, false);
      return true;
    } catch (error) {
      this.showNote(block, userErrorText(error, ACTION_FAILED), true);
      return true;
    } finally {
      this.busy = null;
    }
  }

  async start(): Promise<void> {
    await Promise.all([this.loadPermissions(), this.refreshAuth(), this.loadVoroState(), this.loadTeams(), this.loadPreferences()]);
  }

  async loadPermissions(): Promise<void> {
    try {
      this.permissions = readPermissionStatus(await invoke('get_permission_status'));
    } catch (error) {
      console.warn('permission status could not load', error);
    }
  }

  async refreshAuth(): Promise<void> {
    try {
      const answer = await invoke('refresh_auth_status');
      this.auth = isRecord(answer) ? { signed_in: answer.signed_in === true, team_id: textOrNull(answer.team_id) } : null;
    } catch {
      // Keeps what was shown.
    }
  }

  async loadVoroState(): Promise<void> {
    try {
      const state = await invoke('get_voro_state');
      if (typeof state === 'string') this.voroState = state;
    } catch {
      // Keeps what was shown.
    }
  }

  async loadTeams(): Promise<void> {
    try {
      this.teams = readTeams(await invoke('team_list_teams'));
    } catch {
      // Keeps what was shown.
    }
  }

  async loadPreferences(): Promise<void> {
    try {
      this.preferences = readPreferences(await invoke('get_app_preferences'), this.preferences);
    } catch {
      // Keeps what was shown.
    }
  }

  dispose(): void {
    this.clearNoteTimer();
  }
}
