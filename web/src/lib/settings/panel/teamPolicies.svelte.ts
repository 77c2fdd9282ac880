import { invoke } from '$lib/bridge/native';
import { userErrorText } from '$lib/errors/errorText';
import {
  autopilotErrorText,
  autopilotSavedText,
  drivePolicyArgs,
  emptyRule,
  readAutopilot,
  readDrivePolicy,
  type AutopilotLevel,
  type DrivePolicyForm
} from './team';

/** The CRM follow-up level: how far Voro may move pipeline records on its own. */
export class FollowUpPolicy {
  level = $state<AutopilotLevel | null>(null);
  loading = $state(false);
  saving = $state(false);
  error = $state<string | null>(null);
  success = $state<string | null>(null);

  async load(): Promise<void> {
    if (this.level !== null && !this.error) return;
    this.loading = true;
    try {
      this.level = readAutopilot(await invoke('team_get_autopilot'));
      this.error = null;
    } catch (error) {
      this.error = autopilotErrorText(error);
    } finally {
      this.loading = false;
    }
  }

  async choose(level: AutopilotLevel, editable: boolean, onsaved?: () => void): Promise<void> {
    if (!editable || this.saving || level === this.level) return;
    const previous = this.level;
    this.level = level;
    this.saving = true;
    this.error = null;
    this.success = null;
    try {
      await invoke('team_patch_autopilot', { autopilot: { autopilot: level } });
      this.success = autopilotSavedText(level);
      onsaved?.();
    } catch (error) {
      this.level = previous;
      this.error = autopilotErrorText(error);
    } finally {
      this.saving = false;
    }
  }
}

const DRIVE_FAILED = 'Voro could not load the Drive settings.';
const DRIVE_SAVE_FAILED = 'Voro could not save the Drive settings.';

/** The team's Drive linking policy: the playbook folder and the folder rules. */
export class DrivePolicy {
  form = $state<DrivePolicyForm>({ playbookFolderPath: '', rules: [emptyRule()] });
  loaded = $state(false);
  loading = $state(false);
  saving = $state(false);
  error = $state<string | null>(null);
  success = $state<string | null>(null);

  async load(): Promise<void> {
    if (this.loaded && !this.error) return;
    this.loading = true;
    try {
      this.form = readDrivePolicy(await invoke('team_get_drive_policy'));
      this.loaded = true;
      this.error = null;
    } catch (error) {
      this.error = userErrorText(error, DRIVE_FAILED);
    } finally {
      this.loading = false;
    }
  }

  addRule(): void {
    this.form.rules.push(emptyRule());
  }

  removeRule(index: number): void {
    this.form.rules.splice(index, 1);
  }

  async save(onsaved?: () => void): Promise<void> {
    if (this.saving) return;
    this.saving = true;
    this.error = null;
    this.success = null;
    try {
      await invoke('team_patch_drive_policy', drivePolicyArgs(this.form));
      this.success = 'Saved — Drive linking rules apply on the next sync.';
      onsaved?.();
    } catch (error) {
      this.error = userErrorText(error, DRIVE_SAVE_FAILED);
    } finally {
      this.saving = false;
    }
  }
}
