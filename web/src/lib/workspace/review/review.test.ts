import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../../tests/fake-native';
import { contractByArgs } from '../../../../tests/contracts';
import { editableFields } from '$lib/review/proposals';
import { ReviewData } from './reviewData.svelte';
import { batchTexts, filterForSource, ReviewTabModel } from './reviewTab.svelte';
import ReviewTab from './ReviewTab.svelte';

const QUEUE = ['crm_api#review_queue', 'crm_api#review_applied', 'crm_api#review_tasks'];

async function loadedTab(extra: string[] = []) {
  const fake = installFakeNative({ commands: { crm_api: contractByArgs([...QUEUE, ...extra, 'crm_api#contacts']) } });
  const counts: number[] = [];
  const composed: unknown[] = [];
  const tab = new ReviewTabModel(new ReviewData((count) => counts.push(count)), (prefill) => composed.push(prefill), () => {});
  await tab.load();
  return { fake, tab, counts, composed };
}

describe('review queue', () => {
  beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));
  afterEach(() => vi.restoreAllMocks());

  it('maps outside sources to filters and builds the batch texts', () => {
    expect([' Call_Extraction ', 'playbook', 'EMAIL', 'email_sync', 'revival', 'unlinked', 'activity', 'history', 'other', null].map(filterForSource)).toEqual([
      'calls', 'calls', 'email', 'email', 'revival', 'unlinked', 'history', 'history', 'all', 'all'
    ]);
    expect(batchTexts(3, 2, 'x', 'updates')).toEqual({ error: '3 applied. 2 failed and remain selected.', notice: '3 applied · 2 need attention' });
    expect(batchTexts(0, 2, 'Task owner is required', 'updates').error).toBe('Task owner is required');
    expect(batchTexts(0, 1, null, 'relationships').error).toBe('Voro could not apply those relationships. Try again.');
    expect(batchTexts(4, 0, null, 'updates')).toEqual({ error: '', notice: '4 applied successfully' });
  });

  it('applies five where two fail: those stay, marked failed and selected', async () => {
    const { tab, counts } = await loadedTab(['crm_api#review_apply_batch_two_failed']);
    expect(counts.at(-1)).toBe(9);
    await tab.applyBatch(['u/1', 'u-2', 'u-3', 'u-4', 'u-5'], 'updates');
    expect(tab.error).toBe('3 applied. 2 failed and remain selected.');
    expect(tab.notice).toBe('3 applied · 2 need attention');
    expect(tab.batchSelection).toEqual(['u-2', 'u-4']);
    const left = tab.data.updates.filter((update) => ['u/1', 'u-2', 'u-3', 'u-4', 'u-5'].includes(update.id));
    expect(left.map((update) => [update.id, update.status, update.error])).toEqual([
      ['u-2', 'failed', 'Task owner is required'],
      ['u-4', 'failed', 'Contact is locked']
    ]);
    expect(tab.data.applied.slice(0, 3).map((entry) => entry.id)).toEqual(['u-5', 'u-3', 'u/1']);
    expect(counts.at(-1)).toBe(6);
  });

  it('applies one through its encoded id and refuses an answer that is not "applied"', async () => {
    const { tab, fake } = await loadedTab(['crm_api#review_apply_encoded_id']);
    await tab.approve(tab.data.updates[0]);
    expect(fake.callsOf('crm_api').map((call) => call.path)).toContain('/v1/review/updates/u%2F1/apply');
    expect(tab.data.updates.some((update) => update.id === 'u/1')).toBe(false);

    fake.script({ crm_api: { result: { id: 'u-3', status: 'proposed', error: 'Stage is closed' } } });
    await tab.approve(tab.data.updates.find((update) => update.id === 'u-3')!);
    expect(tab.error).toBe('Stage is closed');
    fake.script({ crm_api: { result: { id: 'u-3', status: 'dismissed' } } });
    await tab.approve(tab.data.updates.find((update) => update.id === 'u-3')!);
    expect(tab.error).toBe('Voro could not apply that change.');
  });

  it('refuses a draft without contact or content, and a failed one with its error', async () => {
    const { tab, composed } = await loadedTab();
    const draft = tab.data.updates.find((update) => update.id === 'u-7')!;
    await tab.openDraft({ ...draft, contact_id: null });
    expect(tab.error).toBe('This draft is missing its contact or message content.');
    await tab.openDraft(tab.data.updates.find((update) => update.id === 'u-8')!);
    expect(tab.error).toBe('Gmail refused the message');
    expect(composed).toEqual([]);
  });

  it('marks a missing e-mail of a new contact as needed', async () => {
    const { tab } = await loadedTab();
    const fields = editableFields(tab.data.updates.find((update) => update.id === 'u-6')!);
    expect(fields.find((field) => field.key === 'proposed_contact.email')?.needed).toBe(true);
    expect(fields.find((field) => field.key === 'proposed_contact.first_name')?.needed).toBe(false);
  });

  it('offers Approve n only for several actionable updates and never on the email filter; a failed draft only dismisses', async () => {
    const { tab } = await loadedTab();
    render(ReviewTab, { review: tab });
    expect(await screen.findByRole('button', { name: /^Approve \d+$/ })).toBeTruthy();
    tab.setFilter('email');
    await vi.waitFor(() => expect(screen.queryByRole('button', { name: /^Approve \d+$/ })).toBeNull());
    tab.setFilter('revival');
    await vi.waitFor(() => expect(screen.queryByRole('button', { name: /^Approve \d+$/ })).toBeNull());
    tab.select('u-8');
    expect(await screen.findByRole('button', { name: 'Dismiss alert' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Open draft|Retry|Approve change/ })).toBeNull();
    tab.selectCall('call-u1');
    expect(await screen.findByRole('button', { name: 'Keep provisional' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Dismiss' })).toBeNull();
  }, 30_000);
});
