import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { askHistory, askSession, type AskContext, type AskSession } from '$lib/ask/askSession.svelte';
import { askErrorDetails } from '$lib/errors/errorText';
import { sessionAuthorization } from '$lib/helpers/session';
import { readConnections, type Connection } from '$lib/onboarding/records';
import { findConnection, isConnectionActive, normalizeSettingsSection } from '$lib/settings/vocabulary';
import type { WorkspaceTab } from '$lib/storage/keys';
import { askAboutInboxLoop } from '$lib/workspace/inbox';
import type { NotchWorkspaceHandle, RecordsSubTab as NotchRecordsSubTab } from '$lib/notch/workspaceHandle';
import { HomeModel } from '$lib/workspace/home/homeModel.svelte';
import { ReviewData } from '$lib/workspace/review/reviewData.svelte';
import { filterForSource, ReviewTabModel } from '$lib/workspace/review/reviewTab.svelte';
import { RecordsModel } from '$lib/workspace/records/recordsModel.svelte';
import { readTabOrder, saveTabOrder, TAB_LABELS, visibleTabs } from './tabOrder';
import { WorkspaceNavigation, type FrameView, type HomeMode, type NavEntry, type RecordsSubTab } from './navigation.svelte';

/**
 * The workspace frame's own state: the open tab, the settings panel, the Ask conversation, roles, connections and
 * the forward stack, and the operations the notch page calls on the workspace. The tab components plug their inner
 * steps in through `views`, once mounted.
 */

export const EMPTY_ANSWER = 'Voro returned an empty answer. Try asking again.';

export const RECORDS_LABELS: Record<RecordsSubTab, string> = {
  pipeline: 'Deals',
  heat: 'Heat',
  contacts: 'Contacts',
  accounts: 'Accounts'
};

export interface InboxAskThread {
  loopId: string;
  label: string;
  detail: string;
}

export interface FrameCallbacks {
  onAsk(question: string, history: { user: string; assistant: string }[]): Promise<string>;
  onAskCrm(question: string, history: { user: string; assistant: string }[]): Promise<string>;
  onSwipeForward(): boolean;
  onReviewCountChange?(count: number): void;
  onCalendarEvent?(title: string, details: string): void;
  onGoReview?(): void;
  onComposeEmail?(prefill: { to: string; subject: string; body: string; reviewProposalId: string }): void;
  onContactDetailOpen?(contactId: string, seed: unknown): void;
}

/** What the mounted tab components offer the frame; each is absent until its component is there. */
export interface FrameViews {
  inbox?: { refresh(): unknown; openLoop(id: string): unknown; resetForProviderRebuild(): unknown };
  calls?: { goBackStep(): unknown; goForwardStep(step: never): unknown };
  accounts?: { goBackStep(): unknown; goForwardStep(step: never): unknown; openCompanyById(id: string): void };
  deals?: { goBackStep(): unknown; goForwardStep(step: never): unknown };
}

/** The first name and the rest of a display name; a name taken from an e-mail reads its separators as spaces. */
export function attendeeContactName(participant: { email?: string | null; display_name?: string | null }): {
  email: string | null;
  firstName: string;
  lastName: string | null;
} | null {
  const email = (participant.email ?? '').trim().toLowerCase() || null;
  const name = (participant.display_name ?? '').trim() || (email ? email.split('@')[0].replace(/[._-]+/g, ' ').trim() : '');
  const words = name.split(/\s+/).filter(Boolean);
  if (words.length === 0) return null;
  return { email, firstName: words[0], lastName: words.slice(1).join(' ') || null };
}

export class WorkspaceFrameModel {
  /** Whether the workspace shows: a closed one stays mounted, and its tabs' background polls pause meanwhile. */
  open = $state(true);
  tab: WorkspaceTab = $state('now');
  order: WorkspaceTab[] = $state(readTabOrder());
  settingsOpen = $state(false);
  settingsView: 'menu' | 'detail' = $state('menu');
  settingsSection = $state('general');
  settingsDetailOnMount = $state(false);
  homeMode: HomeMode = $state('command');
  focusCallId: string | null = $state(null);
  announcement = $state('');
  salesRole: string | null = $state(null);
  permissionRole: string | null = $state(null);
  teamId: string | null = $state(null);
  connections: Connection[] = $state([]);
  connectionsLoading = $state(false);
  connectionsGeneration = $state(0);
  stripOpenRequest = $state(0);
  heatOffered = $state(false);

  /** Asks Home to focus the first-run tip's "Got it" once it is rendered. */
  firstRunFocusRequest = $state(0);

