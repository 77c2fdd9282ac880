import { expectFocusVisibleAll } from './focusRing';
import { test, expect, screenshotPath, type AppPage } from './fixtures';
import { contractAnswer, contractByArgs, scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

test.use({ timezoneId: 'America/New_York' });

const answer = (reference: string) => contractAnswer(reference).answer;
const CLOCK = new Date('2026-03-03T17:00:00Z');
const quiet = { result: null };
const VIEWPORT = { width: 1280, height: 900 };

const MEMBERS = {
  result: {
    team_name: 'Acme',
    members: [
      { user_id: 'user-manager', name: 'Morgan Lead', sales_role: 'manager', is_self: true },
      { user_id: 'user-sdr', name: 'Sam Sdr', sales_role: 'sdr', is_self: false },
      { user_id: 'user-ae1', name: 'Avery Ae', sales_role: 'ae', is_self: false },
      { user_id: 'user-ae2', name: 'Blake Ae', sales_role: 'ae', is_self: false }
    ]
  }
};

function settingsScenario(seat: string, extra: FakeScenario['commands'] = {}): FakeScenario {
  const routes = contractByArgs(['crm_api#review_six_proposed', 'crm_api#history_library_first', 'crm_api#history_library_next', 'crm_api#call_detail', 'crm_api#call_segments', 'crm_api#call_notes', 'crm_api#call_review_updates']);
  return scenarioFromContracts(
    [
      'get_enabled_features#act_and_scheduling',
      'get_auth_status#team_a',
      'get_update_status#never_checked',
      'get_permission_status#all_but_calendar',
      'refresh_auth_status#signed_in',
      'get_voro_state#idle',
      'crm_take_pending_call_page#empty',
      `get_session_authorization#${seat}`,
      'handoff_list_team#with_briefs',
      'handoff_list_inbox#with_briefs',
      'home_calendar_google#acme_today',
      'precall_dossier#waiting_on_you',
      'email_sync_status#backfilling',
      'voro_draft_reply#waiting_on_you'
    ],
    {
      app_take_pending_section: quiet,
      product_event: quiet,
      team_list_members: MEMBERS,
      inbox_command_stack: answer('inbox_command_stack#empty_complete'),
      inbox_needs_you: { result: [] },
      revival_insights: { result: { candidates: [] } },
      handoff_reassign: quiet,
      handoff_accept: quiet,
      crm_open_review_queue: quiet,
      notch_open_records: quiet,
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/review/updates?status=proposed&limit=100' }, answer: { result: [{ id: 'ru-1' }, { id: 'ru-2' }] } },
          { args: { method: 'GET', path: '/v1/calls/history?limit=5' }, answer: { result: { items: [] } } },
          { args: { method: 'GET', path: '/v1/promises' }, answer: { result: { you_owe: [], they_owe: [] } } },
          { args: { method: 'POST' }, answer: { result: { status: 'applied' } } },
          ...routes.byArgs
        ]
      },
      ...extra
    }
  );
}

async function openSettings(openApp: (path: string, scenario: FakeScenario, options?: object) => Promise<AppPage>, scenario: FakeScenario) {
  const app = await openApp('/settings', scenario, { viewport: VIEWPORT, clockAt: CLOCK });
  await expect(app.page.getByRole('heading', { name: 'Home', exact: true })).toBeVisible();
  return app;
}

