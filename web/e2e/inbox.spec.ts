import { test, expect, screenshotPath, type HarnessPage } from './fixtures';
import { commandContract, contractAnswer, scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

const NOW = new Date('2026-03-02T09:11:00Z');
const FAILING = ['loop-meeting', 'loop-news'];

function inboxScenario(extra: FakeScenario['commands'] = {}): FakeScenario {
  return scenarioFromContracts(['inbox_command_stack#inbox_five'], {
    ui_log: { result: null },
    inbox_sync_now: contractAnswer('inbox_sync_now#inbox_five').answer,
    inbox_thread: contractAnswer('inbox_thread#html_and_plain').answer,
    inbox_draft_reply: { result: { body: 'Thanks Dana — quote attached.' } },
    home_send_reply: contractAnswer('home_send_reply#sent').answer,
    inbox_loop_action: {
      byArgs: [
        ...FAILING.map((loopId) => ({ args: { loopId, action: 'mark_done' }, answer: { error: 'Gmail refused the change' } })),
        { args: {}, answer: { result: { ok: true } } }
      ]
    },
    // Attention decisions are off here: a row with one is marked done by the plain loop action.
    inbox_attention_mark_done: contractAnswer('inbox_attention_mark_done#feature_disabled').answer,
    ...extra
  });
}

const openInbox = (openHarness: (c: string, p: Record<string, unknown>, s: FakeScenario, o?: object) => Promise<HarnessPage>) =>
  openHarness('InboxWorkspace', { theme: 'light' }, inboxScenario(), { viewport: { width: 720, height: 580 }, clockAt: NOW });

// Blocked by design: the contact avatars' look-ups at an outside service (page policy), and the test's own page
// clock script, which the browser tries in every frame and the mail frame's sandbox refuses.
const BY_DESIGN = /unavatar|img-src|Failed to load resource|about:srcdoc' because the document's frame is sandboxed/;
const realProblems = (app: HarnessPage) => app.problems.filter((problem) => !BY_DESIGN.test(problem));

test('filters, an opened mail, a reply from the ghost draft, and mark done with undo', async ({ openHarness }) => {
  const app = await openInbox(openHarness);
  const filters = app.page.getByRole('group', { name: 'Inbox action type' });
  await expect(filters.getByRole('button')).toHaveText(['All', 'Reply · 1', 'Calendar · 1', 'Approval · 1']);
  await app.page.screenshot({ path: screenshotPath('u4a', 'inbox-list.png') });

  await app.page.getByRole('button', { name: 'Open Pricing for Q3' }).click();
  const opened = app.page.getByRole('region', { name: 'Email from Dana Reyes' });
  await expect(opened.locator('b', { hasText: 'Friday' })).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u4a', 'mail-reader.png') });
  expect((await app.calls('inbox_thread')).map((call) => call.args)).toEqual([{ loopId: 'loop-reply' }]);
  await app.page.getByRole('tab', { name: 'Original' }).click();
  await expect(app.page.locator('iframe[title="Original email design"]')).toHaveAttribute('sandbox', 'allow-same-origin');
  await app.page.screenshot({ path: screenshotPath('u4a', 'mail-original.png') });
  await app.page.getByRole('tab', { name: 'Reader' }).click();

  // Let the draft prefetch run, then reply: the service draft shows as a ghost that Tab takes.
  await app.page.clock.runFor(1_000);
  await opened.getByRole('button', { name: 'Reply', exact: true }).click();
  const box = app.page.getByRole('textbox', { name: 'Reply' });
  await expect(app.page.getByText('Thanks Dana — quote attached.')).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u4a', 'composer-ghost-attachments.png') });
  await box.press('Tab');
  await expect(box).toHaveValue('Thanks Dana — quote attached.');
  await app.page.getByRole('button', { name: 'Send' }).click();
  await expect.poll(async () => (await app.calls('home_send_reply')).map((call) => call.args)).toEqual([
    commandContract('home_send_reply').cases.sent.args
  ]);

  await app.page.locator('[data-loop-id="loop-handoff"]').getByRole('button', { name: 'Mark done' }).click();
  await expect(app.page.getByText('Marked done.')).toBeVisible();
  await expect(app.page.getByText('· Ctrl+Z')).toBeVisible();
  await app.page.clock.runFor(8_100);
  await expect(app.page.getByText('Marked done.')).toHaveCount(0);
  expect(realProblems(app)).toEqual([]);
});

test('a multi-line ghost draft stays inside the reply box, above its buttons', async ({ openHarness }) => {
  const draft = 'Hi Dana,\n\nThanks for the call. The Q3 quote is attached.\nIt covers the AE team of eight.\n\nBest,\nSam';
  const app = await openHarness(
    'InboxWorkspace',
    { theme: 'light' },
    inboxScenario({ inbox_draft_reply: { result: { body: draft } } }),
    { viewport: { width: 720, height: 580 }, clockAt: NOW }
  );
  await app.page.getByRole('button', { name: 'Open Pricing for Q3' }).click();
  await app.page.clock.runFor(1_000);
  await app.page.getByRole('region', { name: 'Email from Dana Reyes' }).getByRole('button', { name: 'Reply', exact: true }).click();
  const ghost = app.page.getByText('Thanks for the call.');
  await expect(ghost).toBeVisible();
  const box = app.page.getByRole('textbox', { name: 'Reply' });
  const bottom = async (locator: typeof box) => {
    const rect = await locator.boundingBox();
    return rect ? rect.y + rect.height : Number.NaN;
  };
  // The box grows to the draft it shows, and the buttons sit below both.
  await expect.poll(async () => (await bottom(ghost)) <= (await bottom(box))).toBe(true);
  const send = await app.page.getByRole('button', { name: 'Send' }).boundingBox();
  expect(send?.y).toBeGreaterThanOrEqual(await bottom(box));
  await app.page.screenshot({ path: screenshotPath('u4a', 'composer-ghost-multiline.png') });
  await box.press('Tab');
  await expect(box).toHaveValue(draft);
  expect(realProblems(app)).toEqual([]);
});

test('typing that replaces a long ghost draft leaves Send where it was', async ({ openHarness }) => {
  const draft = 'Hi Dana,\n\nThanks for the call. The Q3 quote is attached.\nIt covers the AE team of eight.\n\nBest,\nSam';
  const app = await openHarness(
    'InboxWorkspace',
    { theme: 'light' },
    inboxScenario({ inbox_draft_reply: { result: { body: draft } } }),
    { viewport: { width: 720, height: 580 }, clockAt: NOW }
  );
  await app.page.getByRole('button', { name: 'Open Pricing for Q3' }).click();
  await app.page.clock.runFor(1_000);
  await app.page.getByRole('region', { name: 'Email from Dana Reyes' }).getByRole('button', { name: 'Reply', exact: true }).click();
  await expect(app.page.getByText('Thanks for the call.')).toBeVisible();
  const send = app.page.getByRole('button', { name: 'Send' });
  const top = async () => (await send.boundingBox())?.y ?? Number.NaN;
  await expect.poll(top).toBeGreaterThan(0);
  const before = await top();
  await app.page.getByRole('textbox', { name: 'Reply' }).pressSequentially('Sounds good.');
  await expect(app.page.getByText('Thanks for the call.')).toBeHidden();
  await app.page.clock.runFor(100);
  expect(Math.abs((await top()) - before)).toBeLessThanOrEqual(1);
  expect(realProblems(app)).toEqual([]);
});

test('"Draft saved" appears without moving the composer\'s buttons', async ({ openHarness }) => {
  const app = await openInbox(openHarness);
  await app.page.locator('[data-loop-id="loop-reply"]').getByRole('button', { name: 'Reply', exact: true }).click();
  const buttons = () => Promise.all(['Cancel', 'Send'].map((name) => app.page.getByRole('button', { name, exact: true }).boundingBox()));
  const saved = app.page.getByText('Draft saved', { exact: true });
  await expect(saved).toHaveCSS('opacity', '0');
  const before = await buttons();
  await app.page.getByRole('textbox', { name: 'Reply' }).pressSequentially('Sounds good');
  await expect(saved).toHaveCSS('opacity', '1');
  expect(await buttons()).toEqual(before);
});

test('a bulk archive with two failures shows the results rail', async ({ openHarness }) => {
  const app = await openInbox(openHarness);
  const boxes = app.page.getByRole('checkbox', { name: /for bulk archive/ });
  await expect(boxes).toHaveCount(5);
  for (const box of await boxes.all()) await box.check();
  const selected = app.page.getByRole('region', { name: 'Selected messages' });
  await expect(selected).toContainText('5 messages selected');
  await selected.getByRole('button', { name: 'Archive 5' }).click();
  await app.page.getByRole('region', { name: 'Confirm archive' }).getByRole('button', { name: 'Archive 5' }).click();
  const results = app.page.getByRole('region', { name: 'Bulk archive results' });
  await expect(results).toContainText('Archived 3 of 5 messages');
  await expect(results).toContainText('2 messages couldn’t be archived.');
  await expect(results.getByRole('button', { name: 'Retry failed · 2' })).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u4a', 'bulk-results.png') });
  expect(realProblems(app)).toEqual([]);
});
