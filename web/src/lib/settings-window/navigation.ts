import { isRecord } from '$lib/bridge/events';
import { normalizeSettingsSection } from '$lib/settings/vocabulary';

/** The settings window's views, and where each navigation name leads. */

export type CrmView = 'tasks' | 'meetings' | 'notes';

export const VIEW_LABELS: Record<string, { label: string; icon: string }> = {
  home: { label: 'Home', icon: '⌂' },
  brief: { label: 'Morning brief', icon: '☀' },
  calls: { label: 'Calls', icon: '☎' },
  call: { label: 'Call', icon: '☎' },
  general: { label: 'General', icon: '⌘' },
  team: { label: 'Playbook', icon: '◎' },
  contacts: { label: 'CRM', icon: '◫' },
  capture: { label: 'Capture', icon: '⊙' },
  account: { label: 'Account', icon: '◐' },
  advanced: { label: 'Advanced', icon: '⚙' }
};

/** Views drawn wide, without the header and the right rail. */
export const CRM_STYLE_VIEWS: ReadonlySet<string> = new Set(['home', 'brief', 'calls', 'call', 'contacts']);

export const RESOURCES: { id: CrmView; label: string; icon: string }[] = [
  { id: 'tasks', label: 'Tasks', icon: '☑' },
  { id: 'meetings', label: 'Meetings', icon: '▦' },
  { id: 'notes', label: 'Notes', icon: '✎' }
];

const MODAL_SECTIONS: ReadonlySet<string> = new Set(['integrations', 'general', 'team', 'capture', 'account', 'advanced']);

export type NavigationStep =
  | { kind: 'modal'; section: string }
  | { kind: 'view'; view: string; clearCall?: boolean; crmView?: CrmView }
  | { kind: 'records'; subTab: string }
  | { kind: 'workspace' };

/**
 * Where a navigation name leads. "contacts", "accounts" and "pipeline" each open the notch's records list of the
 * same name; any name this window has no place for becomes an empty view of its own.
 */
export function routeNavigation(name: string): NavigationStep {
  switch (name) {
    case 'agents':
      return { kind: 'modal', section: 'integrations' };
    case 'brief':
      return { kind: 'view', view: 'home' };
    case 'inbox':
      return { kind: 'workspace' };
    case 'calls':
      return { kind: 'view', view: 'calls', clearCall: true };
    case 'call':
      return { kind: 'view', view: 'call' };
    case 'contacts':
    case 'accounts':
    case 'pipeline':
      return { kind: 'records', subTab: name };
    case 'tasks':
    case 'meetings':
    case 'notes':
      return { kind: 'view', view: 'contacts', crmView: name };
  }
  const normalized = name === 'permissions' ? 'capture' : name;
  if (MODAL_SECTIONS.has(normalized)) return { kind: 'modal', section: normalizeSettingsSection(normalized) };
  return { kind: 'view', view: name };
}

/** The section a navigation event names: a bare string, or {section}. */
export function navigationName(payload: unknown): string | null {
  if (typeof payload === 'string') return payload;
  if (isRecord(payload) && typeof payload.section === 'string') return payload.section;
  return null;
}

const REQUIRED_PERMISSIONS = ['microphone', 'system_audio', 'screen_recording', 'accessibility'] as const;

/** How many of the four permissions capture needs are granted; the others on the record do not count. */
export function grantedPermissionCount(permissions: unknown): number {
  if (!isRecord(permissions)) return 0;
  return REQUIRED_PERMISSIONS.filter((name) => permissions[name] === true || permissions[name] === 'granted').length;
}
