import { invoke, listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents, isRecord, textOrNull } from '$lib/bridge/events';
import { WindowEvent } from '$lib/storage/keys';
import { clearLegacyRecentContacts, recentCrmContacts, type RecentContact } from '$lib/settings/vocabulary';
import { crmRequest } from '$lib/workspace/crm';
import { navigationName, routeNavigation, type CrmView } from './navigation';

/**
 * The settings application window: which view the main area shows, the modal, the sidebar's badge and recent
 * contacts, and the readiness facts of the right rail. Loads that fail keep the values the window already had.
 */

export const SettingsWindowEvents = {
  settingsSection: 'voro://settings-section',
  appNavigate: 'voro://app-navigate',
  callPageOpen: 'voro://call-page-open'
} as const;

const BADGE_EVERY_MS = 60_000;

export interface CallTarget {
  callId: string;
  anchorReview: boolean;
}

const warn = (message: string, error: unknown) => console.warn(message, error);

export class SettingsWindowModel {
  view = $state('home');
  callTarget = $state<CallTarget | null>(null);
  crmView = $state<CrmView>('tasks');
  permissions = $state<unknown>(null);
  auth = $state<unknown>(null);
  assistantState = $state('idle');
  recentContacts = $state<RecentContact[]>([]);
  reviewBadge = $state(0);
  modalOpen = $state(false);
  modalMode = $state<'menu' | 'detail'>('menu');
  modalSection = $state('general');

  private cleanups: (() => void)[] = [];
  private gone = false;

  async start(): Promise<void> {
    document.title = 'Voro';
    void this.loadPermissions();
    void this.refreshAuth();
    void this.loadAssistantState();

    let stop: UnlistenFn;
    try {
      stop = await listenAll([
        [SettingsWindowEvents.settingsSection, (payload) => this.routeName(navigationName(payload))],
        [SettingsWindowEvents.appNavigate, (payload) => this.routeName(navigationName(payload))],
        [SettingsWindowEvents.callPageOpen, (payload) => this.openCallFrom(payload)],
        [
          AuthEvents.signedIn,
          () => {
            invoke('get_auth_status')
              .then((auth) => {
                if (this.gone) return;
                this.auth = auth;
                this.loadRecentContacts();
              })
              .catch(() => {});
          }
        ],
        [AuthEvents.signedOut, () => (this.recentContacts = [])]
      ]);
    } catch (error) {
      warn('settings window could not subscribe to native events', error);
      stop = () => {};
    }
    if (this.gone) {
      stop();
      return;
    }
    this.cleanups.push(stop);

    invoke<unknown>('app_take_pending_section')
      .then((section) => typeof section === 'string' && this.routeName(section))
      .catch(() => {});
    invoke<unknown>('crm_take_pending_call_page')
      .then((target) => this.openCallFrom(target))
      .catch(() => {});

    clearLegacyRecentContacts();
    this.loadRecentContacts();
    void this.loadBadge();
    const timer = setInterval(() => void this.loadBadge(), BADGE_EVERY_MS);
    this.cleanups.push(() => clearInterval(timer));
    const onRecent = () => this.loadRecentContacts();
    window.addEventListener(WindowEvent.crmRecent, onRecent);
    this.cleanups.push(() => window.removeEventListener(WindowEvent.crmRecent, onRecent));
    const onFocus = () => void this.loadPermissions();
    window.addEventListener('focus', onFocus);
    this.cleanups.push(() => window.removeEventListener('focus', onFocus));
  }

  tearDown(): void {
    this.gone = true;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
  }

  async loadPermissions(): Promise<void> {
    try {
      const permissions = await invoke('get_permission_status');
      if (!this.gone) this.permissions = permissions;
    } catch {
      // The rail keeps what it last knew.
    }
  }

  async refreshAuth(): Promise<void> {
    try {
      const auth = await invoke('refresh_auth_status');
      if (this.gone) return;
      this.auth = auth;
      this.loadRecentContacts();
    } catch {
      if (!this.gone) this.recentContacts = [];
    }
  }

  async loadAssistantState(): Promise<void> {
    try {
      const state = await invoke('get_voro_state');
      if (!this.gone && typeof state === 'string') this.assistantState = state;
    } catch {
      // The rail keeps what it last knew.
    }
  }

  private teamId(): string | null {
    return isRecord(this.auth) ? textOrNull(this.auth.team_id) : null;
  }

  loadRecentContacts(): void {
    this.recentContacts = recentCrmContacts(this.teamId());
  }

  async loadBadge(): Promise<void> {
    try {
      const updates = await crmRequest('GET', '/v1/review/updates?status=proposed&limit=100');
      if (!this.gone) this.reviewBadge = Array.isArray(updates) ? updates.length : 0;
    } catch {
      // A failed count keeps the badge as it was.
    }
  }

  openCallFrom(payload: unknown): void {
    if (!isRecord(payload) || typeof payload.call_id !== 'string' || payload.call_id === '') return;
    this.openCall(payload.call_id, payload.anchor_review === true);
  }

  openCall(callId: string, anchorReview = false): void {
    this.callTarget = { callId, anchorReview };
    this.view = 'call';
  }

  openModal(mode: 'menu' | 'detail', section?: string): void {
    if (section) this.modalSection = section;
    this.modalMode = mode;
    this.modalOpen = true;
  }

  closeModal(): void {
    this.modalOpen = false;
    this.modalMode = 'menu';
  }

  showCrm(crmView: CrmView): void {
    invoke('crm_clear_pending_review').catch(() => {});
    this.crmView = crmView;
    this.view = 'contacts';
  }

  openReviewQueue(): void {
    invoke('crm_open_review_queue', { sourceFilter: null }).catch((error) => warn('crm_open_review_queue failed', error));
  }

  openRecords(subTab: string, contactId: string | null): void {
    invoke('notch_open_records', { subTab, contactId }).catch((error) => warn('notch_open_records failed', error));
  }

  routeName(name: string | null): void {
    if (name === null) return;
    const step = routeNavigation(name);
    switch (step.kind) {
      case 'modal':
        this.openModal('detail', step.section);
        return;
      case 'workspace':
        invoke('notch_open_workspace').catch((error) => warn('notch_open_workspace failed', error));
        return;
      case 'records':
        this.openRecords(step.subTab, null);
        return;
      case 'view':
        if (step.clearCall) this.callTarget = null;
        if (step.crmView) this.crmView = step.crmView;
        this.view = step.view;
    }
  }
}
