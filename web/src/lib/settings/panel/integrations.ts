import { isRecord, textOrNull } from '$lib/bridge/events';
import { relativeTime } from '$lib/review/dates';

/** The Integrations section's records and texts: mail and Drive learning, the CRM mirror, the review link. */

export const SYNC_COOLDOWN_MS = 60_000;
export const BACKFILL_POLL_MS = 30_000;
export const MIRROR_POLL_MS = 15_000;

export const MAIL_PROVIDERS = ['gmail', 'outlook'] as const;

const numberOr = (value: unknown, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

export interface MailSyncStatus {
  connected: boolean;
  phase: string | null;
  last_sync_at: string | null;
  threads_processed: number;
  threads_total_estimate: number;
  facts_written: number;
  last_error: string | null;
}

export function readMailSyncStatus(value: unknown): MailSyncStatus {
  const fields = isRecord(value) ? value : {};
  return {
    connected: fields.connected === true,
    phase: textOrNull(fields.phase),
    last_sync_at: textOrNull(fields.last_sync_at),
    threads_processed: numberOr(fields.threads_processed),
    threads_total_estimate: numberOr(fields.threads_total_estimate),
    facts_written: numberOr(fields.facts_written),
    last_error: textOrNull(fields.last_error)
  };
}

export interface DriveSyncStatus {
  connected: boolean;
  phase: string | null;
  files_processed: number;
  files_total_estimate: number;
  last_sync_at: string | null;
  last_error: string | null;
}

export function readDriveSyncStatus(value: unknown): DriveSyncStatus {
  const fields = isRecord(value) ? value : {};
  return {
    connected: fields.connected === true,
    phase: textOrNull(fields.phase),
    files_processed: numberOr(fields.files_processed),
    files_total_estimate: numberOr(fields.files_total_estimate),
    last_sync_at: textOrNull(fields.last_sync_at),
    last_error: textOrNull(fields.last_error)
  };
}

export interface MirrorStatus {
  runStatus: string | null;
  last_successful_sync_at: string | null;
  last_error_code: string | null;
  record_counts: Record<string, number>;
}

export function readMirrorStatus(value: unknown): MirrorStatus {
  const fields = isRecord(value) ? value : {};
  const counts = isRecord(fields.record_counts) ? fields.record_counts : {};
  return {
    runStatus: isRecord(fields.latest_run) ? textOrNull(fields.latest_run.status) : null,
    last_successful_sync_at: textOrNull(fields.last_successful_sync_at),
    last_error_code: textOrNull(fields.last_error_code),
    record_counts: Object.fromEntries(Object.entries(counts).filter(([, count]) => typeof count === 'number')) as Record<string, number>
  };
}

/** Share of the estimate already processed, 0..100; 0 while there is no estimate. */
export function coveragePercent(processed: number, estimate: number): number {
  return estimate > 0 ? Math.min(100, Math.round((processed / estimate) * 100)) : 0;
}

export type Tone = 'working' | 'neutral' | 'error';

export interface StatusText {
  headline: string;
  detail: string;
  tone: Tone;
}

export function mailStatusText(status: MailSyncStatus | null, label: string, now: number = Date.now()): StatusText {
  if (!status) return { headline: `Checking ${label}`, detail: 'Voro is checking the state of your relationship history.', tone: 'working' };
  if (!status.connected) {
    return {
      headline: `${label} is not connected`,
      detail: `Connect ${label} to build relationship context from relevant conversations.`,
      tone: 'neutral'
    };
  }
  const lastError = status.last_error?.trim() ?? '';
  if (status.phase === 'error' || lastError !== '') {
    return {
      headline: `${label} needs attention`,
      detail: lastError || 'Voro could not finish the last sync. Try again.',
      tone: 'error'
    };
  }
  const processed = status.threads_processed;
  const estimate = status.threads_total_estimate;
  if (status.phase === 'backfilling') {
    return {
      headline: 'Learning your relationship history',
      detail:
        estimate > 0
          ? `${Math.min(processed, estimate)} of about ${estimate} conversations checked.`
          : `${processed} conversations checked so far.`,
      tone: 'working'
    };
  }
  if (status.phase === 'forward') {
    return {
      headline: 'Checking new conversations',
      detail: `Voro is updating relationship context from recent ${label} activity.`,
      tone: 'working'
    };
  }
  if (status.last_sync_at) {
    return {
      headline: 'Relationship history is up to date',
      detail: `${processed} conversations checked · synced ${relativeTime(status.last_sync_at, now)}.`,
      tone: 'neutral'
    };
  }
  return { headline: `Ready to learn from ${label}`, detail: 'Start a sync to build relationship context.', tone: 'neutral' };
}

export const mirrorRunning = (status: MirrorStatus | null) => status?.runStatus === 'queued' || status?.runStatus === 'running';

export function mirrorStatusText(status: MirrorStatus, error: string | null, now: number = Date.now()): StatusText {
  const running = mirrorRunning(status);
  const headline = running
    ? 'Refreshing the encrypted CRM mirror…'
    : status.last_successful_sync_at
      ? 'HubSpot mirror is current'
      : 'HubSpot is connected';
  const total = Object.values(status.record_counts).reduce((sum, count) => sum + count, 0);
  const synced = status.last_successful_sync_at ? `· synced ${relativeTime(status.last_successful_sync_at, now)}` : '';
  return {
    headline,
    detail: `${total} records mirrored ${synced}. Updates return to HubSpot only after Review approval.`,
    tone: running ? 'working' : status.last_error_code || error ? 'error' : 'neutral'
  };
}

/** Proposed reviews that mail sync raised for new contacts. */
export function mailReviewCount(list: unknown): number {
  return (Array.isArray(list) ? list : []).filter(
    (entry) => isRecord(entry) && entry.source === 'email_sync' && entry.kind === 'create_contact'
  ).length;
}

export const reviewLinkText = (count: number) => `Review ${count} relationship${count === 1 ? '' : 's'} worth saving →`;
