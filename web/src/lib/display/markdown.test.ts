import { describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/svelte';
import MarkdownView from './MarkdownView.svelte';

describe('Markdown view', () => {
  it('renders headings, task lists and no raw HTML or detected links', async () => {
    const markdown = '# Plan\n\n- [x] Send pricing\n- [ ] Book demo\n\n<b>bold?</b> see https://example.com\n\n#### Deep';
    const { container } = render(MarkdownView, { markdown });
    await vi.waitFor(() => expect(container.querySelector('h1')?.textContent).toBe('Plan'), { timeout: 5000 });
    expect(container.querySelectorAll('ul[data-type="taskList"] li')).toHaveLength(2);
    expect(container.querySelector('[contenteditable="true"]')).toBeNull();
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('a')).toBeNull();
    expect(container.querySelector('h4')).toBeNull();
  });

  it('replaces the document only when the Markdown changed', async () => {
    const { container, rerender } = render(MarkdownView, { markdown: 'First' });
    await vi.waitFor(() => expect(container.textContent).toContain('First'), { timeout: 5000 });
    const paragraph = container.querySelector('p');
    await rerender({ markdown: 'First' });
    expect(container.querySelector('p')).toBe(paragraph);
    await rerender({ markdown: 'Second' });
    await vi.waitFor(() => expect(container.textContent).toContain('Second'));
  });
});
