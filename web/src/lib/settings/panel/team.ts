import { isRecord, textOrNull } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';

/** Team records of the Playbook and Advanced sections: teams, the CRM follow-up level, Drive linking, reset. */

// ---- teams -------------------------------------------------------------------------------------------------------

export interface TeamEntry {
  id: string;
  name: string;
  role: string;
  is_active: boolean;
}

export function readTeams(value: unknown): TeamEntry[] {
  const list = isRecord(value) && Array.isArray(value.teams) ? value.teams : [];
  return list.filter(isRecord).flatMap((entry) => {
    const id = textOrNull(entry.id);
    return id ? [{ id, name: textOrNull(entry.name) ?? '', role: textOrNull(entry.role) ?? '', is_active: entry.is_active === true }] : [];
  });
}

export const activeTeam = (teams: TeamEntry[]) => teams.find((team) => team.is_active) ?? null;

/** Team policies are changed by the active team's owners and admins only. */
export function mayManageTeam(teams: TeamEntry[]): boolean {
  const role = activeTeam(teams)?.role;
  return role === 'owner' || role === 'admin';
}

// ---- CRM follow-up -----------------------------------------------------------------------------------------------

export type AutopilotLevel = 'off' | 'suggest' | 'auto_file';

export const AUTOPILOT_LEVELS: { value: AutopilotLevel; label: string; blurb: string }[] = [
  { value: 'off', label: 'Off', blurb: 'Voro records who you talked to, but never touches the pipeline.' },
  {
    value: 'suggest',
    label: 'Suggest',
    blurb: 'Voro queues contact and opportunity stage changes in Review. Nothing moves until you apply it.'
  },
  {
    value: 'auto_file',
    label: 'Auto-file',
    blurb: 'Voro files deterministic early-stage contact and opportunity moves, with every change visible and undoable in Review.'
  }
];

export function readAutopilot(value: unknown): AutopilotLevel {
  const level = isRecord(value) ? value.autopilot : null;
  return AUTOPILOT_LEVELS.some((entry) => entry.value === level) ? (level as AutopilotLevel) : 'suggest';
}

export function autopilotSavedText(level: AutopilotLevel): string {
  return level === 'auto_file'
    ? 'Saved — Voro will file stage changes for you. Undo any of them in Review.'
    : 'Saved — applies from the next email and calendar sync.';
}

/** A service without the route yet answers 404; every other failure reads as unavailable. */
export function autopilotErrorText(error: unknown): string {
  const text = errorMessageOf(error).toLowerCase();
  return text.includes('404') || text.includes('route not found')
    ? 'CRM follow-up is waiting for the Voro service update.'
    : 'CRM follow-up is unavailable right now.';
}

// ---- Drive linking -----------------------------------------------------------------------------------------------

export type SubjectType = 'company' | 'contact' | 'deal';

export const SUBJECT_TYPES: { value: SubjectType; label: string }[] = [
  { value: 'company', label: 'Company' },
  { value: 'contact', label: 'Contact' },
  { value: 'deal', label: 'Deal' }
];

export interface FolderRule {
  folder_prefix: string;
  subject_type: SubjectType;
}

export interface DrivePolicyForm {
  playbookFolderPath: string;
  rules: FolderRule[];
}

export const emptyRule = (): FolderRule => ({ folder_prefix: '', subject_type: 'company' });

export function readDrivePolicy(value: unknown): DrivePolicyForm {
  const drive = isRecord(value) && isRecord(value.drive) ? value.drive : {};
  const rules = (Array.isArray(drive.folder_rules) ? drive.folder_rules : []).filter(isRecord).map((rule) => ({
    folder_prefix: textOrNull(rule.folder_prefix) ?? '',
    subject_type: SUBJECT_TYPES.some((type) => type.value === rule.subject_type) ? (rule.subject_type as SubjectType) : 'company'
  }));
  return { playbookFolderPath: textOrNull(drive.playbook_folder_path) ?? '', rules: rules.length > 0 ? rules : [emptyRule()] };
}

/** The arguments of `team_patch_drive_policy`: blank rules dropped, a blank path sent as null. */
export function drivePolicyArgs(form: DrivePolicyForm) {
  const folder_rules = form.rules
    .map((rule) => ({ folder_prefix: rule.folder_prefix.trim(), subject_type: rule.subject_type }))
    .filter((rule) => rule.folder_prefix !== '');
  const path = form.playbookFolderPath.trim();
  return { drive: { drive: { folder_rules, playbook_folder_path: path === '' ? null : path } } };
}

// ---- reset and rebuild -------------------------------------------------------------------------------------------

export const RESET_WORD = 'RESET';

export interface ResetResult {
  reset: boolean;
  gmail_resync: string;
  calendar_resync: string;
}

export function readResetResult(value: unknown): ResetResult {
  const fields = isRecord(value) ? value : {};
  return {
    reset: fields.reset === true,
    gmail_resync: textOrNull(fields.gmail_resync) ?? '',
    calendar_resync: textOrNull(fields.calendar_resync) ?? ''
  };
}

export function resetSummary(result: ResetResult): string {
  const { gmail_resync: mail, calendar_resync: calendar } = result;
  if (mail === 'queued' || calendar === 'queued') {
    return mail === 'failed' || calendar === 'failed'
      ? 'Available sources started rebuilding, but one source needs attention.'
      : 'Connected sources are rebuilding in the background.';
  }
  if (mail === 'not_connected' && calendar === 'not_connected') return 'No source is connected, so there is nothing to rebuild yet.';
  return 'Voro data was cleared, but connected-source rebuilding could not start.';
}

export function resetSourceLine(name: string, resync: string): { text: string; tone: 'working' | 'neutral' | 'error' } {
  if (resync === 'queued') return { text: `${name} rebuild started`, tone: 'working' };
  if (resync === 'not_connected') return { text: `${name} is not connected`, tone: 'neutral' };
  if (resync === 'failed') return { text: `${name} rebuild could not start`, tone: 'error' };
  return { text: '', tone: 'neutral' };
}
