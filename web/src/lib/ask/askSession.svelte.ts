/**
 * The page's Ask Voro conversation: the current thread, its context and up to 20 earlier threads of this session.
 * `requestSequence` is the one guard against late answers: a reset or a context switch raises it, and an answer
 * written under an older ticket is dropped by its sender.
 */

export type AskScope = 'screen' | 'crm' | 'inbox' | (string & {});

export interface AskContext {
  scope: AskScope;
  label: string;
  detail: string;
  loopId?: string;
}

export interface AskMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  status: 'complete' | 'error';
  retryable?: boolean;
}

export interface ArchivedThread {
  id: string;
  preview: string;
  context: AskContext;
  messages: AskMessage[];
}

export const ARCHIVE_LIMIT = 20;
export const COMPOSER_LIMIT = 4_000;
export const HISTORY_PAIRS = 6;

export const defaultAskContext = (): AskContext => ({ scope: 'screen', label: 'Home', detail: 'Your Voro workspace' });

export function threadPreview(messages: AskMessage[]): string {
  return messages.find((message) => message.role === 'user')?.content.trim() || 'Untitled thread';
}

export function askHistory(messages: AskMessage[], limit = HISTORY_PAIRS): { user: string; assistant: string }[] {
  if (limit < 1) return [];
  const pairs: { user: string; assistant: string }[] = [];
  let pending: string | null = null;
  for (const message of messages) {
    if (message.role === 'user') {
      pending = message.content.trim() || null;
      continue;
    }
    const answer = message.content.trim();
    if (message.status === 'complete' && answer !== '' && pending !== null) pairs.push({ user: pending, assistant: answer });
    pending = null;
  }
  return pairs.slice(-limit);
}

export const askThreadKey = (context: AskContext) => [context.scope, context.loopId ?? '', context.label].join(':');

export function askPrompt(context: Pick<AskContext, 'scope'>): string {
  switch (context.scope) {
    case 'crm':
      return 'Ask about a deal, person, account, or pipeline risk';
    case 'inbox':
      return 'Ask about this email thread';
    case 'screen':
      return 'Ask about your day, recent work, or what is on screen';
    default:
      return context.scope;
  }
}

const copy = <T>(value: T): T => $state.snapshot(value) as T;

export class AskSession {
  open = $state(false);
  returnLabel = $state('Home');
  context = $state<AskContext>(defaultAskContext());
  messages = $state<AskMessage[]>([]);
  draft = $state('');
  busy = $state(false);
  focusRequest = $state(0);
  archivedThreads = $state<ArchivedThread[]>([]);
  requestSequence = 0;
  messageSequence = 0;
  threadSequence = 0;

  nextMessageId(prefix: string): string {
    this.messageSequence += 1;
    return `${prefix}-${this.messageSequence}`;
  }

  archiveCurrentThread(): void {
    if (this.messages.length === 0) return;
    this.threadSequence += 1;
    const thread: ArchivedThread = {
      id: `thread-${this.threadSequence}`,
      preview: threadPreview(this.messages),
      context: copy(this.context),
      messages: copy(this.messages)
    };
    this.archivedThreads = [thread, ...this.archivedThreads].slice(0, ARCHIVE_LIMIT);
  }

  startNewThread(): void {
    if (this.busy) return;
    this.archiveCurrentThread();
    this.messages = [];
    this.draft = '';
    this.focusRequest += 1;
  }

  restoreThread(id: string): void {
    if (this.busy) return;
    const chosen = this.archivedThreads.find((thread) => thread.id === id);
    if (!chosen) return;
    const restored = copy(chosen);
    this.archiveCurrentThread();
    this.archivedThreads = this.archivedThreads.filter((thread) => thread.id !== id).slice(0, ARCHIVE_LIMIT);
    this.context = restored.context;
    this.messages = restored.messages;
    this.draft = '';
    this.focusRequest += 1;
  }

  /** Opens the conversation for a context; another thread's context archives the current one first. */
  openWith(context: AskContext, returnLabel: string): void {
    this.returnLabel = returnLabel;
    if (askThreadKey(context) !== askThreadKey(this.context)) {
      this.requestSequence += 1;
      this.archiveCurrentThread();
      this.messages = [];
      this.busy = false;
    }
    this.context = context;
    this.open = true;
    this.draft = '';
    this.focusRequest += 1;
  }

  reset(): void {
    this.requestSequence += 1;
    this.open = false;
    this.returnLabel = 'Home';
    this.context = defaultAskContext();
    this.messages = [];
    this.draft = '';
    this.busy = false;
    this.focusRequest = 0;
    this.archivedThreads = [];
    this.messageSequence = 0;
    this.threadSequence = 0;
  }
}

/** The page's one conversation. */
export const askSession = new AskSession();
