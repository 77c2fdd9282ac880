import { invoke } from '$lib/bridge/native';
import { featureFlags } from '$lib/stores/featureFlags';
import { crmRequest } from '$lib/workspace/crm';
import { errorMessageOf, isRateLimited, userErrorText } from '$lib/errors/errorText';
import { readConnections, type Connection } from '$lib/onboarding/records';
import { findConnection, isConnectionActive } from '../vocabulary';
import {
  BACKFILL_POLL_MS,
  MIRROR_POLL_MS,
  SYNC_COOLDOWN_MS,
  mailReviewCount,
  mirrorRunning,
  readDriveSyncStatus,
  readMailSyncStatus,
  readMirrorStatus,
  type DriveSyncStatus,
  type MailSyncStatus,
  type MirrorStatus
} from './integrations';
import type { PanelState } from './panelState.svelte';

const CONNECTIONS_FAILED = 'Voro could not load your connections.';
const STATUS_FAILED = 'Voro could not load the sync status.';
const SYNC_FAILED = 'Voro could not start the sync.';

const MIRROR_STATUS = '/v1/crm/hubspot/status';
const MIRROR_SYNC = '/v1/crm/hubspot/sync';
const REVIEW_PROPOSALS = '/v1/review/updates?status=proposed&limit=100';

/** One sync status with its loader state and the cooldown after a sync was started. */
class SyncSlot<T> {
  status = $state<T | null>(null);
  loading = $state(false);
  error = $state<string | null>(null);
  syncing = $state(false);
  cooling = $state(false);
  pollTimer: ReturnType<typeof setTimeout> | null = null;
  coolTimer: ReturnType<typeof setTimeout> | null = null;

  clearTimers(): void {
    if (this.pollTimer) clearTimeout(this.pollTimer);
    if (this.coolTimer) clearTimeout(this.coolTimer);
    this.pollTimer = null;
    this.coolTimer = null;
  }

  reset(): void {
    this.clearTimers();
    this.status = null;
    this.loading = false;
    this.error = null;
    this.syncing = false;
    this.cooling = false;
  }

  coolDown(): void {
    if (this.coolTimer) clearTimeout(this.coolTimer);
    this.cooling = true;
    this.coolTimer = setTimeout(() => {
      this.coolTimer = null;
      this.cooling = false;
    }, SYNC_COOLDOWN_MS);
  }
}

/**
 * The Integrations section's state: connections, mail and Drive learning, the CRM mirror. Everything is dropped
 * when the flag store starts a new generation (sign-in, sign-out, team switch), and so is any answer that
 * arrives for an older one.
 */
export class IntegrationsModel {
  connections = $state<Connection[]>([]);
  loadingConnections = $state(false);
  connectionsError = $state<string | null>(null);
  actionProvider = $state<string | null>(null);
  mail = new SyncSlot<MailSyncStatus>();
  drive = new SyncSlot<DriveSyncStatus>();
  mirror = new SyncSlot<MirrorStatus>();

  #generation = -1;
  #loadedGeneration = -1;
  #stopFlags: () => void;
  #disposed = false;

