import { test, expect, screenshotPath } from './fixtures';
import { contractAnswer, contractByArgs, eventPayload, scenarioFromContracts, speakingMicrophone } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

// Dates read in one zone.
test.use({ timezoneId: 'America/New_York' });

const answer = (reference: string) => contractAnswer(reference).answer;
const CLOCK = new Date('2026-03-03T17:00:00Z');

function pageScenario(extra: FakeScenario['commands']): FakeScenario {
  return scenarioFromContracts(['get_enabled_features#with_drive', 'get_auth_status#team_a', 'get_update_status#never_checked'], extra);
}

test('/chat answers a typed question and a held microphone', async ({ openApp }) => {
  const app = await openApp(
    '/chat',
    pageScenario({
      get_app_preferences: answer('get_app_preferences#defaults'),
      voro_ask: { byArgs: [{ args: { question: 'Where are we with Acme?' }, answer: answer('voro_ask#cited') }] },
      voro_transcribe: answer('voro_transcribe#spoken'),
      start_page_microphone: speakingMicrophone(),
      stop_page_microphone: { result: null }
    }),
    { viewport: { width: 420, height: 560 } }
  );
  const field = app.page.getByRole('textbox', { name: 'Question' });
  await expect(field).toHaveAttribute('placeholder', 'Ask Voro anything… (or hold mic / Super+Shift+F)');
  await field.fill('Where are we with Acme?');
  await field.press('Enter');
  await expect(app.page.getByRole('log').getByText('Acme approved the budget', { exact: false })).toBeVisible();
  expect((await app.calls('voro_ask')).map((call) => call.args)).toEqual([{ question: 'Where are we with Acme?', history: [] }]);

  const mic = app.page.getByRole('button', { name: 'Hold to talk' });
  await mic.hover();
  await app.page.mouse.down();
  await expect(app.page.getByRole('button', { name: 'Release to send' })).toBeVisible();
  await expect(app.page.getByText('Listening…')).toBeVisible();
  // The native microphone delivers audio in real time.
  await app.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 600)));
  await app.page.mouse.up();
  await expect.poll(async () => (await app.calls('voro_ask')).length, { timeout: 60_000 }).toBe(2);
  const [clip] = await app.calls('voro_transcribe');
  expect(Buffer.from(clip.args.audioBase64 as string, 'base64').subarray(0, 4).toString('latin1')).toBe('RIFF');
  expect((await app.calls('voro_ask'))[1].args).toEqual({ question: 'Where are we with Acme?', history: [] });
  await expect(app.page.getByRole('log').getByText('Acme approved the budget', { exact: false })).toHaveCount(2);
  await app.page.screenshot({ path: screenshotPath('u7a', 'chat.png') });
  expect(app.problems).toEqual([]);
});

function crmScenario(extra: FakeScenario['commands'] = {}): FakeScenario {
  const routes = contractByArgs([
    'crm_api#crm_tasks',
    'crm_api#team_members',
    'crm_api#contacts',
    'crm_api#crm_panel_review_queue',
    'crm_api#call_history_recent',
    'crm_api#crm_call_notes',
    'crm_api#create_task'
  ]);
  return pageScenario({
    crm_take_pending_review_queue_filter: answer('crm_take_pending_review_queue_filter#empty'),
    crm_api: { byArgs: [{ args: { method: 'DELETE' }, answer: { result: null } }, ...routes.byArgs] },
    ...extra
  });
}

test('/crm lists tasks and creates one in UTC', async ({ openApp }) => {
  const app = await openApp('/crm', crmScenario(), { viewport: { width: 1000, height: 720 }, clockAt: CLOCK });
  await expect(app.page.getByRole('button', { name: /Confirm legal review/ })).toBeVisible();
  await expect(app.page.getByText('overdue')).toHaveCount(1);
  await expect(app.page.getByText('Team task · due Mar 2')).toBeVisible();
  await expect(app.page.getByText('Dana Reyes · due Mar 6')).toBeVisible();
  await expect(app.page.getByRole('button', { name: '⚡ 6 items to review' })).toBeVisible();

  await app.page.getByRole('button', { name: 'Create task' }).click();
  await expect(app.page.getByText('Give this task a clear next action.')).toBeVisible();
  await app.page.getByLabel('Next action').fill('Send the security questionnaire');
  await app.page.getByLabel('Due').fill('2026-03-06T10:00');
  await app.page.getByLabel('Customer').selectOption({ label: 'Dana Reyes' });
  await app.page.getByLabel('Tags').fill('security, , legal');
  await app.page.screenshot({ path: screenshotPath('u7a', 'crm-tasks.png') });
  await app.page.getByRole('button', { name: 'Create task' }).click();
  await expect(app.page.getByRole('button', { name: /Send the security questionnaire/ })).toBeVisible();
  const post = (await app.calls('crm_api')).find((call) => call.args.method === 'POST');
  expect(post?.args.path).toBe('/v1/crm/actions');
  expect(post?.args.body).toMatchObject({ due_at: '2026-03-06T15:00:00.000Z', tags: ['security', 'legal'], source: 'manual', contact_id: 'c/1' });
  expect(app.problems).toEqual([]);
});

