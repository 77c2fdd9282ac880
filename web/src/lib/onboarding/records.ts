import { isRecord, textOrNull } from '$lib/bridge/events';
import { isConnectionActive, normalizeProviderId } from '$lib/settings/vocabulary';

/** The native answers the onboarding window reads, and the rules it applies to them. */

export const LAST_STEP = 5;

export interface OnboardingStatus {
  step: number;
  completed: boolean;
}

export function clampStep(step: number): number {
  return Math.min(LAST_STEP, Math.max(1, Math.trunc(step)));
}

/** Reads an onboarding status; anything without a numeric step answers null. */
export function readOnboardingStatus(value: unknown): OnboardingStatus | null {
  if (!isRecord(value) || typeof value.step !== 'number' || !Number.isFinite(value.step)) return null;
  return { step: value.step, completed: value.completed === true };
}

/** The setup has three numbered screens after sign-in; step 4 has none of its own and counts as the last. */
export function progressNumber(step: number): number {
  if (step <= 1) return 0;
  return step === 2 ? 1 : step === 3 ? 2 : 3;
}

/** Only swiping moves back: 3 → 2, 4 and 5 → 3. */
export function previousStep(step: number): number | null {
  if (step === 3) return 2;
  return step === 4 || step === 5 ? 3 : null;
}

export function nextStep(step: number): number | null {
  if (step === 2) return 3;
  return step === 3 || step === 4 ? 5 : null;
}

export interface AuthAnswer {
  hasAccount: boolean;
}

export function readAuthAnswer(value: unknown): AuthAnswer | null {
  return isRecord(value) ? { hasAccount: value.has_account === true } : null;
}

// ---- connections -------------------------------------------------------------------------------------------------

export interface Connection {
  id: string;
  provider: string;
  status: string | null;
  account_label: string | null;
}

export function readConnections(value: unknown): Connection[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord).map((entry) => ({
    id: textOrNull(entry.id) ?? '',
    provider: textOrNull(entry.provider) ?? '',
    status: textOrNull(entry.status),
    account_label: textOrNull(entry.account_label)
  }));
}

export function providerConnected(connections: Connection[], provider: string): boolean {
  return connections.some((connection) => normalizeProviderId(connection.provider) === provider && isConnectionActive(connection));
}

export interface ConnectedTools {
  mail: boolean;
  calendar: boolean;
  crm: boolean;
}

export function connectedTools(connections: Connection[]): ConnectedTools {
  const has = (provider: string) => providerConnected(connections, provider);
  return {
    mail: has('gmail') || has('outlook'),
    calendar: has('google_calendar'),
    crm: has('hubspot') || has('attio')
  };
}

const PROVIDER_LABELS: Record<string, string> = {
  gmail: 'Gmail',
  outlook: 'Outlook',
  google_calendar: 'Google Calendar',
  hubspot: 'HubSpot',
  attio: 'Attio'
};

export function providerLabel(provider: string): string {
  return Object.hasOwn(PROVIDER_LABELS, provider) ? PROVIDER_LABELS[provider] : provider;
}

/** What the step says while the first dossier is read from the tools that are connected. */
export function readingText(tools: ConnectedTools): string {
  if (tools.mail && tools.calendar) return 'Reading your calendar and inbox…';
  return tools.mail ? 'Reading your recent conversations…' : 'Reading your calendar…';
}

export const dossierKey = (tools: ConnectedTools) => `${tools.mail}:${tools.calendar}`;

/** A dossier worth showing names a person, or a meeting with an id or a title. */
export function dossierHasContent(dossier: unknown): boolean {
  if (!isRecord(dossier)) return false;
  if (Array.isArray(dossier.people) && dossier.people.length > 0) return true;
  const meeting = isRecord(dossier.meeting) ? dossier.meeting : {};
  return [meeting.id, meeting.title].some((field) => typeof field === 'string' && field.trim() !== '');
}

/** Minutes east of Greenwich, as the dossier request wants them. */
export const localOffsetMinutes = (at: Date = new Date()) => -at.getTimezoneOffset();

// ---- team role ---------------------------------------------------------------------------------------------------

export type PermissionRole = 'owner' | 'admin' | 'rep';

