import { derived } from 'svelte/store';
import { featureFlags, FeatureFlag } from '$lib/stores/featureFlags';
import { StorageKey } from '$lib/storage/keys';
import { readJson, removeKey } from '$lib/storage/localStore';
import { isRecord } from '$lib/bridge/events';

/** What both settings surfaces share: the sections, the menu, roles and integration providers. */

export type SettingsSection = 'general' | 'team' | 'capture' | 'integrations' | 'account' | 'advanced';

export interface SectionInfo {
  title: string;
  subtitle: string;
  showsHeader: boolean;
}

const ADVANCED: Omit<SectionInfo, 'showsHeader'> = {
  title: 'Advanced',
  subtitle: 'Sign out and recovery options for this computer.'
};

export const SETTINGS_SECTIONS: Record<SettingsSection, SectionInfo> = {
  general: { title: 'General', subtitle: 'Privacy, screen and audio, and the Voro hotkey.', showsHeader: false },
  team: {
    title: 'Playbook',
    subtitle: 'What Voro signals on your calls, and the company context behind it.',
    showsHeader: true
  },
  capture: { title: 'Capture', subtitle: 'Input, output, mic health, and access before a call.', showsHeader: false },
  integrations: { title: 'Integrations', subtitle: 'Connect Voro with your favorite tools.', showsHeader: true },
  account: { ...ADVANCED, showsHeader: true },
  advanced: { ...ADVANCED, showsHeader: false }
};

export function sectionInfo(section: string): SectionInfo | null {
  return Object.hasOwn(SETTINGS_SECTIONS, section) ? SETTINGS_SECTIONS[section as SettingsSection] : null;
}

const SECTION_ALIASES: Record<string, string> = {
  agents: 'integrations',
  permissions: 'capture',
  calls: 'capture',
  account: 'advanced'
};

export function normalizeSettingsSection(section: string): string {
  return Object.hasOwn(SECTION_ALIASES, section) ? SECTION_ALIASES[section] : section;
}

export interface MenuGroup {
  id: string;
  label: string;
  items: string[];
}

export const SETTINGS_MENU_GROUPS: MenuGroup[] = [
  { id: 'settings', label: 'Settings', items: ['general', 'capture', 'team', 'advanced'] }
];

export const SALES_ROLES = [
  { value: 'sdr', label: 'SDR' },
  { value: 'ae', label: 'AE' },
  { value: 'cs', label: 'CS' },
  { value: 'manager', label: 'Manager' }
] as const;

export function salesRoleLabel(role: string | null | undefined): string {
  return SALES_ROLES.find((entry) => entry.value === role)?.label ?? 'AE';
}

export function teamRoleLabel(role: string | null | undefined): string {
  return role === 'owner' ? 'Owner' : role === 'admin' ? 'Admin' : 'Rep';
}

export type ProviderId = 'gmail' | 'outlook' | 'google_calendar' | 'google_drive' | 'hubspot';

export interface IntegrationProvider {
  id: ProviderId;
  label: string;
  description: string;
}

export const INTEGRATION_PROVIDERS: IntegrationProvider[] = [
  {
    id: 'gmail',
    label: 'Gmail',
    description: 'Bring customer email into relationship memory and send follow-ups only after you approve them.'
  },
  {
    id: 'outlook',
    label: 'Outlook',
    description: 'Bring Microsoft 365 email into relationship memory and send follow-ups only after you approve them.'
  },
  {
    id: 'google_calendar',
    label: 'Google Calendar',
    description: 'Show confirmed meetings on Home and let Voro schedule or update events after approval.'
  },
  {
    id: 'google_drive',
    label: 'Google Drive',
    description: 'Find proposals, playbooks, and customer docs when Voro prepares context and drafts.'
  },
  {
    id: 'hubspot',
    label: 'HubSpot',
    description: 'Keep HubSpot as your CRM while Voro mirrors your pipeline and sends approved deal updates back.'
  }
];

export const BRAND_PICTURES: Record<ProviderId, string> = {
  gmail: '/integrations/gmail.png',
  outlook: '/integrations/outlook.svg',
  google_calendar: '/integrations/google-calendar.png',
  google_drive: '/integrations/google-drive.png',
  hubspot: '/integrations/hubspot.svg'
};

/** The providers to offer: Google Drive only while its flag is on. */
export const toolProviderVisibility = derived(featureFlags, ($flags) => ({
  status: $flags.status,
  error: $flags.error,
  providers: INTEGRATION_PROVIDERS.filter(
    (provider) => provider.id !== 'google_drive' || $flags.features.includes(FeatureFlag.drive)
  )
}));

const PROVIDER_ALIASES: Record<string, ProviderId> = {
  google_calendar: 'google_calendar',
  googlecalendar: 'google_calendar',
  google_drive: 'google_drive',
  googledrive: 'google_drive',
  gmail: 'gmail',
  google: 'gmail',
  outlook: 'outlook',
  microsoft_outlook: 'outlook',
  microsoftoutlook: 'outlook'
};

export function normalizeProviderId(provider: string): string {
  const lower = provider.toLowerCase();
  return Object.hasOwn(PROVIDER_ALIASES, lower) ? PROVIDER_ALIASES[lower] : lower;
}

export interface Connection {
  id: string;
  provider: string;
  status: string | null;
}

export function findConnection<C extends Connection>(connections: C[] | null | undefined, provider: string): C | null {
  const wanted = normalizeProviderId(provider);
  return (connections ?? []).find((connection) => normalizeProviderId(connection.provider) === wanted) ?? null;
}

/**
 * Whether a tool counts as connected, on every page: the service reports a fresh connection as "active",
 * "connected" or "enabled" in any case, and one without a status is active.
 */
export function isConnectionActive(connection: Connection | null | undefined): boolean {
  if (!connection) return false;
  return ['active', 'connected', 'enabled'].includes((connection.status ?? 'active').toLowerCase());
}

export type InviteStatus = 'accepted' | 'pending' | 'expired';

export function inviteStatus(expiresAt: string | null | undefined, acceptedAt: string | null | undefined, now: number = Date.now()): InviteStatus {
  if (acceptedAt) return 'accepted';
  const expiry = expiresAt ? Date.parse(expiresAt) : Number.NaN;
  if (Number.isNaN(expiry)) return 'pending';
  return expiry <= now ? 'expired' : 'pending';
}

export interface TeamCounts {
  teams: number;
}

export const canSwitchTeams = (counts: TeamCounts) => counts.teams > 1;
export const canLeaveTeam = (counts: TeamCounts, role: string | null | undefined) => role !== 'owner' && counts.teams > 1;

export interface RecentContact {
  id: string;
  name: string;
  company?: string | null;
}

export function recentCrmContacts(teamId: string | null | undefined): RecentContact[] {
  if (!teamId) return [];
  const stored = readJson(`${StorageKey.crmRecent}.${teamId}`);
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (entry): entry is RecentContact => isRecord(entry) && typeof entry.id === 'string' && typeof entry.name === 'string'
  );
}

export function clearLegacyRecentContacts(): void {
  removeKey(StorageKey.crmRecent);
}