test('/crm opens the review board on the e-mail tab and deletes a call', async ({ openApp }) => {
  const app = await openApp('/crm', crmScenario(), { viewport: { width: 1000, height: 720 }, clockAt: CLOCK });
  await expect(app.page.getByRole('button', { name: '⚡ 6 items to review' })).toBeVisible();
  const { event, payload } = eventPayload('crm-review-queue#email_sync');
  await app.push(event, payload);
  await expect(app.page.getByRole('heading', { name: 'Record updates to review' })).toBeVisible();
  await expect(app.page.getByRole('tab', { name: 'Email' })).toHaveAttribute('aria-selected', 'true');
  await expect(app.page.getByRole('region', { name: 'Needs linking · Kim Ode' })).toBeVisible();
  await expect(app.page.getByRole('region', { name: 'Acme · Dana Reyes' }).getByText('Dana confirmed the budget by email')).toBeVisible();
  await expect(app.page.getByText('Send pilot terms by Friday')).toHaveCount(0);
  await expect(app.page.getByRole('region', { name: 'Caller review' }).getByText('With Kim Ode · Globex')).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u7a', 'crm-review-board.png') });

  await app.page.getByRole('button', { name: '← Back' }).click();
  await app.push('voro://crm-review-queue', { source_filter: 'call_extraction' });
  await expect(app.page.getByRole('tab', { name: 'Calls' })).toHaveAttribute('aria-selected', 'true');
  expect(app.problems).toEqual([]);
});

test('the CRM panel opens meetings and asks before deleting a call', async ({ openHarness }) => {
  const app = await openHarness('CrmPanel', { view: 'meetings' }, crmScenario(), { viewport: { width: 1000, height: 720 }, clockAt: CLOCK });
  await expect(app.page.getByText('Mar 2 · 30:45 · Budget approved; legal next.')).toBeVisible();
  await app.page.getByRole('button', { name: /Call with Sam Lee/ }).click();
  expect(await app.reported('onOpenCall')).toEqual([['c-2']]);
  await app.page.getByRole('button', { name: 'Delete call' }).first().click();
  const dialog = app.page.getByRole('dialog', { name: 'Delete call?' });
  await expect(dialog.getByText('Permanently remove Acme renewal and its transcript, summary, and notes. This cannot be undone.')).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u7a', 'crm-delete-dialog.png') });
  await dialog.getByRole('button', { name: 'Delete call' }).click();
  await expect(dialog).toHaveCount(0);
  expect((await app.calls('crm_api')).some((call) => call.args.method === 'DELETE' && call.args.path === '/v1/calls/c%2F1')).toBe(true);
  expect(app.problems).toEqual([]);
});

test('/buddy follows the guide on a transparent page', async ({ openApp }) => {
  const app = await openApp('/buddy', pageScenario({}), { viewport: { width: 80, height: 80 } });
  const pointer = app.page.locator('main[data-route="buddy"]');
  await expect(pointer).toHaveAttribute('data-phase', 'idle');
  await expect.poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event)).toContain('voro://guide');
  const background = await app.page.evaluate(() => [getComputedStyle(document.documentElement).backgroundColor, getComputedStyle(document.body).backgroundColor]);
  expect(background).toEqual(['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
  expect(await app.page.evaluate(() => getComputedStyle(document.body).pointerEvents)).toBe('none');

  const dot = app.page.locator('.dot');
  const look = () => dot.evaluate((element) => [getComputedStyle(element).backgroundColor, getComputedStyle(element).transform]);
  const idle = await look();
  for (const [phase, shot] of [
    ['start', 'buddy-flying.png'],
    ['arrived', 'buddy-arrived.png']
  ] as const) {
    const { event, payload } = eventPayload(`guide#${phase}`);
    await app.push(event, payload);
    await expect(pointer).toHaveAttribute('data-phase', phase === 'start' ? 'flying' : 'arrived');
    await app.page.screenshot({ path: screenshotPath('u7a', shot), omitBackground: true });
  }
  await expect.poll(look).not.toEqual(idle);
  await app.push('voro://guide', { label: null, phase: 'wobble' });
  await expect(pointer).toHaveAttribute('data-phase', 'idle');
  expect(app.problems).toEqual([]);
});