  readonly ask: AskSession = askSession;
  readonly views: FrameViews = {};
  readonly review: ReviewData;
  readonly reviewTab: ReviewTabModel;
  readonly home: HomeModel;
  readonly records: RecordsModel;
  readonly navigation: WorkspaceNavigation;
  readonly visible: WorkspaceTab[] = $derived(visibleTabs(this.order, this.permissionRole));
  readonly calendarConnected: boolean = $derived(isConnectionActive(findConnection(this.connections, 'google_calendar')));

  constructor(private readonly callbacks: FrameCallbacks) {
    this.review = new ReviewData((count) => this.callbacks.onReviewCountChange?.(count));
    this.reviewTab = new ReviewTabModel(
      this.review,
      (prefill) => this.callbacks.onComposeEmail?.(prefill),
      () => this.navigation.navigated(),
      () => void this.records.loadContacts()
    );
    this.records = new RecordsModel({
      onContactDetailOpen: (contactId, seed) => this.callbacks.onContactDetailOpen?.(contactId, seed),
      navigated: () => this.navigation.navigated(),
      onDraftsReady: (notice) => {
        this.reviewTab.setFilter('all');
        this.switchTab('review');
        this.reviewTab.notice = notice;
        this.callbacks.onGoReview?.();
      }
    });
    this.home = new HomeModel(this, {
      onCalendarEvent: (title, details) => this.callbacks.onCalendarEvent?.(title, details),
      onGoReview: () => this.callbacks.onGoReview?.()
    });
    this.navigation = new WorkspaceNavigation(
      () => this.view(),
      {
        settingsTo: (view) => (view === 'closed' ? (this.settingsOpen = false) : (this.settingsView = 'menu')),
        closeAsk: () => (this.ask.open = false),
        homeToCommand: () => (this.homeMode = 'command'),
        reviewStopEditing: () => (this.reviewTab.editing = false),
        reviewToQueue: () => this.reviewTab.closeDetail(),
        callsStep: () => this.views.calls?.goBackStep() ?? null,
        accountsStep: () => this.views.accounts?.goBackStep() ?? null,
        dealsStep: () => this.views.deals?.goBackStep() ?? null,
        closeRecordsContact: () => this.records.closeContact()
      },
      (entry) => this.restore(entry),
      () => this.callbacks.onSwipeForward()
    );
  }

  view(): FrameView {
    return {
      settings: this.settingsOpen ? this.settingsView : 'closed',
      askOpen: this.ask.open,
      tab: this.tab,
      homeMode: this.homeMode,
      reviewUpdate: this.reviewTab.selectedId ? { id: this.reviewTab.selectedId, editing: this.reviewTab.editing } : null,
      reviewCallId: this.reviewTab.selectedCallId,
      recordsSubTab: this.records.subTab,
      recordsContactId: this.records.openContactId
    };
  }

  // ---- tabs and sub-tabs --------------------------------------------------------------------------------------

  /** Switches tab; another tab forgets the forward stack, closes Ask and puts Home back in its command mode. */
  switchTab(tab: WorkspaceTab): void {
    if (tab === 'review' && this.tab === 'review' && (this.reviewTab.selectedId || this.reviewTab.selectedCallId)) {
      this.reviewTab.closeDetail();
      return;
    }
    if (tab === this.tab) {
      this.ask.open = false;
      return;
    }
    this.navigation.navigated();
    this.ask.open = false;
    this.homeMode = 'command';
    this.tab = tab;
  }

  get recordsSubTab(): RecordsSubTab {
    return this.records.subTab;
  }

  setRecordsSubTab(subTab: RecordsSubTab): void {
    this.records.setSubTab(subTab);
  }

  saveOrder(order: WorkspaceTab[]): void {
    this.order = order;
    saveTabOrder(order);
  }

  /** A member on Admin without the role to see it is sent Home. */
  enforceAdmin(): void {
    if (this.tab === 'admin' && !this.visible.includes('admin')) this.tab = 'now';
  }

  // ---- settings -----------------------------------------------------------------------------------------------

  toggleSettings(): void {
    this.navigation.navigated();
    if (this.settingsOpen) {
      this.settingsOpen = false;
      return;
    }
    this.settingsView = this.settingsDetailOnMount ? 'detail' : 'menu';
    this.settingsOpen = true;
  }

  openSettings(section: string): void {
    this.navigation.navigated();
    const wanted = section.trim().toLowerCase();
    this.settingsSection = wanted === 'permissions' || wanted === 'calls' ? 'capture' : normalizeSettingsSection(section.trim() || 'general');
    this.settingsView = 'detail';
    this.settingsDetailOnMount = true;
    this.settingsOpen = true;
  }

  /** The footer's dictation launcher: the dashboard in Home's place, for the team the session has now. */
  toggleDictation(): void {
    if (this.homeMode === 'dictation') {
      this.homeMode = 'command';
      return;
    }
    this.navigation.navigated();
    this.settingsOpen = false;
    this.ask.open = false;
    this.homeMode = 'dictation';
    void this.loadTeamId();
  }

