import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';

/** Files attached to an outgoing mail: the native side picks and uploads them and answers a token. */

export type AttachmentStatus = 'ready' | 'uploading' | 'failed';

export interface AttachmentItem {
  id: string;
  token: string;
  name: string;
  sizeBytes: number;
  mimeType: string;
  status: AttachmentStatus;
  error?: string;
}

/** The most a message's attachments may weigh together. */
export const MESSAGE_LIMIT_BYTES = 22 * 1024 * 1024;
export const INCOMPLETE_UPLOAD = 'Attachment upload returned incomplete metadata. Re-attach the file.';
export const OVER_LIMIT = 'Attachment exceeds the 22 MB message limit.';
export const ATTACH_FAILED = "Couldn't attach this file. Try again.";

/** The upload answer, in either spelling of its keys; anything missing makes it unusable. */
export function readUploadResponse(value: unknown): AttachmentItem {
  const fields = isRecord(value) ? value : {};
  const token = textOrNull(fields.attachmentToken) ?? textOrNull(fields.attachment_token);
  const name = textOrNull(fields.filename);
  const mimeType = textOrNull(fields.mimeType) ?? textOrNull(fields.mime_type);
  const size = fields.sizeBytes ?? fields.size_bytes;
  if (!token || !name || !mimeType || typeof size !== 'number' || !Number.isFinite(size)) throw new Error(INCOMPLETE_UPLOAD);
  return { id: token, token, name, sizeBytes: size, mimeType, status: 'ready' };
}

export async function pickAndUploadAttachment(): Promise<AttachmentItem | null> {
  try {
    return readUploadResponse(await invoke('attachment_pick_and_upload'));
  } catch (error) {
    if (/no file selected/i.test(errorMessageOf(error))) return null;
    throw error;
  }
}

export async function deleteAttachmentUpload(item: AttachmentItem): Promise<void> {
  if (item.token) await invoke('attachment_delete', { attachmentToken: item.token });
}

export async function retryAttachment(item: AttachmentItem): Promise<AttachmentItem | null> {
  return item.status === 'failed' ? pickAndUploadAttachment() : item;
}

export function formatAttachmentSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return '—';
  if (bytes < 1024) return `${Math.round(bytes)} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export const totalAttachmentBytes = (list: AttachmentItem[]) =>
  list.reduce((sum, item) => sum + (Number.isFinite(item.sizeBytes) && item.sizeBytes > 0 ? item.sizeBytes : 0), 0);

export const attachmentsNotReady = (list: AttachmentItem[]) =>
  list.some((item) => item.status === 'uploading' || item.status === 'failed' || !item.token);

export const readyAttachmentTokens = (list: AttachmentItem[]) =>
  list.filter((item) => item.status === 'ready' && item.token).map((item) => item.token);

/** The strip shows a failure's own words only when they tell the user something about the file. */
export function attachmentErrorText(error: unknown): string {
  const text = errorMessageOf(error);
  return /limit|too large|file type|empty file|exceeds/i.test(text) ? text : ATTACH_FAILED;
}

/**
 * Adds a fresh upload: a file of the same name and size is replaced (so it does not count against the limit), and
 * an upload that would take the message over the limit is refused and deleted again.
 */
export async function addUpload(list: AttachmentItem[], item: AttachmentItem): Promise<AttachmentItem[]> {
  const kept = list.filter((entry) => entry.name !== item.name || entry.sizeBytes !== item.sizeBytes);
  if (totalAttachmentBytes(kept) + item.sizeBytes > MESSAGE_LIMIT_BYTES) {
    await deleteAttachmentUpload(item).catch(() => {});
    throw new Error(OVER_LIMIT);
  }
  return [...kept, item];
}