test('a manager oversees the team hand-offs and reassigns one', async ({ openApp }) => {
  const app = await openSettings(openApp, settingsScenario('owner'));
  const page = app.page;
  await expect(page.getByRole('navigation', { name: 'Voro' }).getByText('Beta')).toBeVisible();
  await expect(page.getByLabel('2 to review')).toBeVisible();
  const team = page.getByRole('region', { name: 'Team hand-offs' });
  await expect(team.getByText('2 pending', { exact: true })).toBeVisible();
  await expect(team.locator('.hb-tag.stuck')).toHaveCount(1);
  await expect(team.getByText('>24h pending')).toBeVisible();
  await expect(team.getByText('Reason: Not a fit for my book right now')).toBeVisible();
  await expect(page.getByTitle('Gmail backfill in progress')).toHaveText('Learning from email… 42/120');
  await page.screenshot({ path: screenshotPath('u7b', 'home-manager.png'), fullPage: true });

  await team.getByRole('button', { name: 'Reassign' }).first().click();
  await expect(team.getByLabel('Reassign to AE')).toHaveValue('user-ae2');
  await team.getByRole('button', { name: 'Confirm reassign' }).click();
  await expect.poll(async () => (await app.calls('handoff_reassign')).map((call) => call.args)).toEqual([{ handoffId: 'h-stuck', toUserId: 'user-ae2' }]);
  expect(app.problems.filter((problem) => !problem.includes('unavatar'))).toEqual([]);
});

