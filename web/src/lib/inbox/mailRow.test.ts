import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import type { InboxRow } from '$lib/workspace/inbox';
import InboxMailRow from './InboxMailRow.svelte';
import { earlierCount, earlierToggleText, emptyCompose, readThreadMessages, replyAllOffered, threadAttachmentLabel, type ComposeState } from './mailRow';

const row = (fields: Record<string, unknown> = {}): InboxRow => ({ id: 'l1', sender_display: 'Dana Reyes', subject: 'Renewal', ...fields }) as InboxRow;
const compose = (fields: Partial<ComposeState> = {}): ComposeState => ({ ...emptyCompose(), ...fields });
const message = (fields: Record<string, unknown>) => readThreadMessages([{ sender_display: 'Dana', body: 'Hi', ...fields }])[0];

describe('mail row texts', () => {
  it.each([
    [[message({}), message({})], 0, 'Show 1 earlier message'],
    [[], 4, 'Show 3 earlier messages'],
    [[], 0, null]
  ])('a thread of %# shows %s', (messages, threadCount, text) => {
    const count = earlierCount(row({ thread_count: threadCount || undefined }), messages);
    expect(count > 0 ? earlierToggleText(count, false) : null).toBe(text);
  });

  it('offers reply-all when the last inbound mail had company, and sizes attachments', () => {
    expect(replyAllOffered([message({ to: ['me@x.com'], cc: ['ops@acme.com'] }), message({ is_rep: true })])).toBe(true);
    expect(replyAllOffered([message({ to: ['me@x.com'] })])).toBe(false);
    expect(threadAttachmentLabel({ filename: 'a.pdf', mime_type: 'application/pdf', size_bytes: 300, attachment_id: 'x' })).toBe('a.pdf · 1 KB');
    expect(threadAttachmentLabel({ filename: 'b.zip', mime_type: '', size_bytes: null, attachment_id: null })).toBe('b.zip · Attachment');
  });

  it.each([
    [{}, 'logo.png · image/png'],
    [{ size_bytes: 0 }, 'logo.png · image/png'],
    [{ size_bytes: -1 }, 'logo.png · image/png'],
    [{ size_bytes: 2048 }, 'logo.png · 2 KB']
  ])('labels an attachment read with %j by its type when its size is unknown', (size, label) => {
    const [attachment] = message({ attachments: [{ filename: 'logo.png', mime_type: 'image/png', ...size }] }).attachments;
    expect(threadAttachmentLabel(attachment)).toBe(label);
  });
});

describe('mail row', () => {
  it('reviews an approval row it cannot reply to instead of composing', async () => {
    installFakeNative({ commands: {} });
    const onRowActivate = vi.fn();
    const onSchedulingAction = vi.fn();
    render(InboxMailRow, {
      row: row({ attention: { action: 'reply', queue: 'needs_you' }, capabilities: { can_reply: false } }),
      compose: compose(),
      onRowActivate,
      onSchedulingAction
    });
    await fireEvent.click(screen.getByRole('button', { name: 'Review' }));
    expect(onRowActivate).toHaveBeenCalledOnce();
    expect(onSchedulingAction).not.toHaveBeenCalled();
  });

  it('takes the ghost draft with Tab and keeps Send disabled while an upload is unfinished', async () => {
    installFakeNative({ commands: {} });
    const onAcceptGhost = vi.fn();
    const uploading = { id: 't', token: 't', name: 'deck.pdf', sizeBytes: 10, mimeType: 'application/pdf', status: 'uploading' as const };
    const { rerender } = render(InboxMailRow, {
      row: row({ crm_contact_id: 'c1' }),
      compose: compose({ composing: true, ghost: 'Thanks Dana — Tuesday works.', ghostVisible: true }),
      onAcceptGhost
    });
    expect(screen.getByText('Thanks Dana — Tuesday works.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement).disabled).toBe(false);
    await fireEvent.keyDown(screen.getByRole('textbox', { name: 'Reply' }), { key: 'Tab' });
    expect(onAcceptGhost).toHaveBeenCalledOnce();

    await rerender({ compose: compose({ composing: false }) });
    await rerender({ compose: compose({ composing: true, body: 'Sure', attachments: [uploading] }) });
    expect(screen.queryByText('Thanks Dana — Tuesday works.')).toBeNull();
    expect((screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
