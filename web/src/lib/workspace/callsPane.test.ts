import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import { contractAnswer } from '../../../tests/contracts';
import CallsPane from './CallsPane.svelte';
import CallPage from './CallPage.svelte';

afterEach(() => vi.useRealTimers());
const result = (reference: string) => (contractAnswer(reference).answer as { result: any }).result;

describe('calls pane', () => {
  it('never lets an older list answer overwrite a newer one', async () => {
    vi.useFakeTimers();
    installFakeNative({
      commands: {
        product_event: { result: null },
        crm_api: {
          byArgs: [
            { args: { path: '/v1/calls/history?limit=20' }, answer: { result: result('crm_api#history_first_page'), afterMs: 500 } },
            { args: { path: '/v1/calls/history?limit=20&q=acme' }, answer: { result: result('crm_api#history_search'), afterMs: 10 } }
          ]
        }
      }
    });
    render(CallsPane);
    await fireEvent.input(screen.getByPlaceholderText('Search past calls…'), { target: { value: 'acme' } });
    await vi.advanceTimersByTimeAsync(300);
    expect(screen.getAllByRole('button', { name: /^Open / }).map((row) => row.getAttribute('aria-label'))).toEqual(['Open Acme renewal']);
    await vi.advanceTimersByTimeAsync(600);
    expect(screen.getAllByRole('button', { name: /^Open / }).map((row) => row.getAttribute('aria-label'))).toEqual(['Open Acme renewal']);
  });
});

describe('call page', () => {
  it('renames only to a new, non-empty title', async () => {
    const onRename = vi.fn();
    render(CallPage, { props: { detail: result('crm_api#call_page'), onRename } });
    for (const text of ['   ', 'Acme renewal', 'Acme renewal — pilot']) {
      await fireEvent.click(screen.getByRole('button', { name: /^Rename / }));
      const field = screen.getByLabelText('Call title');
      await fireEvent.input(field, { target: { value: text } });
      await fireEvent.blur(field);
    }
    expect(onRename.mock.calls).toEqual([['Acme renewal — pilot']]);
  });
});
