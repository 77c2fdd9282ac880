import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import { contractAnswer } from '../../../tests/contracts';
import InboxWorkspace from './InboxWorkspace.svelte';
import { InboxTiming, UNREADABLE_INBOX_TEXT } from './inboxWorkspace.svelte';

beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse('2026-03-02T09:11:00Z') });
});
afterEach(() => {
  vi.useRealTimers();
});

// A page with mail still being triaged: while the view is active it is read again every 2 s until it is not.
function pendingInbox() {
  const page = contractAnswer('inbox_command_stack#inbox_five').answer as { result: Record<string, unknown> };
  return installFakeNative({
    commands: {
      inbox_command_stack: { result: { ...page.result, pending_count: 2 } },
      inbox_sync_now: { result: { ...page.result, pending_count: 2 } },
      ui_log: { result: null }
    }
  });
}

describe('inbox view in a closed workspace', () => {
  it('polls nothing while inactive, and catches up with what fell due once active again', async () => {
    const fake = pendingInbox();
    const view = render(InboxWorkspace, { props: { active: true } });
    await vi.advanceTimersByTimeAsync(InboxTiming.pendingPollMs * 2);
    const reads = () => fake.callsOf('inbox_command_stack').length;
    const whileOpen = reads();
    expect(whileOpen).toBeGreaterThanOrEqual(3);  // the first load and two polls

    await view.rerender({ active: false });
    const atClose = reads();
    await vi.advanceTimersByTimeAsync(InboxTiming.syncMs * 2);
    expect(reads()).toBe(atClose);
    expect(fake.callsOf('inbox_sync_now')).toHaveLength(0);

    await view.rerender({ active: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(reads()).toBe(atClose + 1);
    expect(fake.callsOf('inbox_sync_now')).toHaveLength(1);
    view.unmount();
  });
});

describe('inbox view while the service answers what cannot be read', () => {
  it('shows the line above the rows it keeps', async () => {
    const page = contractAnswer('inbox_command_stack#inbox_five').answer;
    const refused = { error: 'http: error decoding response body' };
    installFakeNative({ commands: { inbox_command_stack: [page, refused], inbox_sync_now: refused, ui_log: { result: null } } });
    const view = render(InboxWorkspace, { props: { active: true } });
    await vi.advanceTimersByTimeAsync(0);
    expect(screen.queryByRole('status')).toBeNull();
    await vi.advanceTimersByTimeAsync(InboxTiming.syncMs);
    for (let turn = 0; turn < 20; turn += 1) await vi.advanceTimersByTimeAsync(1);
    expect(screen.getByRole('status').textContent).toBe(UNREADABLE_INBOX_TEXT);
    expect(screen.getAllByRole('listitem')).toHaveLength(5);
    view.unmount();
  });
});

describe('inbox view whose first load failed', () => {
  it('shows the failure alone, with Retry, and the inbox once Retry loads it', async () => {
    const page = contractAnswer('inbox_command_stack#inbox_five').answer;
    const refused = { error: 'http: error decoding response body' };
    installFakeNative({ commands: { inbox_command_stack: [refused, page], inbox_sync_now: refused, ui_log: { result: null } } });
    const view = render(InboxWorkspace, { props: { active: true } });
    for (let turn = 0; turn < 20; turn += 1) await vi.advanceTimersByTimeAsync(1);
    expect(screen.getByRole('alert').textContent).toContain('try again in a moment');
    expect(screen.queryByText('Loading…')).toBeNull();

    screen.getByRole('button', { name: 'Retry' }).click();
    for (let turn = 0; turn < 20; turn += 1) await vi.advanceTimersByTimeAsync(1);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getAllByRole('listitem')).toHaveLength(5);
    view.unmount();
  });
});
