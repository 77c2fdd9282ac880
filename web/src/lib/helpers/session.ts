import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { StorageKey } from '$lib/storage/keys';
import { readText, writeText } from '$lib/storage/localStore';

/** Session, team-roster, product-event and pre-call helpers shared by the pages. */

export function isManagerCapable(salesRole: string | null | undefined, permissionRole: string | null | undefined): boolean {
  return salesRole === 'manager' || permissionRole === 'owner' || permissionRole === 'admin';
}

export interface SessionAuthorization {
  hasSession: boolean;
  salesRole: string | null;
  permissionRole: string | null;
}

export async function sessionAuthorization(): Promise<SessionAuthorization> {
  try {
    const result = await invoke('get_session_authorization');
    const fields = isRecord(result) ? result : {};
    return {
      hasSession: fields.has_session === true,
      salesRole: textOrNull(fields.sales_role),
      permissionRole: textOrNull(fields.permission_role)
    };
  } catch {
    return { hasSession: false, salesRole: null, permissionRole: null };
  }
}

export interface TeamRoster {
  teamMembers: unknown[];
  contactHandoffs: unknown[];
}

const listField = (result: unknown, key: string): unknown[] => {
  const value = isRecord(result) ? result[key] : undefined;
  return Array.isArray(value) ? value : [];
};

export async function teamRoster(): Promise<TeamRoster> {
  try {
    const [members, handoffs] = await Promise.all([invoke('team_list_members'), invoke('handoff_list_team')]);
    return { teamMembers: listField(members, 'members'), contactHandoffs: listField(handoffs, 'handoffs') };
  } catch {
    return { teamMembers: [], contactHandoffs: [] };
  }
}

/** Sends one product metric without waiting; metrics never fail a flow. */
export function productEvent(name: string, surface: string, state: string | null = null, detection: string | null = null): void {
  invoke('product_event', { args: { name, surface, state, detection } }).catch(() => {});
}

export function recordFirstSession(now: () => number = Date.now): void {
  if (readText(StorageKey.firstSessionMs) === null) writeText(StorageKey.firstSessionMs, String(now()));
}

const DAY_MS = 86_400_000;

/** Reports, once per Mac, that the user came back two days or more after the first session. */
export function reportSecondDayReturn(surface = 'home', now: () => number = Date.now): void {
  if (readText(StorageKey.day2ReturnEmitted) !== null) return;
  const stored = readText(StorageKey.firstSessionMs);
  if (stored === null) {
    writeText(StorageKey.firstSessionMs, String(now()));
    return;
  }
  const first = Number(stored);
  if (stored.trim() === '' || !Number.isFinite(first)) return;
  if (now() - first < 2 * DAY_MS) return;
  writeText(StorageKey.day2ReturnEmitted, '1');
  productEvent('retention_day2_return', surface, 'day2');
}

export interface DossierPerson {
  name?: string | null;
  [field: string]: unknown;
}

export interface Attendee {
  name?: string | null;
  email?: string | null;
}

export function precallDossier(eventId: string | null, attendeeEmails: string[] | null, tzOffsetMinutes: number): Promise<unknown> {
  return invoke('precall_dossier', { eventId: eventId ?? null, attendeeEmails: attendeeEmails ?? [], tzOffsetMinutes });
}

export function firstDossierPerson(dossier: unknown): DossierPerson | null {
  const people = isRecord(dossier) ? dossier.people : undefined;
  return Array.isArray(people) && isRecord(people[0]) ? (people[0] as DossierPerson) : null;
}

export function dossierIsForMeeting(dossier: unknown, eventId: string | null | undefined): boolean {
  const meeting = isRecord(dossier) && isRecord(dossier.meeting) ? dossier.meeting : {};
  const meetingId = typeof meeting.id === 'string' ? meeting.id.trim() : '';
  const event = eventId?.trim() ?? '';
  return meetingId !== '' && event !== '' && meetingId === event;
}

export function attendeeEmailFor(person: DossierPerson | null, attendees: Attendee[]): string | null {
  const name = (person?.name ?? '').trim().toLowerCase();
  const match = attendees.find((attendee) => (attendee.name ?? '').trim().toLowerCase() === name && name !== '');
  return match?.email ?? attendees[0]?.email ?? null;
}