test('an account executive accepts an incoming hand-off and drafts the reply the brief suggests', async ({ openApp }) => {
  const app = await openSettings(openApp, settingsScenario('member'));
  const page = app.page;
  await expect(page.getByRole('region', { name: 'Team hand-offs' })).toHaveCount(0);
  const incoming = page.getByRole('region', { name: 'Incoming hand-offs' });
  await incoming.getByRole('button', { name: 'Read brief' }).click();
  await expect(incoming.getByText('Budget:')).toBeVisible();
  await incoming.getByRole('button', { name: 'Accept' }).click();
  await expect(incoming.getByText('Dana Reyes is yours.')).toBeVisible();
  await page.screenshot({ path: screenshotPath('u7b', 'home-ae.png'), fullPage: true });

  const card = page.getByRole('region', { name: 'Pre-meeting brief' });
  await expect(card).toHaveAttribute('data-state', 'ready');
  await expect(card.getByText('Your 2:00 PM — Dana Reyes, Acme.')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Full brief' })).toHaveCount(0);
  await card.screenshot({ path: screenshotPath('u7b', 'precall-card-ready.png') });
  await card.getByRole('button', { name: 'Clear it — draft the reply' }).click();
  await expect.poll(async () => (await app.calls('voro_draft_reply')).map((call) => call.args)).toEqual([contractByArgs(['voro_draft_reply#waiting_on_you']).byArgs[0].args]);
  expect(app.problems.filter((problem) => !problem.includes('unavatar'))).toEqual([]);
});

test('without Gmail and a meeting the brief asks to connect, and a clear calendar says so', async ({ openApp }) => {
  const app = await openSettings(
    openApp,
    settingsScenario('member', { inbox_command_stack: answer('inbox_command_stack#disconnected'), precall_dossier: answer('precall_dossier#nobody') })
  );
  const card = app.page.getByRole('region', { name: 'Pre-meeting brief' });
  await expect(card).toHaveAttribute('data-state', 'not_connected');
  await expect(card.getByText('Calendar context is shown above. Link Gmail to add recent messages and open loops.')).toBeVisible();
  await expect(card.getByRole('button', { name: 'Connect Calendar' })).toHaveCount(0);
  await card.screenshot({ path: screenshotPath('u7b', 'precall-card-not-connected.png') });
  await card.getByRole('button', { name: 'Connect Gmail' }).click();
  await expect(app.page.getByRole('dialog', { name: 'Settings' }).getByRole('heading', { name: 'Integrations' })).toBeVisible();
  expect(app.problems.filter((problem) => !problem.includes('unavatar'))).toEqual([]);
});

test('the post-call card applies every update it filed', async ({ openApp }) => {
  const scenario = settingsScenario('member');
  const crm = scenario.commands.crm_api as { byArgs: { args: Record<string, unknown>; answer: unknown }[] };
  crm.byArgs.unshift(
    { args: { method: 'GET', path: '/v1/calls/history?limit=5' }, answer: { result: { items: [{ id: 'c/1', title: 'Acme renewal', started_at: '2026-03-03T16:00:00Z', ended_at: '2026-03-03T16:30:00Z', contact_name: 'Dana Reyes' }] } } },
    { args: { method: 'GET', path: '/v1/review/updates?call_id=c%2F1&status=proposed&limit=10' }, answer: { result: [{ id: 'ru-1', summary: 'Send pilot terms by Friday' }, { id: 'ru-2', summary: 'Move Acme renewal to Proposal' }] } },
    { args: { method: 'GET', path: '/v1/review/updates?call_id=c%2F1&status=proposed&limit=20' }, answer: { result: [{ id: 'ru-1' }, { id: 'ru-2' }] } }
  );
  const app = await openSettings(openApp, scenario);
  const card = app.page.getByRole('region', { name: 'Call ended' });
  await expect(card.getByText('Voro filed 2 things')).toBeVisible();
  await card.screenshot({ path: screenshotPath('u7b', 'postcall-card.png') });
  await card.getByRole('button', { name: 'Apply all' }).click();
  await expect(card.getByText('Voro filed 2 things')).toHaveCount(0);
  expect(app.problems.filter((problem) => !problem.includes('unavatar'))).toEqual([]);
});

test('navigation opens the modal, the notch records and the calls library with a call page', async ({ openApp }) => {
  const app = await openSettings(openApp, settingsScenario('member'));
  const page = app.page;
  await app.push('voro://app-navigate', { section: 'agents' });
  const modal = page.getByRole('dialog', { name: 'Settings' });
  await expect(modal.getByRole('heading', { name: 'Integrations' })).toBeVisible();
  await page.screenshot({ path: screenshotPath('u7b', 'settings-modal-integrations.png') });
  await modal.getByRole('button', { name: 'Close settings' }).click();
  await expect(modal).toHaveCount(0);

  // The modal holds the keyboard: Tab goes round inside it, never to the page behind, and closing gives the focus
  // back to the control that opened it.
  const opener = page.getByRole('button', { name: '⌘ Settings' });
  await opener.click();
  await expect(modal.getByRole('button').first()).toBeFocused();
  for (const key of [...Array(30).fill('Tab'), ...Array(10).fill('Shift+Tab')]) {
    await page.keyboard.press(key);
    expect(await modal.evaluate((dialog) => dialog.contains(document.activeElement)), `focus after ${key}`).toBe(true);
  }
  await expectFocusVisibleAll(page, 'the settings modal');
  await page.keyboard.press('Escape');
  await expect(modal).toHaveCount(0);
  await expect(opener).toBeFocused();

  await app.push('voro://app-navigate', { section: 'accounts' });
  await expect.poll(async () => (await app.calls('notch_open_records')).map((call) => call.args)).toEqual([{ subTab: 'accounts', contactId: null }]);

  await page.getByRole('button', { name: '☎ Calls' }).click();
  await expect(page.getByRole('button', { name: /Discovery call 1\b/ })).toBeVisible();
  await expect(page.getByRole('button', { name: /Older call 16/ })).toHaveCount(0);
  await page.getByRole('button', { name: /Discovery call 1\b/ }).hover();
  await page.mouse.wheel(0, 4000);
  await expect(page.getByRole('button', { name: /Older call 16/ })).toBeVisible();
  await page.screenshot({ path: screenshotPath('u7b', 'calls-library.png') });
  expect((await app.calls('crm_api')).map((call) => call.args.path)).toContain('/v1/calls/history?limit=20&before=cursor-2');

  await app.push('voro://call-page-open', { call_id: 'c/1', anchor_review: false });
  await expect(page.getByRole('heading', { name: 'Acme renewal' })).toBeVisible();
  const rail = page.getByRole('complementary', { name: 'Live transcript' });
  await expect(rail.getByText('Happy to. Pricing is our main worry.')).toBeVisible();
  await page.screenshot({ path: screenshotPath('u7b', 'call-page-rail.png') });
  await rail.getByRole('button', { name: 'Collapse transcript' }).click();
  await expect.poll(async () => (await app.calls('set_transcript_rail_open')).map((call) => call.args)).toEqual([{ open: false }]);
  expect(app.problems.filter((problem) => !problem.includes('unavatar'))).toEqual([]);
});