export interface TeamMember {
  role: string | null;
  user_id: string | null;
  name: string | null;
  email: string | null;
  sales_role: string | null;
  is_self: boolean;
}

export interface TeamRole {
  role: PermissionRole | null;
  teamName: string;
  /** The active team's own name, when it has one. */
  namedTeam: string | null;
  members: TeamMember[];
}

export const DEFAULT_TEAM_NAME = 'your team';

function readMembers(value: unknown): TeamMember[] {
  const list = isRecord(value) && Array.isArray(value.members) ? value.members : [];
  return list.filter(isRecord).map((member) => ({
    role: textOrNull(member.role),
    user_id: textOrNull(member.user_id),
    name: textOrNull(member.name),
    email: textOrNull(member.email),
    sales_role: textOrNull(member.sales_role),
    is_self: member.is_self === true
  }));
}

const asPermissionRole = (value: unknown): PermissionRole | null =>
  value === 'owner' || value === 'admin' || value === 'rep' ? value : null;

/** The active team (else the first) decides the role; the session's own claim stands in when the team has none. */
export function readTeamRole(teamsAnswer: unknown, membersAnswer: unknown, sessionRole: string | null): TeamRole {
  const teams = (isRecord(teamsAnswer) && Array.isArray(teamsAnswer.teams) ? teamsAnswer.teams : []).filter(isRecord);
  const team = teams.find((candidate) => candidate.is_active === true) ?? teams[0];
  const ownRole = team && typeof team.role === 'string' ? team.role : null;
  const name = (team && textOrNull(team.name)?.trim()) || null;
  return {
    role: asPermissionRole(ownRole ?? sessionRole),
    teamName: name ?? DEFAULT_TEAM_NAME,
    namedTeam: name,
    members: readMembers(membersAnswer)
  };
}

export const isManagerRole = (role: PermissionRole | null) => role === 'owner' || role === 'admin';

export function roleLabel(role: PermissionRole | null): string {
  return role === 'owner' ? 'Owner' : role === 'admin' ? 'Admin' : 'Sales rep';
}

const MEMBER_SALES_ROLES: Record<string, string> = {
  sdr: 'Sales development',
  cs: 'Customer success',
  manager: 'Sales manager'
};

export function memberSalesRoleLabel(salesRole: string | null): string {
  return (salesRole && Object.hasOwn(MEMBER_SALES_ROLES, salesRole) && MEMBER_SALES_ROLES[salesRole]) || 'Account executive';
}

export function teamOwnerName(members: TeamMember[]): string {
  return members.find((member) => member.role === 'owner')?.name?.trim() || 'Team owner';
}

// ---- permissions -------------------------------------------------------------------------------------------------

export interface PermissionStatus {
  screen_recording: boolean;
  accessibility: boolean;
  input_monitoring: boolean;
  microphone: boolean;
  system_audio: boolean;
  calendar: boolean;
}

export const NO_PERMISSIONS: PermissionStatus = {
  screen_recording: false,
  accessibility: false,
  input_monitoring: false,
  microphone: false,
  system_audio: false,
  calendar: false
};

export function readPermissionStatus(value: unknown): PermissionStatus {
  const fields = isRecord(value) ? value : {};
  const read = (key: keyof PermissionStatus) => fields[key] === true;
  return {
    screen_recording: read('screen_recording'),
    accessibility: read('accessibility'),
    input_monitoring: read('input_monitoring'),
    microphone: read('microphone'),
    system_audio: read('system_audio'),
    calendar: read('calendar')
  };
}

/** Setup is finished (rather than skipped) only with the three permissions the assistant cannot work without. */
export const essentialsGranted = (status: PermissionStatus) => status.microphone && status.system_audio && status.accessibility;

// ---- hand-off ----------------------------------------------------------------------------------------------------

/** The id of the pending hand-off to the notch, or null when there is none. */
export function readHandoffId(value: unknown): string | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id.trim() === '') return null;
  return value.id;
}

/** The left panel's line for each screen. */
export function stepLabel(step: number, manager: boolean, teamName: string): string {
  if (step <= 1) return 'Close more deals';
  if (step === 2) return 'Connect your work';
  if (step === 3) return manager ? 'Name your company' : `Join ${teamName}`;
  return 'Ready for your day';
}
