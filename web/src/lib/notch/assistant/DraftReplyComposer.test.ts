import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { settle } from '../../../../tests/settle';
import DraftReplyComposer from './DraftReplyComposer.svelte';

const callbacks = () => ({ onCopy: vi.fn(), onRefine: vi.fn(), onDismiss: vi.fn() });

describe('draft reply composer', () => {
  it("takes Voro's draft with Tab only while the body is blank", async () => {
    render(DraftReplyComposer, { props: { ghost: 'Thanks Dana, Tuesday works.', ...callbacks() } });
    const area = screen.getByLabelText('Draft reply') as HTMLTextAreaElement;
    expect(screen.getByText(/take Voro's draft/)).toBeTruthy();
    expect((await fireEvent.keyDown(area, { key: 'Tab' })) === false).toBe(true);
    expect(area.value).toBe('Thanks Dana, Tuesday works.');
    expect(screen.queryByText(/take Voro's draft/)).toBeNull();

    await fireEvent.input(area, { target: { value: 'My own words' } });
    expect(await fireEvent.keyDown(area, { key: 'Tab' })).toBe(true);
    expect(area.value).toBe('My own words');
  });

  it('keeps Copy disabled while an attachment failed', async () => {
    const failed = { id: 'a1', token: '', name: 'deck.pdf', sizeBytes: 10, mimeType: 'application/pdf', status: 'failed' as const };
    render(DraftReplyComposer, { props: { body: 'Hello', attachments: [failed], ...callbacks() } });
    expect((screen.getByRole('button', { name: 'Copy' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Refine' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('offers a wiki suggestion again after its save failed, and marks it saved once it worked', async () => {
    const onSaveWikiFact = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce(undefined);
    render(DraftReplyComposer, {
      props: { body: 'Hi', wikiSuggestions: [{ fact_key: 'budget', label: 'Budget: 40k', value: '40k' }], onSaveWikiFact, ...callbacks() }
    });
    await fireEvent.click(screen.getByRole('button', { name: 'Budget: 40k' }));
    await settle();
    const again = screen.getByRole('button', { name: 'Budget: 40k' }) as HTMLButtonElement;
    expect(again.disabled).toBe(false);
    await fireEvent.click(again);
    await settle();
    expect((screen.getByRole('button', { name: 'Saved' }) as HTMLButtonElement).disabled).toBe(true);
    expect(onSaveWikiFact).toHaveBeenCalledTimes(2);
  });
});
