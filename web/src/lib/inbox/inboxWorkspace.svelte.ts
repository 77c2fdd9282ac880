import { SvelteSet } from 'svelte/reactivity';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { isPendingOutcome } from '$lib/bridge/outcomeText';
import { errorMessageOf, isRateLimited, isUnreadableAnswer } from '$lib/errors/errorText';
import {
  ARCHIVE_BATCH_LIMIT,
  archiveInboxRows,
  draftInboxReply,
  hasAttentionDecision,
  loadInboxStack,
  loadInboxThread,
  logUiEvent,
  markInboxRowDone,
  markInboxRowUnread,
  mergeInboxStackPages,
  readInboxDismissals,
  readInboxStackSnapshots,
  runInboxLoopAction,
  sendHomeReply,
  syncInboxNow,
  writeInboxDismissals,
  type ArchiveResult,
  type InboxDismissal,
  type InboxRow,
  type InboxSegment,
  type InboxStack
} from '$lib/workspace/inbox';
import { attachmentsNotReady, deleteAttachmentUpload, readyAttachmentTokens, type AttachmentItem } from './attachments';
import {
  addRecipient,
  calendarTitleFromRow,
  cleanSubject,
  clearInboxDraft,
  inboxActionKind,
  matchesInboxFilter,
  parseRecipientToken,
  parseTypedRecipient,
  pruneDismissed,
  readInboxDraft,
  recipientAddresses,
  removeRowOptimistically,
  restoreRowOptimistically,
  rowRevision,
  senderLine,
  splitNeedsYou,
  writeInboxDraft,
  type InboxFilter,
  type Recipient
} from './loopModel';
import { canMarkDone, emptyCompose, readThreadMessages, type ComposeState, type RecipientField, type ThreadMessage } from './mailRow';

/** How long each wait may last, and the rhythm of the background work. */
export const InboxTiming = {
  draftMs: 20_000,
  threadMs: 9_000,
  prefetchDelayMs: 400,
  prefetchCount: 3,
  pendingPollMs: 2_000,
  rebuildPollMs: 2_000,
  rebuildMs: 120_000,
  syncMs: 60_000,
  retryMs: 30_000,
  staleMs: 60_000,
  sentMs: 260,
  undoMs: 8_000,
  dismissMs: 300_000
} as const;

export const SELECTION_LIMIT_TEXT = 'Select up to 100 loaded messages at a time.';
/** Shown over the mail already loaded while the service's newer answers cannot be read. */
export const UNREADABLE_INBOX_TEXT = "Couldn't read the latest inbox from Voro — showing the mail loaded before. Voro keeps trying.";
/** The general error when there is nothing loaded to show instead. */
export const UNREADABLE_FIRST_INBOX_TEXT = "Couldn't read the inbox from Voro — try again in a moment.";

export interface InboxCallbacks {
  onAsk?: (question: string, context?: { loopId: string; label: string; detail: string }) => void;
  onComposeOpenChange?: (open: boolean) => void;
  onCalendarEvent?: (title: string, details: string) => void;
  onComposeEmail?: (draft?: { subject: string; body: string }) => void;
  /** Opens the answered scheduling proposal of a loop for booking; the page owns that card. */
  onBookScheduling?: (proposalId: string) => void;
}

interface UndoRecord {
  row: InboxRow;
  index: number;
  segment: InboxSegment;
}

export interface BulkResult {
  attempted: number;
  succeeded: number;
  failed: number;
  results: ArchiveResult[];
}

/** A reply Gmail took without confirming it; the notice line ends it with a full stop. */
export const REPLY_PENDING = "Send status pending — Voro couldn't confirm delivery of your reply. Check the thread before trying again";

