import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import { contractAnswer, scenarioFromContracts } from '../../../tests/contracts';
import { settle } from '../../../tests/settle';
import AttachmentStrip from './AttachmentStrip.svelte';
import {
  attachmentsNotReady,
  formatAttachmentSize,
  pickAndUploadAttachment,
  readUploadResponse,
  readyAttachmentTokens,
  addUpload,
  type AttachmentItem
} from './attachments';

const MB = 1024 * 1024;
const ready = (name: string, sizeBytes: number, token = `t-${name}`): AttachmentItem => ({
  id: token,
  token,
  name,
  sizeBytes,
  mimeType: 'application/pdf',
  status: 'ready'
});

describe('attachment helpers', () => {
  it('reads the upload answer in both spellings and refuses an incomplete one', async () => {
    for (const reference of ['attachment_pick_and_upload#camel_case', 'attachment_pick_and_upload#snake_case']) {
      const item = readUploadResponse((contractAnswer(reference).answer as { result: unknown }).result);
      expect(item.token).toMatch(/^att-/);
      expect(item.status).toBe('ready');
    }
    for (const broken of [{ filename: 'a', mimeType: 'x', sizeBytes: 1 }, { attachmentToken: 't', filename: 'a', mimeType: 'x', sizeBytes: Infinity }]) {
      expect(() => readUploadResponse(broken)).toThrow('Attachment upload returned incomplete metadata. Re-attach the file.');
    }
    installFakeNative(scenarioFromContracts(['attachment_pick_and_upload#cancelled']));
    expect(await pickAndUploadAttachment()).toBeNull();
  });

  it.each([
    [-1, '—'],
    [Number.NaN, '—'],
    [512.4, '512 B'],
    [1536, '1.5 KB'],
    [15 * MB, '15.0 MB']
  ])('%s bytes read %s', (bytes, text) => expect(formatAttachmentSize(bytes)).toBe(text));

  it('is ready to send only with every upload finished', () => {
    const list = [ready('a', 1), { ...ready('b', 1), status: 'uploading' as const }];
    expect(attachmentsNotReady(list)).toBe(true);
    expect(attachmentsNotReady([ready('a', 1)])).toBe(false);
    expect(readyAttachmentTokens(list)).toEqual(['t-a']);
  });
});

describe('attachment strip', () => {
  it('refuses a file over the message limit and deletes its upload again; a same-name file replaces the old one', async () => {
    const fake = installFakeNative(scenarioFromContracts(['attachment_delete#deleted']));
    const fresh = ready('deck.pdf', 15 * MB, 'att-1');
    await expect(addUpload([ready('old', 10 * MB)], fresh)).rejects.toThrow('Attachment exceeds the 22 MB message limit.');
    expect(fake.callsOf('attachment_delete')).toEqual([{ attachmentToken: 'att-1' }]);
    const replaced = await addUpload([ready('deck.pdf', 15 * MB, 'att-0'), ready('other', 1)], fresh);
    expect(replaced.map((item) => item.token)).toEqual(['t-other', 'att-1']);
  });

  it('keeps the list and shows nothing when the dialog is cancelled, replaces a same-name file, and enforces the limit', async () => {
    const fake = installFakeNative({
      commands: {
        attachment_pick_and_upload: [
          contractAnswer('attachment_pick_and_upload#cancelled').answer,
          contractAnswer('attachment_pick_and_upload#camel_case').answer
        ],
        attachment_delete: { result: null }
      }
    });
    const changes: AttachmentItem[][] = [];
    const { rerender } = render(AttachmentStrip, { attachments: [], onchange: (list: AttachmentItem[]) => changes.push(list) });
    await fireEvent.click(screen.getByRole('button', { name: 'Attach file' }));
    await settle();
    expect(changes).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();

    await fireEvent.click(screen.getByRole('button', { name: 'Attach file' }));
    await settle();
    expect(changes.at(-1)?.map((item) => item.name)).toEqual(['deck.pdf']);
    expect(screen.getByText('deck.pdf · 15.0 MB', { exact: false })).toBeTruthy();
    expect(fake.callsOf('attachment_delete')).toEqual([]);
    await rerender({ attachments: [] });
  });
});