  constructor(private readonly panel: PanelState) {
    this.#stopFlags = featureFlags.subscribe((flags) => {
      if (flags.generation !== this.#generation) {
        this.#generation = flags.generation;
        this.reset();
      }
      if (flags.status === 'ready' && this.#loadedGeneration !== this.#generation) {
        this.#loadedGeneration = this.#generation;
        void this.loadConnections();
      }
    });
  }

  private reset(): void {
    this.connections = [];
    this.loadingConnections = false;
    this.connectionsError = null;
    this.actionProvider = null;
    this.mail.reset();
    this.drive.reset();
    this.mirror.reset();
    this.panel.reviewCount = 0;
  }

  /** Runs a request for the current generation; the answer is handed on only if the generation still holds. */
  private async current<T>(request: () => Promise<T>): Promise<{ value: T } | { error: unknown } | null> {
    const started = this.#generation;
    try {
      const value = await request();
      return this.#disposed || started !== this.#generation ? null : { value };
    } catch (error) {
      return this.#disposed || started !== this.#generation ? null : { error };
    }
  }

  active(provider: string): boolean {
    return isConnectionActive(findConnection(this.connections, provider));
  }

  get mailActive(): boolean {
    return this.active('gmail') || this.active('outlook');
  }

  get activeMailLabel(): string {
    return this.active('outlook') ? 'Outlook' : 'Gmail';
  }

  async loadConnections(): Promise<void> {
    this.loadingConnections = true;
    const answer = await this.current(() => invoke('voro_composio_connections'));
    if (!answer) return;
    this.loadingConnections = false;
    if ('error' in answer) {
      this.connections = [];
      this.connectionsError = userErrorText(answer.error, CONNECTIONS_FAILED);
      return;
    }
    this.connectionsError = null;
    this.connections = readConnections(answer.value);
    this.loadStatuses();
  }

  private loadStatuses(): void {
    void this.loadMail();
    void this.loadReviewCount();
    void this.loadDrive();
    void this.loadMirror();
  }

  private schedule(slot: SyncSlot<unknown>, when: boolean, ms: number, reload: () => Promise<void>): void {
    if (slot.pollTimer) clearTimeout(slot.pollTimer);
    slot.pollTimer = null;
    if (!when || this.#disposed) return;
    slot.pollTimer = setTimeout(() => {
      slot.pollTimer = null;
      void reload();
    }, ms);
  }

  private async loadSlot<T>(
    slot: SyncSlot<T>,
    isActive: boolean,
    request: () => Promise<unknown>,
    read: (value: unknown) => T,
    poll: (status: T) => number | null,
    reload: () => Promise<void>
  ): Promise<void> {
    if (!isActive) {
      slot.status = null;
      slot.error = null;
      this.schedule(slot as SyncSlot<unknown>, false, 0, reload);
      return;
    }
    slot.loading = true;
    const answer = await this.current(request);
    if (!answer) return;
    slot.loading = false;
    if ('error' in answer) {
      slot.error = userErrorText(answer.error, STATUS_FAILED);
      return;
    }
    slot.error = null;
    slot.status = read(answer.value);
    const every = poll(slot.status);
    this.schedule(slot as SyncSlot<unknown>, every !== null, every ?? 0, reload);
  }

  loadMail = (): Promise<void> =>
    this.loadSlot(this.mail, this.mailActive, () => invoke('email_sync_status'), readMailSyncStatus,
      (status) => (status.phase === 'backfilling' ? BACKFILL_POLL_MS : null), this.loadMail);

  loadDrive = (): Promise<void> =>
    this.loadSlot(this.drive, this.active('google_drive'), () => invoke('drive_sync_status'), readDriveSyncStatus,
      (status) => (status.phase === 'backfilling' ? BACKFILL_POLL_MS : null), this.loadDrive);

  loadMirror = (): Promise<void> =>
    this.loadSlot(this.mirror, this.active('hubspot'), () => crmRequest('GET', MIRROR_STATUS), readMirrorStatus,
      (status) => (mirrorRunning(status) ? MIRROR_POLL_MS : null), this.loadMirror);

  async loadReviewCount(): Promise<void> {
    if (!this.mailActive) return;
    const answer = await this.current(() => crmRequest('GET', REVIEW_PROPOSALS));
    if (answer && 'value' in answer) this.panel.reviewCount = mailReviewCount(answer.value);
  }

  async connect(provider: string): Promise<void> {
    if (this.actionProvider) return;
    this.actionProvider = provider;
    const answer = await this.current(() => invoke('voro_composio_connect', { provider }));
    if (!answer) return;
    this.actionProvider = null;
    if ('error' in answer) {
      this.connectionsError = userErrorText(answer.error, CONNECTIONS_FAILED);
      return;
    }
    this.connections = readConnections(answer.value);
    if ((provider === 'gmail' || provider === 'outlook') && this.active(provider)) {
      void this.loadMail();
      void this.loadReviewCount();
      invoke('inbox_sync_now').catch(() => {});
    }
    if (provider === 'google_drive' && this.active(provider)) void this.loadDrive();
    if (provider === 'hubspot' && this.active(provider)) void this.loadMirror();
  }

  async disconnect(provider: string): Promise<void> {
    if (this.actionProvider) return;
    const connection = findConnection(this.connections, provider);
    if (!connection) return;
    this.actionProvider = provider;
    const answer = await this.current(() => invoke('voro_composio_disconnect', { connectionId: connection.id }));
    if (!answer) return;
    this.actionProvider = null;
    if ('error' in answer) {
      this.connectionsError = userErrorText(answer.error, CONNECTIONS_FAILED);
      return;
    }
    this.connections = readConnections(answer.value);
    if (provider === 'hubspot') {
      this.mirror.reset();
    }
  }

  async syncMail(): Promise<void> {
    if (this.mail.cooling || this.mail.syncing) return;
    this.mail.syncing = true;
    const answer = await this.current(() => invoke('email_sync_now'));
    if (!answer) return;
    this.mail.syncing = false;
    if ('value' in answer) {
      this.mail.status = readMailSyncStatus(answer.value);
      this.mail.error = null;
      this.mail.coolDown();
      return;
    }
    // The service refuses syncs that come too often: wait out the minute and show where the last one stands.
    if (isRateLimited(errorMessageOf(answer.error))) {
      this.mail.coolDown();
      void this.loadMail();
      return;
    }
    this.mail.error = userErrorText(answer.error, SYNC_FAILED);
  }

  async syncDrive(): Promise<void> {
    if (this.drive.cooling || this.drive.syncing) return;
    this.drive.syncing = true;
    const answer = await this.current(() => invoke('drive_sync_now'));
    if (!answer) return;
    this.drive.syncing = false;
    if ('error' in answer) {
      this.drive.error = userErrorText(answer.error, SYNC_FAILED);
      return;
    }
    this.drive.status = readDriveSyncStatus(answer.value);
    this.drive.error = null;
    this.drive.coolDown();
  }

  async syncMirror(mayManage: boolean): Promise<void> {
    if (this.mirror.syncing || !mayManage) return;
    this.mirror.syncing = true;
    const answer = await this.current(() => crmRequest('POST', MIRROR_SYNC));
    if (!answer) return;
    this.mirror.syncing = false;
    if ('error' in answer) {
      this.mirror.error = userErrorText(answer.error, SYNC_FAILED);
      return;
    }
    await this.loadMirror();
  }

  dispose(): void {
    this.#disposed = true;
    this.#stopFlags();
    this.mail.clearTimers();
    this.drive.clearTimers();
    this.mirror.clearTimers();
  }
}