const withTimeout = <T>(promise: Promise<T>, ms: number, label: string): Promise<T> =>
  new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${label} timed out`)), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      }
    );
  });

const text = (row: InboxRow, key: string) => (typeof row[key] === 'string' ? (row[key] as string) : '');
export const messagesLabel = (count: number) => (count === 1 ? '1 message' : `${count} messages`);

function readDraftText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (!isRecord(value)) return '';
  return textOrNull(value.body) ?? textOrNull(value.draft) ?? textOrNull(value.text) ?? '';
}

function readReplyRecipients(value: unknown): { to: string[]; cc: string[] } {
  const fields = isRecord(value) ? value : {};
  const list = (entry: unknown) => (Array.isArray(entry) ? entry.filter((item): item is string => typeof item === 'string') : []);
  return { to: list(fields.reply_to), cc: list(fields.reply_cc) };
}

/** The sender to answer: the last message not written by the user, else the row's sender. */
export function defaultReplyRecipients(row: InboxRow, messages: ThreadMessage[], replyTo: string[] = []): string[] {
  const inbound = [...messages].reverse().find((message) => !message.is_rep);
  const first = replyTo.find((entry) => entry.trim() !== '');
  if (inbound && first) return [first];
  const address = inbound?.sender_email?.trim();
  if (inbound && address) return [`${inbound.sender_display || address} · ${address}`];
  return [senderLine(row)];
}

/**
 * The Inbox tab's state and rules: pages by segment, the open row and its reply, mark done with undo, bulk archive,
 * and the background loads that keep the list fresh. The view only draws it and forwards the user's actions.
 */
export class InboxWorkspace {
  pages = $state<Partial<Record<InboxSegment, InboxStack>>>({});
  segment = $state<InboxSegment>('inbox');
  filter = $state<InboxFilter>('all');
  loading = $state(false);
  loadingOlder = $state(false);
  olderError = $state('');
  syncing = $state(false);
  error = $state('');
  mailboxError = $state('');
  busyRowId = $state<string | null>(null);
  rebuilding = $state(false);
  composes = $state<Record<string, ComposeState>>({});
  focusIndex = $state(-1);
  selection = new SvelteSet<string>();
  bulkConfirm = $state(false);
  bulkRunning = $state(false);
  bulkError = $state('');
  bulkResult = $state<BulkResult | null>(null);
  undoLabel = $state('');
  undoRecord = $state<UndoRecord | null>(null);
  sentRowId = $state<string | null>(null);
  everSynced = $state(false);
  /** Segments whose latest answer was refused while an older page stays shown; a page read takes one out. */
  unreadable = new SvelteSet<InboxSegment>();

  #generation = 0;
  #inFlight = new Map<InboxSegment, Promise<void>>();
  #drafts = new Map<string, string>();
  #draftRequests = new Map<string, Promise<string>>();
  #replyRecipients = new Map<string, { to: string[]; cc: string[] }>();
  #composeInFlight = new Set<string>();
  #composeSeq = 0;
  #threadSeq = new Map<string, number>();
  #dismissals: Record<string, InboxDismissal>;
  #timers = new Set<ReturnType<typeof setTimeout>>();
  #undoTimer: ReturnType<typeof setTimeout> | null = null;
  #retryTimer: ReturnType<typeof setTimeout> | null = null;
  #prefetchTimer: ReturnType<typeof setTimeout> | null = null;
  #prefetchRun: Promise<void> | null = null;
  #prefetchCancelled = false;
  #rebuildDeadline = 0;

  constructor(
    private readonly callbacks: InboxCallbacks = {},
    private readonly now: () => number = Date.now
  ) {
    this.pages = readInboxStackSnapshots();
    this.#dismissals = readInboxDismissals(now());
  }

  // ---- derived views --------------------------------------------------------------------------------------------

  get page(): InboxStack | null {
    return this.pages[this.segment] ?? null;
  }

  get unreadableNotice(): string {
    return this.unreadable.has(this.segment) ? UNREADABLE_INBOX_TEXT : '';
  }

  get orderedRows(): InboxRow[] {
    const rows = (this.page?.rows ?? []).filter((row) => matchesInboxFilter(row, this.filter, this.now()));
    if (this.filter !== 'all') return rows;
    const { needsYou, rest } = splitNeedsYou(rows, this.now());
    return [...needsYou, ...rest];
  }

  filterCount(filter: InboxFilter): number {
    return (this.page?.rows ?? []).filter((row) => matchesInboxFilter(row, filter, this.now())).length;
  }

  compose(id: string): ComposeState {
    return this.composes[id] ?? emptyCompose();
  }

  get anyOpen(): boolean {
    return Object.values(this.composes).some((state) => state.open);
  }

  private get anyComposing(): boolean {
    return Object.values(this.composes).some((state) => state.composing || state.sending);
  }

  setCompose(id: string, change: Partial<ComposeState>): void {
    const previous = this.composes[id] ?? emptyCompose();
    this.composes = { ...this.composes, [id]: { ...previous, ...change } };
  }

  private clearRowState(id: string): void {
    const state = this.composes[id];
    const { [id]: _dropped, ...rest } = this.composes;
    void _dropped;
    this.composes = rest;
    this.#drafts.delete(id);
    this.#replyRecipients.delete(id);
    clearInboxDraft(id);
    for (const item of state?.attachments ?? []) if (item.token) deleteAttachmentUpload(item).catch(() => {});
  }

  private later(ms: number, run: () => void): ReturnType<typeof setTimeout> {
    const timer = setTimeout(() => {
      this.#timers.delete(timer);
      run();
    }, ms);
    this.#timers.add(timer);
    return timer;
  }

  // ---- loading --------------------------------------------------------------------------------------------------

  applyPage(segment: InboxSegment, page: InboxStack, source: 'server' | 'local' = 'server'): void {
    const before = Object.keys(this.#dismissals).length;
    const pruned = pruneDismissed(page, this.#dismissals, source, this.now());
    if (Object.keys(this.#dismissals).length !== before) writeInboxDismissals(this.#dismissals);
    this.pages = { ...this.pages, [segment]: pruned };
    for (const id of [...this.selection]) {
      const row = pruned.rows.find((candidate) => candidate.id === id);
      if (segment === this.segment && (!row || !canMarkDone(row))) this.selection.delete(id);
    }
  }

  private isStale(page: InboxStack): boolean {
    const synced = typeof page.synced_at === 'string' ? Date.parse(page.synced_at) : Number.NaN;
    return Number.isNaN(synced) || this.now() - synced > InboxTiming.staleMs;
  }

  async loadSegment(segment: InboxSegment, options: { background?: boolean; readOnly?: boolean } = {}): Promise<void> {
    const running = this.#inFlight.get(segment);
    if (running) return running;
    const background = options.background ?? this.pages[segment] !== undefined;
    const generation = this.#generation;
    const run = (async () => {
      if (!background) this.loading = true;
      try {
        const page = await loadInboxStack(segment);
        if (generation !== this.#generation) return;
        this.applyPage(segment, page);
        this.error = '';
        this.unreadable.delete(segment);
        if (segment === 'inbox') {
          this.olderError = '';
          if (!options.readOnly) this.schedulePrefetch();
        }
        if (this.#retryTimer) clearTimeout(this.#retryTimer);
        this.#retryTimer = null;
        if (segment === this.segment && !options.readOnly && this.isStale(page)) void this.sync(false);
      } catch (error) {
        if (generation !== this.#generation) return;
        const message = errorMessageOf(error);
        if (isUnreadableAnswer(message)) this.noteUnreadable(segment, message);
        if (this.pages[segment]) {
          if (this.#retryTimer) clearTimeout(this.#retryTimer);
          this.#retryTimer = this.later(InboxTiming.retryMs, () => {
            this.#retryTimer = null;
            void this.sync(false).then(() => this.loadSegment(segment, { background: true }));
          });
        } else if (isUnreadableAnswer(message)) {
          this.error = UNREADABLE_FIRST_INBOX_TEXT;
        } else {
          this.error = message || 'Could not load inbox — try again.';
        }
      } finally {
        if (generation === this.#generation) this.loading = false;
        this.#inFlight.delete(segment);
      }
    })();
    this.#inFlight.set(segment, run);
    return run;
  }

  async sync(reportErrors: boolean): Promise<void> {
    if (this.syncing) return;
    this.syncing = true;
    const generation = this.#generation;
    try {
      const page = await syncInboxNow();
      if (generation !== this.#generation) return;
      this.applyPage('inbox', page);
      this.everSynced = true;
      // The rows are the latest: a failure told before them is past.
      this.error = '';
      this.unreadable.delete('inbox');
    } catch (error) {
      if (generation !== this.#generation) return;
      void this.loadSegment('inbox', { background: true }).catch(() => {});
      const message = errorMessageOf(error);
      if (isUnreadableAnswer(message)) this.noteUnreadable('inbox', message);
      else if (reportErrors && !isRateLimited(message)) this.error = message || 'Could not load inbox — try again.';
    } finally {
      this.syncing = false;
    }
  }

  /**
   * A refused answer would otherwise look like an inbox with nothing new: the page loaded before stays, and the user
   * is told that it is not the latest. The log says so once per run of refusals; the native log has the reason.
   */
  private noteUnreadable(segment: InboxSegment, message: string): void {
    if (this.pages[segment] === undefined || this.unreadable.has(segment)) return;
    logUiEvent('inbox', `${segment} answer refused, keeping the stored page: ${message}`);
    this.unreadable.add(segment);
  }

  refresh(): Promise<void> {
    return this.loadSegment(this.segment);
  }

  olderLabel(): string | null {
    const page = this.pages.inbox;
    if (this.segment !== 'inbox' || !page?.has_more || typeof page.next_cursor !== 'string' || page.next_cursor.trim() === '') return null;
    if (this.loadingOlder) return 'Loading older mail…';
    const total = typeof page.inbox_total_count === 'number' ? page.inbox_total_count : 0;
    const remaining = total - page.rows.filter((row) => text(row, 'gmail_message_id').trim() !== '').length;
    return remaining > 0 ? `Load older mail · ${remaining} remaining` : 'Load older mail';
  }

  async loadOlder(): Promise<void> {
    const page = this.pages.inbox;
    const cursor = typeof page?.next_cursor === 'string' ? page.next_cursor : '';
    if (!page || cursor.trim() === '' || this.loadingOlder) return;
    this.loadingOlder = true;
    this.olderError = '';
    try {
      const next = await loadInboxStack('inbox', cursor);
      const current = this.pages.inbox;
      if (current && current.next_cursor === cursor) this.applyPage('inbox', mergeInboxStackPages(current, next), 'local');
    } catch {
      this.olderError = "Couldn't load older mail.";
    } finally {
      this.loadingOlder = false;
    }
  }

  // ---- opening and the thread -----------------------------------------------------------------------------------

  private closeOthers(id: string): void {
    for (const [other, state] of Object.entries(this.composes)) {
      if (other !== id && (state.open || state.composing) && !state.sending) this.collapse(other, false);
    }
  }

  activateRow(row: InboxRow): void {
    const state = this.compose(row.id);
    if (state.open) {
      this.collapse(row.id);
      return;
    }
    logUiEvent('inbox', `row ${row.id} activate loop_type=${text(row, 'loop_type')}`);
    this.closeOthers(row.id);
    this.focusIndex = this.orderedRows.findIndex((candidate) => candidate.id === row.id);
    const seq = (this.#composeSeq += 1);
    const draft = readInboxDraft(row.id);
    this.setCompose(row.id, {
      open: true,
      openedAt: this.now(),
      composing: false,
      body: draft,
      ghost: '',
      ghostVisible: false,
      draftSaved: draft.trim() !== '',
      threadLoading: true,
      threadError: ''
    });
    this.callbacks.onComposeOpenChange?.(true);
    if (seq === this.#composeSeq) void this.loadThread(row);
  }

  private async fetchThread(row: InboxRow, label: string): Promise<{ messages: ThreadMessage[]; recipients: { to: string[]; cc: string[] } }> {
    const answer = await withTimeout(loadInboxThread(row.id), InboxTiming.threadMs, label);
    return { messages: readThreadMessages(answer), recipients: readReplyRecipients(answer) };
  }

  async loadThread(row: InboxRow): Promise<void> {
    const seq = (this.#threadSeq.get(row.id) ?? 0) + 1;
    this.#threadSeq.set(row.id, seq);
    this.setCompose(row.id, { threadLoading: true, threadError: '' });
    try {
      const { messages, recipients } = await this.fetchThread(row, 'Thread load');
      if (this.#threadSeq.get(row.id) !== seq || !this.compose(row.id).open) return;
      this.#replyRecipients.set(row.id, recipients);
      this.setCompose(row.id, { threadMessages: messages, threadLoading: false, threadError: '', threadOpen: false });
    } catch (error) {
      if (this.#threadSeq.get(row.id) !== seq || !this.compose(row.id).open) return;
      const message = errorMessageOf(error);
      logUiEvent('inbox', `row ${row.id} thread read failed: ${message}`);
      this.setCompose(row.id, {
        threadLoading: false,
        threadError: /sync/i.test(message) ? 'This email is still syncing. Retry in a moment.' : "Couldn't open this email. Try again."
      });
    }
  }

  retryThread(row: InboxRow): void {
    const state = this.compose(row.id);
    if (state.open && !state.threadLoading) void this.loadThread(row);
  }

  collapse(id: string, prefetch = true): void {
    this.#composeSeq += 1;
    this.#threadSeq.set(id, (this.#threadSeq.get(id) ?? 0) + 1);
    const state = this.compose(id);
    if (state.sending) return;
    if (state.body.trim() !== '') writeInboxDraft(id, state.body);
    this.setCompose(id, {
      open: false,
      composing: false,
      threadOpen: false,
      threadLoading: false,
      threadError: '',
      draftSaved: state.body.trim() !== ''
    });
    if (this.busyRowId === id) this.busyRowId = null;
    this.error = '';
    this.callbacks.onComposeOpenChange?.(this.anyOpen);
    if (prefetch) this.schedulePrefetch();
  }

  toggleThread(id: string): void {
    this.setCompose(id, { threadOpen: !this.compose(id).threadOpen });
  }

  // ---- replying -------------------------------------------------------------------------------------------------

  private async serviceDraft(row: InboxRow): Promise<string> {
    const cached = this.#drafts.get(row.id);
    if (cached !== undefined) return cached;
    const running = this.#draftRequests.get(row.id);
    if (running) return running;
    const request = withTimeout(draftInboxReply(row), InboxTiming.draftMs, 'Draft')
      .then((answer) => {
        const draft = readDraftText(answer);
        this.#drafts.set(row.id, draft);
        logUiEvent('inbox', `row ${row.id} draft resolved body_len=${draft.length}`);
        return draft;
      })
      .finally(() => this.#draftRequests.delete(row.id));
    this.#draftRequests.set(row.id, request);
    return request;
  }

  private recipientsFrom(tokens: string[], row: InboxRow): Recipient[] {
    const list = tokens.filter((token) => token.trim() !== '').map(parseRecipientToken);
    return list.length > 0 ? list : [parseRecipientToken(senderLine(row))];
  }

  async startReply(row: InboxRow, options: { replyAll?: boolean } = {}): Promise<void> {
    const kind = inboxActionKind(row, this.now());
    const autodraft = kind === 'reply' || kind === 'attachment';
    if (this.#composeInFlight.has(row.id)) {
      logUiEvent('inbox', `row ${row.id} compose skipped (already in flight)`);
      return;
    }
    this.cancelPrefetch();
    this.#composeInFlight.add(row.id);
    this.closeOthers(row.id);
    this.focusIndex = this.orderedRows.findIndex((candidate) => candidate.id === row.id);
    const seq = (this.#composeSeq += 1);
    this.busyRowId = row.id;
    this.error = '';
    try {
      const state = this.compose(row.id);
      const stored = this.#replyRecipients.get(row.id);
      const to = options.replyAll && stored ? stored.to : defaultReplyRecipients(row, state.threadMessages, stored?.to);
      const cc = options.replyAll && stored ? stored.cc : [];
      const local = readInboxDraft(row.id);
      const cached = this.#drafts.get(row.id) ?? '';
      const ghostNow = autodraft && local.trim() === '' && cached !== '';
      this.setCompose(row.id, {
        open: true,
        composing: true,
        body: local,
        ghost: cached,
        ghostVisible: ghostNow,
        draftSaved: local.trim() !== '',
        recipientsTo: this.recipientsFrom(to, row),
        recipientsCc: cc.filter((token) => token.trim() !== '').map(parseRecipientToken),
        showCc: cc.length > 0,
        showBcc: state.recipientsBcc.length > 0,
        threadLoading: state.threadMessages.length === 0,
        threadError: ''
      });
      this.callbacks.onComposeOpenChange?.(true);
      if (ghostNow || local.trim() !== '' || !autodraft) this.busyRowId = null;
      if (this.#prefetchRun) await this.#prefetchRun;
      if (seq !== this.#composeSeq || !this.compose(row.id).composing) return;

      if (autodraft && local.trim() === '') {
        try {
          const draft = await this.serviceDraft(row);
          if (seq === this.#composeSeq && this.compose(row.id).composing) {
            this.setCompose(row.id, { ghost: draft, ghostVisible: this.compose(row.id).body.trim() === '' && draft !== '' });
          }
        } catch (error) {
          const message = errorMessageOf(error);
          logUiEvent('inbox', `row ${row.id} draft failed: ${message}`);
          if (seq === this.#composeSeq) {
            this.error = message;
            this.setCompose(row.id, { ghost: '', ghostVisible: false });
          }
        }
      } else if (!autodraft) {
        this.setCompose(row.id, { ghostVisible: false });
      }
      if (this.busyRowId === row.id) this.busyRowId = null;

      const known = this.compose(row.id).threadMessages;
      if (known.length === 0 || !this.#replyRecipients.has(row.id)) {
        try {
          const { messages, recipients } = await this.fetchThread(row, 'Thread load');
          logUiEvent('inbox', `row ${row.id} thread resolved messages=${messages.length}`);
          if (seq !== this.#composeSeq) return;
          this.#replyRecipients.set(row.id, recipients);
          const nextTo = options.replyAll ? recipients.to : defaultReplyRecipients(row, messages, recipients.to);
          this.setCompose(row.id, {
            threadMessages: messages,
            threadLoading: false,
            recipientsTo: this.recipientsFrom(nextTo.length > 0 ? nextTo : to, row),
            ...(options.replyAll ? { recipientsCc: recipients.cc.map(parseRecipientToken), showCc: recipients.cc.length > 0 } : {})
          });
        } catch (error) {
          logUiEvent('inbox', `row ${row.id} thread failed: ${errorMessageOf(error)}`);
          if (seq !== this.#composeSeq) return;
          this.setCompose(row.id, { threadLoading: false, threadError: "Couldn't load this email." });
          this.error = "Couldn't load this email. Refresh and try again.";
        }
      }
    } finally {
      this.#composeInFlight.delete(row.id);
      if (this.busyRowId === row.id) this.busyRowId = null;
      logUiEvent('inbox', `row ${row.id} busy cleared`);
    }
  }

  cancelDraft(id: string): void {
    this.#composeSeq += 1;
    const state = this.compose(id);
    if (state.body.trim() !== '') writeInboxDraft(id, state.body);
    const { [id]: _closed, ...rest } = this.composes;
    void _closed;
    this.composes = rest;
    if (this.busyRowId === id) this.busyRowId = null;
    this.callbacks.onComposeOpenChange?.(this.anyOpen);
    this.schedulePrefetch();
  }

  input(id: string, body: string): void {
    const blank = body.trim() === '';
    this.setCompose(id, { body, ghostVisible: blank && this.compose(id).ghost !== '', draftSaved: !blank });
    writeInboxDraft(id, body);
  }

  acceptGhost(id: string): void {
    const draft = this.#drafts.get(id) || this.compose(id).ghost;
    if (draft.trim() === '') return;
    this.setCompose(id, { body: draft, ghostVisible: false, draftSaved: true });
    writeInboxDraft(id, draft);
  }

  private listKey(field: RecipientField): 'recipientsTo' | 'recipientsCc' | 'recipientsBcc' {
    return field === 'to' ? 'recipientsTo' : field === 'cc' ? 'recipientsCc' : 'recipientsBcc';
  }

  private draftKey(field: RecipientField): 'recipientDraftTo' | 'recipientDraftCc' | 'recipientDraftBcc' {
    return field === 'to' ? 'recipientDraftTo' : field === 'cc' ? 'recipientDraftCc' : 'recipientDraftBcc';
  }

  recipientDraftInput(id: string, field: RecipientField, value: string): void {
    this.setCompose(id, { [this.draftKey(field)]: value });
  }

  commitRecipientDraft(id: string, field: RecipientField): void {
    const typed = this.compose(id)[this.draftKey(field)].trim();
    if (typed === '') return;
    const recipient = parseTypedRecipient(typed);
    if (!recipient) {
      this.error = 'Enter a valid email address.';
      return;
    }
    const list = addRecipient(this.compose(id)[this.listKey(field)], recipient);
    this.setCompose(id, {
      [this.listKey(field)]: list,
      [this.draftKey(field)]: '',
      editingRecipientId: null,
      ...(field === 'cc' ? { showCc: true } : field === 'bcc' ? { showBcc: true } : {})
    });
  }

  removeRecipient(id: string, field: RecipientField, recipientId: string): void {
    const list = this.compose(id)[this.listKey(field)].filter((entry) => entry.id !== recipientId);
    this.setCompose(id, { [this.listKey(field)]: list, editingRecipientId: null });
  }

  editRecipient(id: string, recipientId: string | null): void {
    this.setCompose(id, { editingRecipientId: recipientId });
  }

  updateRecipientEmail(id: string, recipientId: string, value: string): void {
    const email = value.trim();
    const update = (list: Recipient[]) =>
      list.map((entry) =>
        entry.id !== recipientId
          ? entry
          : { id: email.toLowerCase(), email, displayName: entry.displayName.includes('@') ? email.split('@')[0] : entry.displayName }
      );
    const state = this.compose(id);
    this.setCompose(id, {
      recipientsTo: update(state.recipientsTo),
      recipientsCc: update(state.recipientsCc),
      recipientsBcc: update(state.recipientsBcc),
      editingRecipientId: email.toLowerCase()
    });
  }

  setAttachments(id: string, list: AttachmentItem[]): void {
    this.setCompose(id, { attachments: list });
  }

  async sendReply(row: InboxRow): Promise<void> {
    if (this.compose(row.id).body.trim() === '' && (this.#drafts.get(row.id) || this.compose(row.id).ghost)) this.acceptGhost(row.id);
    const state = this.compose(row.id);
    if (state.body.trim() === '' || state.sending || !this.page) return;
    if (attachmentsNotReady(state.attachments)) {
      this.error = state.attachments.some((item) => item.status === 'ready' && !item.token)
        ? 'The attachment is not ready. Remove it, re-attach it, and try again.'
        : 'Wait for the attachment to finish uploading, or remove it and try again.';
      return;
    }
    const to = recipientAddresses(state.recipientsTo);
    const cc = recipientAddresses(state.recipientsCc);
    const bcc = recipientAddresses(state.recipientsBcc);
    const entries = state.recipientsTo.length + state.recipientsCc.length + state.recipientsBcc.length;
    if (to.length + cc.length + bcc.length === 0 && entries === 0) {
      this.error = 'Add at least one recipient.';
      return;
    }
    this.setCompose(row.id, { sending: true });
    try {
      const outcome = await sendHomeReply(row.id, state.body, {
        to: to.length > 0 ? to : null,
        cc: cc.length > 0 ? cc : null,
        bcc: bcc.length > 0 ? bcc : null,
        attachmentTokens: readyAttachmentTokens(state.attachments)
      });
      if (typeof outcome === 'string' && isPendingOutcome(outcome)) {
        // Gmail took the reply but has not confirmed it: the draft goes (sending it again would send it twice) and its
        // attachments are forgotten, not deleted, as the send still needs them; the email stays in the list, and
        // the user is told to check rather than that it was sent.
        this.setCompose(row.id, { attachments: [] });
        this.clearRowState(row.id);
        this.showUndo(REPLY_PENDING, null);
        void this.loadSegment(this.segment, { background: true, readOnly: true });
        this.callbacks.onComposeOpenChange?.(this.anyOpen);
        return;
      }
      if (this.pages.inbox?.rows.some((candidate) => candidate.id === row.id)) {
        this.sentRowId = row.id;
        this.later(InboxTiming.sentMs, () => {
          if (this.sentRowId !== row.id) return;
          this.sentRowId = null;
          this.dismiss(row);
          const page = this.pages.inbox;
          if (page) this.applyPage('inbox', removeRowOptimistically(page, 'inbox', row.id), 'local');
          this.repairFocus();
          this.clearRowState(row.id);
          this.callbacks.onComposeOpenChange?.(this.anyOpen);
        });
      } else {
        this.clearRowState(row.id);
        void this.loadSegment(this.segment, { background: true, readOnly: true });
      }
    } catch (error) {
      this.setCompose(row.id, { sending: false });
      this.error = errorMessageOf(error) || "Reply couldn't be sent. Check Gmail and try again.";
    }
  }

  forward(row: InboxRow): void {
    const last = this.compose(row.id).threadMessages.at(-1);
    if (!last) {
      this.error = 'Open the email before forwarding it.';
      return;
    }
    const address = last.sender_email?.trim();
    const date = last.sent_at && !Number.isNaN(Date.parse(last.sent_at)) ? new Date(last.sent_at).toLocaleString() : '';
    const subject = text(row, 'subject');
    const lines = [
      '',
      '',
      '---------- Forwarded message ----------',
      address ? `From: ${last.sender_display} <${address}>` : `From: ${last.sender_display}`,
      ...(date ? [`Date: ${date}`] : []),
      `Subject: ${subject}`,
      ...(last.to.length > 0 ? [`To: ${last.to.join('; ')}`] : []),
      ...(last.cc.length > 0 ? [`Cc: ${last.cc.join('; ')}`] : []),
      '',
      last.body.trim(),
      ...(last.attachments.length > 0
        ? ['', ...last.attachments.map((attachment) => `[Attachment: ${attachment.filename} — download and reattach before sending]`)]
        : [''])
    ];
    this.callbacks.onComposeEmail?.({ subject: `Fwd: ${cleanSubject(subject)}`, body: lines.join('\n') });
  }

  // ---- mark done, undo, other row actions -----------------------------------------------------------------------

  private dismiss(row: InboxRow): void {
    this.#dismissals[row.id] = { until: this.now() + InboxTiming.dismissMs, revision: rowRevision(row) };
    writeInboxDismissals(this.#dismissals);
  }

  private forget(id: string): void {
    delete this.#dismissals[id];
    writeInboxDismissals(this.#dismissals);
  }

  private repairFocus(): void {
    const count = this.orderedRows.length;
    if (this.focusIndex >= count) this.focusIndex = count - 1;
  }

  private showUndo(label: string, record: UndoRecord | null): void {
    this.undoLabel = label;
    this.undoRecord = record;
    if (this.#undoTimer) clearTimeout(this.#undoTimer);
    this.#undoTimer = this.later(InboxTiming.undoMs, () => {
      this.#undoTimer = null;
      this.undoLabel = '';
      this.undoRecord = null;
    });
  }

  private clearUndo(): void {
    if (this.#undoTimer) clearTimeout(this.#undoTimer);
    this.#undoTimer = null;
    this.undoLabel = '';
    this.undoRecord = null;
  }

  async markDone(row: InboxRow): Promise<void> {
    const page = this.page;
    if (!page || this.busyRowId !== null || Object.hasOwn(this.#dismissals, row.id)) return;
    const segment = this.segment;
    const index = page.rows.findIndex((candidate) => candidate.id === row.id);
    this.busyRowId = row.id;
    this.dismiss(row);
    this.applyPage(segment, removeRowOptimistically(page, segment, row.id), 'local');
    this.repairFocus();
    this.clearRowState(row.id);
    this.callbacks.onComposeOpenChange?.(this.anyOpen);
    this.clearUndo();
    const gmail = text(row, 'gmail_message_id').trim() !== '';
    if (!gmail && !hasAttentionDecision(row)) this.showUndo('Marked done', { row, index, segment });
    try {
      await markInboxRowDone(row);
      if (gmail) this.showUndo('Archived', null);
      void this.loadSegment(segment, { background: true, readOnly: true });
    } catch (error) {
      this.forget(row.id);
      const current = this.pages[segment];
      this.pages = {
        ...this.pages,
        [segment]: current ? restoreRowOptimistically(current, segment, row, index) : page
      };
      this.clearUndo();
      this.mailboxError = `Mailbox action failed: ${errorMessageOf(error)}`;
    } finally {
      if (this.busyRowId === row.id) this.busyRowId = null;
    }
  }

  async undo(): Promise<void> {
    const record = this.undoRecord;
    if (!record) return;
    if (this.segment !== record.segment) this.segment = record.segment;
    const before = this.pages[record.segment];
    this.forget(record.row.id);
    if (before) this.pages = { ...this.pages, [record.segment]: restoreRowOptimistically(before, record.segment, record.row, record.index) };
    this.focusIndex = this.orderedRows.findIndex((candidate) => candidate.id === record.row.id);
    this.clearUndo();
    try {
      await runInboxLoopAction(record.row.id, 'reopen');
    } catch (error) {
      this.dismiss(record.row);
      if (before) this.pages = { ...this.pages, [record.segment]: before };
      this.error = errorMessageOf(error);
    }
  }

  async markUnread(row: InboxRow): Promise<void> {
    if (this.busyRowId !== null) return;
    this.busyRowId = row.id;
    try {
      const result = await markInboxRowUnread(row);
      this.showUndo(isRecord(result) && result.provider_state === 'succeeded' ? 'Marked unread' : 'Mark unread queued', null);
      void this.loadSegment('inbox', { background: true, readOnly: true });
    } catch (error) {
      this.mailboxError = `Mailbox action failed: ${errorMessageOf(error)}`;
    } finally {
      this.busyRowId = null;
    }
  }

  async loopAction(row: InboxRow, action: 'retry_analysis' | 'reclassify_not_marketing'): Promise<void> {
    if (this.busyRowId !== null) return;
    this.busyRowId = row.id;
    try {
      await runInboxLoopAction(row.id, action);
      void this.loadSegment(action === 'retry_analysis' ? 'inbox' : this.segment, { background: true, readOnly: true });
    } catch (error) {
      this.error = errorMessageOf(error);
    } finally {
      this.busyRowId = null;
    }
  }

  async addToCalendar(row: InboxRow): Promise<void> {
    if (this.busyRowId !== null) return;
    this.busyRowId = row.id;
    const summary = text(row, 'summary');
    let details = '';
    try {
      const { messages } = await this.fetchThread(row, 'Event details');
      details = messages
        .map((message) => message.body.trim())
        .filter(Boolean)
        .join('\n\n')
        .slice(0, 2_400);
    } catch {
      details = '';
    } finally {
      this.busyRowId = null;
    }
    this.callbacks.onCalendarEvent?.(calendarTitleFromRow(row).slice(0, 96), details || summary);
  }

  askAbout(row: InboxRow): void {
    const who = text(row, 'company_display').trim() || text(row, 'sender_display').trim() || 'Email';
    this.callbacks.onAsk?.('', { loopId: row.id, label: `${who} · ${cleanSubject(text(row, 'subject'))}`, detail: 'Selected email thread' });
  }

  // ---- bulk archive ---------------------------------------------------------------------------------------------

  select(row: InboxRow, checked: boolean): void {
    if (this.bulkRunning || !this.page?.rows.some((candidate) => candidate.id === row.id) || !canMarkDone(row)) return;
    if (checked && !this.selection.has(row.id) && this.selection.size >= ARCHIVE_BATCH_LIMIT) {
      this.bulkError = SELECTION_LIMIT_TEXT;
      return;
    }
    if (checked) this.selection.add(row.id);
    else this.selection.delete(row.id);
    this.bulkConfirm = false;
    this.bulkError = '';
    this.bulkResult = null;
  }

  clearSelection(): void {
    this.selection.clear();
    this.bulkConfirm = false;
    this.bulkError = '';
    this.bulkResult = null;
  }

  askArchive(): void {
    if (this.busyRowId !== null) {
      this.bulkError = 'Finish the current mailbox action before archiving this selection.';
      return;
    }
    this.bulkConfirm = true;
  }

  async archiveSelected(): Promise<void> {
    const page = this.page;
    if (!page || this.bulkRunning) return;
    const segment = this.segment;
    const targets = page.rows.filter((row) => this.selection.has(row.id) && canMarkDone(row));
    this.bulkConfirm = false;
    this.bulkRunning = true;
    this.bulkError = '';
    try {
      const outcome = await archiveInboxRows(targets);
      let current = this.pages[segment] ?? page;
      for (const result of outcome.results) {
        if (result.status !== 'succeeded') continue;
        const row = targets.find((target) => target.id === result.id);
        if (row) this.dismiss(row);
        this.clearRowState(result.id);
        current = removeRowOptimistically(current, segment, result.id);
        this.selection.delete(result.id);
      }
      this.applyPage(segment, current, 'local');
      this.focusIndex = -1;
      if (outcome.failed > 0) {
        this.bulkResult = { attempted: outcome.attempted, succeeded: outcome.succeeded, failed: outcome.failed, results: outcome.results };
      } else {
        this.bulkResult = null;
        this.showUndo(`Archived ${messagesLabel(outcome.succeeded)}`, null);
      }
      if (outcome.succeeded > 0) void this.loadSegment(segment, { background: true, readOnly: true });
    } catch (error) {
      this.bulkError = errorMessageOf(error);
    } finally {
      this.bulkRunning = false;
    }
  }

  resultLine(result: ArchiveResult, targets: InboxRow[] = this.page?.rows ?? []): string {
    const row = targets.find((candidate) => candidate.id === result.id);
    if (!row) return 'Email';
    const subject = cleanSubject(text(row, 'subject'));
    return subject ? `${text(row, 'sender_display')} · ${subject}` : text(row, 'sender_display');
  }

  // ---- drafts prefetch ------------------------------------------------------------------------------------------

  cancelPrefetch(): void {
    if (this.#prefetchTimer) clearTimeout(this.#prefetchTimer);
    this.#prefetchTimer = null;
    this.#prefetchCancelled = true;
  }

  schedulePrefetch(): void {
    if (this.#prefetchTimer) return;
    this.#prefetchTimer = this.later(InboxTiming.prefetchDelayMs, () => {
      this.#prefetchTimer = null;
      if (this.#composeInFlight.size > 0 || this.anyComposing) return;
      this.#prefetchCancelled = false;
      const rows = (this.pages.inbox?.rows ?? [])
        .filter((row) => ['reply', 'attachment'].includes(inboxActionKind(row, this.now())))
        .filter((row) => !this.#drafts.has(row.id) && readInboxDraft(row.id).trim() === '')
        .slice(0, InboxTiming.prefetchCount);
      this.#prefetchRun = (async () => {
        for (const row of rows) {
          if (this.#prefetchCancelled || this.#composeInFlight.size > 0) break;
          await this.serviceDraft(row).catch(() => {});
        }
      })().finally(() => (this.#prefetchRun = null));
    });
  }

  // ---- rebuild, timers, keyboard --------------------------------------------------------------------------------

  resetForProviderRebuild(): void {
    this.#generation += 1;
    this.#inFlight.clear();
    this.composes = {};
    this.#drafts.clear();
    this.#replyRecipients.clear();
    this.pages = {};
    this.segment = 'inbox';
    this.filter = 'all';
    this.focusIndex = -1;
    this.clearSelection();
    this.bulkRunning = false;
    this.#dismissals = {};
    writeInboxDismissals(this.#dismissals);
    this.clearUndo();
    this.error = '';
    this.mailboxError = '';
    this.olderError = '';
    this.unreadable.clear();
    this.rebuilding = true;
    this.#rebuildDeadline = this.now() + InboxTiming.rebuildMs;
    void this.loadSegment('inbox', { background: false, readOnly: true });
  }

  async openLoop(id: string): Promise<void> {
    await this.loadSegment('inbox');
    this.segment = 'inbox';
    const row = this.pages.inbox?.rows.find((candidate) => candidate.id === id);
    if (row && !this.compose(id).open) this.activateRow(row);
  }

  private hasPending(): boolean {
    const page = this.pages.inbox;
    if (!page) return false;
    if (typeof page.pending_count === 'number') return page.pending_count > 0;
    return page.rows.some((row) => row.triage_state === 'pending');
  }

  /** One beat of the 2-second timers (the caller skips it while the document is hidden). */
  pollTick(): void {
    if (!this.anyComposing && this.hasPending()) void this.loadSegment('inbox', { background: true, readOnly: true });
    if (!this.rebuilding) return;
    const page = this.pages.inbox;
    const done = page?.coverage_complete === true && (page.inbox_total_count === 0 || page.rows.length > 0);
    if (this.now() >= this.#rebuildDeadline || done) this.rebuilding = false;
    else void this.loadSegment('inbox', { background: true, readOnly: true });
  }

  syncTick(): void {
    if (!this.anyComposing) void this.sync(false);
  }

  /** The window's keys: undo first, then moving through the rows, opening one, asking. Answers whether it acted. */
  handleKey(event: KeyboardEvent): boolean {
    const target = event.target as HTMLElement | null;
    const typing = Boolean(target?.closest?.('textarea, input, select, [contenteditable=""], [contenteditable="true"]'));
    if ((event.key === 'z' || event.key === 'Z') && (event.metaKey || event.ctrlKey) && !event.shiftKey && !typing) {
      if (!this.undoRecord) return false;
      void this.undo();
      return true;
    }
    const rows = this.orderedRows;
    if (rows.length === 0 || typing || target?.closest?.('button, a')) return false;
    if (event.key === 'ArrowDown' || event.key === 'j') this.focusIndex = this.focusIndex < 0 ? 0 : Math.min(rows.length - 1, this.focusIndex + 1);
    else if (event.key === 'ArrowUp' || event.key === 'k') this.focusIndex = this.focusIndex < 0 ? 0 : Math.max(0, this.focusIndex - 1);
    else if (event.key === 'Enter' && rows[this.focusIndex]) this.activateRow(rows[this.focusIndex]);
    else if (event.key === '/') this.callbacks.onAsk?.('');
    else return false;
    return true;
  }

  /** Leaving the inbox closes an open reply for the owner too, which would otherwise keep the workspace held open. */
  dispose(): void {
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers.clear();
    this.#generation += 1;
    if (this.anyOpen) this.callbacks.onComposeOpenChange?.(false);
  }
}