  // ---- the Ask conversation -----------------------------------------------------------------------------------

  currentLabel(): string {
    return this.tab === 'records' ? RECORDS_LABELS[this.recordsSubTab] : TAB_LABELS[this.tab];
  }

  /** Opens the conversation in a context; a different context starts a new thread. Sends at once when asked. */
  openAsk(context: AskContext, draft = '', send = false): void {
    this.navigation.navigated();
    this.settingsOpen = false;
    this.ask.openWith(context, this.currentLabel());
    this.ask.draft = draft;
    if (send && draft.trim() !== '') void this.sendAsk(draft);
  }

  askFromHome(text: string): void {
    if (text.trim() === '') return;
    this.openAsk({ scope: 'screen', label: 'Home', detail: 'Your Voro workspace' }, text, true);
  }

  askFromRecords(text: string): void {
    if (text.trim() === '') return;
    this.openAsk({ scope: 'crm', label: RECORDS_LABELS[this.recordsSubTab], detail: 'CRM and call memory' }, text, true);
  }

  askFromInbox(text: string, thread?: InboxAskThread): void {
    const context: AskContext = thread
      ? { scope: 'inbox', label: thread.label, detail: thread.detail, loopId: thread.loopId }
      : { scope: 'screen', label: 'Inbox', detail: 'Your mailbox' };
    this.openAsk(context, text, true);
  }

  askFromAdmin(text: string): void {
    this.openAsk({ scope: 'crm', label: 'Team reports', detail: 'Team pipeline and ownership' }, text, true);
  }

  private answerFor(context: AskContext, question: string, history: { user: string; assistant: string }[]): Promise<string> {
    if (context.scope === 'inbox' && context.loopId) {
      return askAboutInboxLoop(context.loopId, question).then((answer) => (isRecord(answer) ? (textOrNull(answer.content) ?? '') : ''));
    }
    return context.scope === 'crm' ? this.callbacks.onAskCrm(question, history) : this.callbacks.onAsk(question, history);
  }

  async sendAsk(text: string): Promise<void> {
    const ask = this.ask;
    const question = text.trim();
    if (question === '' || ask.busy) return;
    const request = ++ask.requestSequence;
    const history = askHistory(ask.messages);
    const context = $state.snapshot(ask.context) as AskContext;
    ask.messages = [...ask.messages, { id: ask.nextMessageId('user'), role: 'user', content: question, status: 'complete' }];
    ask.draft = '';
    ask.busy = true;
    try {
      const answer = await this.answerFor(context, question, history);
      if (request !== ask.requestSequence) return;
      if (answer.trim() === '') throw new Error(EMPTY_ANSWER);
      ask.messages = [...ask.messages, { id: ask.nextMessageId('assistant'), role: 'assistant', content: answer, status: 'complete' }];
    } catch (error) {
      if (request !== ask.requestSequence) return;
      const details = askErrorDetails(error);
      const content = details.referenceId ? `${details.message}\n\nReference: ${details.referenceId}` : details.message;
      ask.messages = [
        ...ask.messages,
        { id: ask.nextMessageId('assistant'), role: 'assistant', content, status: 'error', retryable: details.retryable }
      ];
    }
    ask.busy = false;
    ask.focusRequest += 1;
  }

  retryAsk(messageId: string): void {
    const ask = this.ask;
    if (ask.busy) return;
    const index = ask.messages.findIndex((message) => message.id === messageId);
    const before = ask.messages[index - 1];
    if (index < 1 || before.role !== 'user') return;
    ask.messages = ask.messages.filter((_, i) => i !== index && i !== index - 1);
    void this.sendAsk(before.content);
  }

  // ---- forward replay -----------------------------------------------------------------------------------------

  private async restore(entry: NavEntry): Promise<void> {
    switch (entry.kind) {
      case 'ask':
        this.ask.open = true;
        this.ask.focusRequest += 1;
        return;
      case 'settings_menu':
      case 'settings_detail':
        this.settingsView = entry.kind === 'settings_menu' ? 'menu' : 'detail';
        this.settingsOpen = true;
        return;
      case 'home_needs':
      case 'home_dossier':
        this.tab = 'now';
        this.homeMode = entry.kind === 'home_needs' ? 'needs' : 'dossier';
        return;
      case 'review_update':
      case 'review_call':
        this.tab = 'review';
        this.reviewTab.restore(entry);
        return;
      case 'calls':
        this.tab = 'calls';
        await this.views.calls?.goForwardStep(entry.entry as never);
        return;
      case 'accounts':
      case 'deals':
        this.tab = 'records';
        this.records.subTab = entry.kind === 'accounts' ? 'accounts' : 'pipeline';
        await this.views[entry.kind]?.goForwardStep(entry.entry as never);
        return;
      case 'pipeline_contact':
      case 'contacts_contact':
        this.tab = 'records';
        this.records.subTab = entry.kind === 'pipeline_contact' ? 'pipeline' : 'contacts';
        void this.records.openContactById(entry.contactId);
    }
  }

