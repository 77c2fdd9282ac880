import { isRecord, textOrNull } from '$lib/bridge/events';
import type { InboxRow } from '$lib/workspace/inbox';
import type { AttachmentItem } from './attachments';
import { inboxActionKind, isEventRegistration, primaryActionLabel, rowReason, type ActionKind, type Recipient } from './loopModel';

/** What the inbox mail row derives from its loop, its compose state and the loaded thread. */

export interface ThreadAttachment {
  filename: string;
  mime_type: string;
  size_bytes: number | null;
  attachment_id: string | null;
}

export interface ThreadMessage {
  sender_display: string;
  sender_email: string | null;
  is_rep: boolean;
  body: string;
  body_html: string | null;
  body_truncated: boolean;
  to: string[];
  cc: string[];
  sent_at: string | null;
  gmail_message_id: string | null;
  attachments: ThreadAttachment[];
}

/** The native side passes an unknown size on as 0 (or less): only a positive size is one. */
const knownSize = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null);

const texts = (value: unknown) => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : []);

export function readThreadMessages(value: unknown): ThreadMessage[] {
  const list = Array.isArray(value) ? value : isRecord(value) && Array.isArray(value.messages) ? value.messages : [];
  return list.filter(isRecord).map((message) => ({
    sender_display: textOrNull(message.sender_display) ?? '',
    sender_email: textOrNull(message.sender_email),
    is_rep: message.is_rep === true,
    body: textOrNull(message.body) ?? '',
    body_html: textOrNull(message.body_html),
    body_truncated: message.body_truncated === true,
    to: texts(message.to),
    cc: texts(message.cc),
    sent_at: textOrNull(message.sent_at),
    gmail_message_id: textOrNull(message.gmail_message_id),
    attachments: (Array.isArray(message.attachments) ? message.attachments : []).filter(isRecord).map((attachment) => ({
      filename: textOrNull(attachment.filename) ?? 'Attachment',
      mime_type: textOrNull(attachment.mime_type) ?? '',
      size_bytes: knownSize(attachment.size_bytes),
      attachment_id: textOrNull(attachment.attachment_id)
    }))
  }));
}

export type RecipientField = 'to' | 'cc' | 'bcc';

export interface ComposeState {
  open: boolean;
  openedAt: number;
  composing: boolean;
  body: string;
  ghost: string;
  ghostVisible: boolean;
  draftSaved: boolean;
  sending: boolean;
  threadOpen: boolean;
  threadLoading: boolean;
  threadError: string;
  threadMessages: ThreadMessage[];
  recipientsTo: Recipient[];
  recipientsCc: Recipient[];
  recipientsBcc: Recipient[];
  recipientDraftTo: string;
  recipientDraftCc: string;
  recipientDraftBcc: string;
  showCc: boolean;
  showBcc: boolean;
  editingRecipientId: string | null;
  attachments: AttachmentItem[];
}

export function emptyCompose(): ComposeState {
  return {
    open: false,
    openedAt: 0,
    composing: false,
    body: '',
    ghost: '',
    ghostVisible: false,
    draftSaved: false,
    sending: false,
    threadOpen: false,
    threadLoading: false,
    threadError: '',
    threadMessages: [],
    recipientsTo: [],
    recipientsCc: [],
    recipientsBcc: [],
    recipientDraftTo: '',
    recipientDraftCc: '',
    recipientDraftBcc: '',
    showCc: false,
    showBcc: false,
    editingRecipientId: null,
    attachments: []
  };
}

const capability = (row: InboxRow, key: string): unknown => (isRecord(row.capabilities) ? row.capabilities[key] : undefined);
const text = (row: InboxRow, key: string) => (typeof row[key] === 'string' ? (row[key] as string) : '');

export const canOpen = (row: InboxRow) => capability(row, 'can_open') !== false;
export const canMarkDone = (row: InboxRow) => capability(row, 'can_mark_done') !== false;

export function canReply(row: InboxRow, kind: ActionKind): boolean {
  if (isRecord(row.capabilities)) return row.capabilities.can_reply === true;
  const attention: unknown = row.attention;
  const effects = isRecord(attention) && isRecord(attention.allowed_effects) ? attention.allowed_effects : {};
  return effects.draft_reply === true || kind === 'reply' || kind === 'attachment';
}

export function rowPreview(row: InboxRow, now: number = Date.now()): string {
  return text(row, 'last_message_snippet').trim() || text(row, 'summary').trim() || rowReason(row, now);
}

export function earlierCount(row: InboxRow, messages: ThreadMessage[]): number {
  if (messages.length >= 2) return messages.length - 1;
  const count = typeof row.thread_count === 'number' && Number.isFinite(row.thread_count) ? row.thread_count : 1;
  return Math.max(0, count - 1);
}

export const earlierToggleText = (count: number, open: boolean) =>
  open ? 'Hide earlier messages' : `Show ${count} earlier message${count === 1 ? '' : 's'}`;

export function fromLine(row: InboxRow, last: ThreadMessage | null): string {
  const name = last ? (last.is_rep ? 'You' : last.sender_display) : text(row, 'sender_display');
  const address = (last ? last.sender_email : text(row, 'sender_email'))?.trim() ?? '';
  return address ? `${name}  <${address}>` : name;
}

export const addressLine = (list: string[]) =>
  list
    .map((entry) => entry.trim())
    .filter(Boolean)
    .join('; ');

export function replyAllOffered(messages: ThreadMessage[]): boolean {
  const inbound = [...messages].reverse().find((message) => !message.is_rep);
  return Boolean(inbound) && (inbound!.cc.length > 0 || inbound!.to.length > 1);
}

export function threadAttachmentLabel(attachment: ThreadAttachment): string {
  const size = attachment.size_bytes;
  if (size === null) return `${attachment.filename} · ${attachment.mime_type || 'Attachment'}`;
  const sized = size >= 1024 * 1024 ? `${(size / (1024 * 1024)).toFixed(1)} MB` : `${Math.max(1, Math.round(size / 1024))} KB`;
  return `${attachment.filename} · ${sized}`;
}

export interface PrimaryButton {
  text: string;
  busyText: string;
  effect: 'addToCalendar' | 'retryAnalysis' | 'activate' | 'draft' | 'book';
}

/** The scheduling proposal a loop is about, when it names one. */
export function schedulingProposal(row: InboxRow): string | null {
  const id = row.proposal_id;
  return typeof id === 'string' && id.trim() !== '' ? id.trim() : null;
}

/** The row's main button, or null when the row offers none. */
export function primaryButton(row: InboxRow, now: number = Date.now()): PrimaryButton | null {
  const kind = inboxActionKind(row, now);
  const label = primaryActionLabel(row, now);
  if (kind === 'calendar' && isEventRegistration(row)) return { text: label, busyText: 'Working…', effect: 'addToCalendar' };
  // A scheduling decision on a proposal the recipient answered opens that reply to book it.
  if (kind === 'calendar' && schedulingProposal(row) !== null) return { text: label, busyText: 'Opening…', effect: 'book' };
  if (kind === 'attention_failed') return { text: 'Retry', busyText: 'Checking…', effect: 'retryAnalysis' };
  if (kind === 'approval') return { text: label || 'Review', busyText: label || 'Review', effect: 'activate' };
  if (kind === 'calendar' || canReply(row, kind)) return { text: 'Reply', busyText: 'Reading…', effect: 'draft' };
  return null;
}

export function longDate(iso: string | null | undefined): string {
  const time = iso ? Date.parse(iso) : Number.NaN;
  if (Number.isNaN(time)) return '';
  return new Date(time).toLocaleString(undefined, { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit' });
}
