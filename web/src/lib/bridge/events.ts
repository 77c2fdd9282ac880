/**
 * Names of the events the pages hear and send, and readers for the payloads the shared modules use.
 * Payloads come from another process or another window: readers never trust their shape and answer null
 * (or a record of defaults) for anything they cannot read.
 */

export const AuthEvents = {
  signedIn: 'auth:signed-in',
  signedOut: 'auth:signed-out',
  featuresUpdated: 'auth:features-updated',
  accountBoundary: 'auth:account-boundary'
} as const;

export const TeamInviteAcceptEvent = 'team:invite-accept';
export const UpdateAvailableEvent = 'update-available';
export const UpdateStatusEvent = 'update-status';
export const AudioDevicesChangedEvent = 'voro://audio-devices-changed';
/** The stored onboarding status changed: {step, completed}. */
export const OnboardingStepEvent = 'voro://onboarding-step';

/** Events that only pages send to each other (through the shell, so every window hears them). */
export const PageEvents = {
  callNotesDraftSync: 'voro://call-notes-draft-sync',
  speakerIdentityUpdated: 'voro://speaker-identity-updated',
  meetingPauseRequested: 'voro://meeting-pause-requested',
  meetingResumeRequested: 'voro://meeting-resume-requested',
  meetingCaptureState: 'voro://meeting-capture-state',
  /** A meeting window that loads mid-call asks the notch for the capture state it missed. */
  meetingCaptureStateRequested: 'voro://meeting-capture-state-requested',
  onboardingHandoffReady: 'voro://onboarding-handoff-ready',
  calendarJoinSelected: 'voro://calendar-join-selected',
  signalsPreference: 'voro://signals-preference',
  callEnded: 'voro://call-ended',
  agentRuns: 'voro://agent-runs'
} as const;

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

export type AudioDeviceKind = 'microphone' | 'speaker';

/** The native side announces a changed device choice as {"kind": "microphone" | "speaker"}. */
export function readAudioDevicesChanged(payload: unknown): AudioDeviceKind | null {
  if (!isRecord(payload)) return null;
  return payload.kind === 'microphone' || payload.kind === 'speaker' ? payload.kind : null;
}

export interface UpdateStatus {
  pendingVersion: string | null;
  currentVersion: string;
  lastCheckedAt: string | null;
  lastError: string | null;
  checking: boolean;
  /** False in a build without an update key, which never checks for updates. */
  enabled: boolean;
}

/** Reads an update status record; a payload that is not an object answers null. */
export function readUpdateStatus(payload: unknown): UpdateStatus | null {
  if (!isRecord(payload)) return null;
  return {
    pendingVersion: textOrNull(payload.pendingVersion),
    currentVersion: textOrNull(payload.currentVersion) ?? '',
    lastCheckedAt: textOrNull(payload.lastCheckedAt),
    lastError: textOrNull(payload.lastError),
    checking: payload.checking === true,
    enabled: payload.enabled !== false
  };
}

/** An invitation addressed to the signed-in user, as `team_pending_invites` lists it. */
export interface PendingInvite {
  id: string;
  team_name: string;
  invited_by_name: string;
  sales_role: string | null;
}

export function readPendingInvite(value: unknown): PendingInvite | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id === '') return null;
  return {
    id: value.id,
    team_name: textOrNull(value.team_name) ?? '',
    invited_by_name: textOrNull(value.invited_by_name) ?? '',
    sales_role: textOrNull(value.sales_role)
  };
}

/** The team the user worked in before joining, when the service reports one. */
export interface PreviousTeam {
  id: string;
  name: string;
  has_data: boolean;
}

export interface InviteAcceptOutcome {
  ok: boolean;
  state: string;
  title: string;
  detail: string;
  previousTeam: PreviousTeam | null;
}

function readPreviousTeam(invite: unknown): PreviousTeam | null {
  if (!isRecord(invite) || !isRecord(invite.previous_team)) return null;
  const team = invite.previous_team;
  return {
    id: textOrNull(team.id) ?? '',
    name: textOrNull(team.name) ?? '',
    has_data: team.has_data === true
  };
}

/** Reads the outcome of accepting an invite (event payload or command result); null when it is not one. */
export function readInviteOutcome(value: unknown): InviteAcceptOutcome | null {
  if (!isRecord(value) || typeof value.state !== 'string') return null;
  return {
    ok: value.ok === true,
    state: value.state,
    title: textOrNull(value.title) ?? '',
    detail: textOrNull(value.detail) ?? '',
    previousTeam: readPreviousTeam(value.invite)
  };
}