  // ---- loads --------------------------------------------------------------------------------------------------

  async loadRoles(): Promise<void> {
    const roles = await sessionAuthorization();
    this.salesRole = roles.salesRole;
    this.permissionRole = roles.permissionRole;
    this.enforceAdmin();
  }

  async loadTeamId(): Promise<void> {
    try {
      const status = await invoke('get_auth_status');
      if (isRecord(status)) this.teamId = textOrNull(status.team_id);
    } catch {
      // The team id stays as it was.
    }
  }

  async loadConnections(): Promise<void> {
    const generation = this.connectionsGeneration;
    this.connectionsLoading = true;
    try {
      const answer = await invoke('voro_composio_connections');
      if (generation !== this.connectionsGeneration) return;
      this.connections = readConnections(answer);
    } catch {
      if (generation !== this.connectionsGeneration) return;
      this.connections = [];
    }
    this.connectionsLoading = false;
  }

  connectionsChanged(connections: Connection[], generation: number): void {
    if (generation !== this.connectionsGeneration) return;
    const calendarBefore = this.calendarConnected;
    this.connections = connections;
    // Home reads its calendar by itself: one connected or disconnected from the integrations panel would otherwise
    // leave Home saying the calendar is not connected until its next read.
    if (this.calendarConnected !== calendarBefore) void this.home.loadCalendar();
  }

  manageConnections(): void {
    this.settingsOpen = false;
    this.ask.open = false;
    this.switchTab('now');
    this.stripOpenRequest += 1;
  }

  /** The open tab's load, when the workspace is created and whenever the tab changes. */
  activate(): void {
    switch (this.tab) {
      case 'now':
        this.home.activate();
        return;
      case 'review':
        void this.reviewTab.load();
        return;
      case 'records':
        this.records.activate();
        return;
      case 'inbox':
        if (this.connections.length === 0) void this.loadConnections();
        void this.views.inbox?.refresh();
        return;
    }
  }

  /** Sign-out, sign-in and team data reset: nothing of the previous account's data stays. */
  reset(): void {
    this.connectionsGeneration += 1;
    this.connections = [];
    this.connectionsLoading = false;
    this.ask.reset();
    this.review.reset();
    this.reviewTab.reset();
    this.home.reset();
    this.homeMode = 'command';
    this.records.reset();
    this.focusCallId = null;
    this.navigation.clear();
  }

  // ---- the operations of the notch page ------------------------------------------------------------------------

  handle(): NotchWorkspaceHandle {
    return {
      openTab: (tab) => {
        this.settingsOpen = false;
        this.switchTab(tab);
      },
      openRecords: (subTab, contactId, companyId) => this.openRecords(subTab, contactId ?? null, companyId ?? null),
      openCall: (callId) => {
        const id = callId.trim();
        if (id === '') return;
        this.settingsOpen = false;
        this.switchTab('calls');
        this.focusCallId = id;
      },
      openSettings: (section) => this.openSettings(section),
      openReview: (sourceFilter) => {
        this.settingsOpen = false;
        this.reviewTab.setFilter(filterForSource(sourceFilter));
        this.switchTab('review');
      },
      openContact: (contactId) => this.openRecords('contacts', contactId, null),
      openPrecallDossier: (eventId) => {
        this.settingsOpen = false;
        this.switchTab('now');
        this.home.openDossier(eventId);
      },
      openFirstRunHandoff: (snapshot) => {
        this.switchTab('now');
        void this.home.openFirstRunHandoff(snapshot);
      },
      focusFirstRunDismiss: () => (this.firstRunFocusRequest += 1),
      clearContactDetail: () => this.records.closeContact(),
      refreshReview: () => void this.reviewTab.load(),
      refreshPipeline: () => void this.records.loadContacts(),
      showCalendarCreated: (created) => {
        this.switchTab('now');
        this.home.showCalendarCreated(created);
      }
    };
  }

  private openRecords(subTab: NotchRecordsSubTab, contactId: string | null, companyId: string | null): void {
    this.ask.open = false;
    this.settingsOpen = false;
    this.switchTab('records');
    this.setRecordsSubTab(subTab);
    if (contactId && (subTab === 'pipeline' || subTab === 'contacts')) void this.records.openContactById(contactId);
    if (companyId && subTab === 'accounts') this.pendingCompanyId = companyId;
  }

  /** A company to open once the accounts view is rendered. */
  pendingCompanyId: string | null = $state(null);
}
