import { invoke } from '$lib/bridge/native';
import { userErrorText } from '$lib/errors/errorText';
import type { PermissionRequestKey } from './capture';
import type { PanelState } from './panelState.svelte';

const REQUEST_FAILED = 'Voro could not request that access.';

const SETTINGS_PANE: Record<PermissionRequestKey, string> = {
  microphone: 'open_microphone_settings',
  system_audio: 'open_system_audio_settings',
  screen_recording: 'open_screen_recording_settings',
  accessibility: 'open_accessibility_settings',
  calendar: 'open_calendar_settings'
};

/** The access rows' request routines: one at a time, each falling back to the system's settings pane. */
export class AccessRequests {
  pending = $state<PermissionRequestKey | null>(null);
  /** Lives as long as the panel: a second "Grant" for accessibility opens the settings pane instead. */
  accessibilityRequested = $state(false);
  #timers = new Set<ReturnType<typeof setTimeout>>();

  constructor(private readonly panel: PanelState) {}

  private granted(key: PermissionRequestKey): boolean {
    return this.panel.permissions?.[key] === true;
  }

  private reloadLater(ms: number): void {
    const timer = setTimeout(() => {
      this.#timers.delete(timer);
      void this.panel.loadPermissions();
    }, ms);
    this.#timers.add(timer);
  }

  private openPane(key: PermissionRequestKey): Promise<unknown> {
    return invoke(SETTINGS_PANE[key]);
  }

  async request(key: PermissionRequestKey): Promise<void> {
    if (this.pending) return;
    this.pending = key;
    this.panel.clearNote('permissions');
    try {
      await this.run(key);
    } catch (error) {
      this.panel.showNote('permissions', userErrorText(error, REQUEST_FAILED), true);
      if (key !== 'accessibility' && key !== 'calendar') await this.openPane(key).catch(() => {});
    } finally {
      this.pending = null;
    }
  }

  private async run(key: PermissionRequestKey): Promise<void> {
    if (key === 'calendar') {
      await this.openPane(key);
      this.reloadLater(800);
      return;
    }
    if (this.granted(key) || (key === 'accessibility' && this.accessibilityRequested)) {
      await this.openPane(key);
      return;
    }
    if (key === 'microphone') {
      const answered = await invoke('request_microphone_access');
      await this.panel.loadPermissions();
      if (answered !== true && !this.granted(key)) await this.openPane(key);
      this.reloadLater(800);
      return;
    }
    if (key === 'system_audio') {
      let answered = (await invoke('request_screen_recording_access')) === true;
      if (!answered) answered = (await invoke('request_system_audio_access')) === true;
      await this.panel.loadPermissions();
      if (!answered && !this.granted(key)) await this.openPane(key);
      this.reloadLater(1_000);
      return;
    }
    if (key === 'accessibility') this.accessibilityRequested = true;
    const answered = await invoke(key === 'accessibility' ? 'request_accessibility_access' : 'request_screen_recording_access');
    await this.panel.loadPermissions();
    if (key === 'screen_recording' && answered !== true && !this.granted(key)) await this.openPane(key);
    this.reloadLater(1_000);
  }

  dispose(): void {
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers.clear();
  }
}
