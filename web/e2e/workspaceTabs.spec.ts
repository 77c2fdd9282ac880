import { test, expect, screenshotPath } from './fixtures';
import { contractAnswer, contractByArgs } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';
import { answer, openNotch, push, realProblems, workspaceScenario } from './workspaceScenario';

// The calendar and the greeting read local time: the zone is fixed so the day and the hour are known.
test.use({
  timezoneId: 'UTC',
  launchOptions: {
    executablePath: process.env.VORO_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']
  }
});

const MEETING_START = Date.parse('2026-03-02T10:00:00Z');
const BEFORE_MEETING = new Date(MEETING_START - 119 * 60_000);
const shot = (name: string) => screenshotPath('u5c', name);

const meeting = {
  id: 'evt-1',
  title: 'Intro with Northwind',
  startMs: MEETING_START,
  endMs: MEETING_START + 30 * 60_000,
  meetingUrl: 'https://meet.example/abc',
  attendeeCount: 1,
  attendees: [{ name: 'Sam Lee', email: 'sam@northwind.example' }]
};

function tabsScenario(extra: FakeScenario['commands'] = {}): FakeScenario {
  const routes = contractByArgs([
    'crm_api#review_queue',
    'crm_api#review_applied',
    'crm_api#review_tasks',
    'crm_api#review_apply_encoded_id',
    'crm_api#review_apply_batch_two_failed'
  ]).byArgs;
  return workspaceScenario('owner', {
    home_calendar_google: { result: { connected: true, events: [meeting, { id: 'evt-2', title: 'Focus time', startMs: MEETING_START + 3_600_000, endMs: MEETING_START + 5_400_000, meetingUrl: null, attendeeCount: 0, attendees: [] }] } },
    precall_dossier: { byArgs: [{ args: { eventId: 'evt-1' }, answer: contractAnswer('precall_dossier#one_person').answer }] },
    team_list_members: { result: { members: [{ is_self: true, name: 'Ada Lovelace' }] } },
    revival_insights: { result: { candidates: [{ company_name: 'Initech', contact_name: 'Bo', days_since_touch: 21 }] } },
    crm_open_review_queue: { result: null },
    crm_api: {
      byArgs: [
        ...routes,
        { args: { method: 'GET', path: '/v1/promises' }, answer: { result: [] } },
        { args: { method: 'GET' }, answer: { result: [] } }
      ]
    },
    ...extra
  });
}

// The Review tab's name carries its badge ("Review 9 to review").
const workspaceTab = (page: import('@playwright/test').Page, name: string) => page.getByRole('tab', { name: new RegExp(`^${name}`) });

test('Home greets, counts the lanes, shows today and opens the meeting dossier by itself once', async ({ openApp }) => {
  const app = await openNotch(openApp, tabsScenario(), BEFORE_MEETING);
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await expect(page.getByRole('heading', { name: 'Intro with Northwind' })).toBeVisible();
  await page.screenshot({ path: shot('home-dossier.png') });

  await page.keyboard.press('Escape');
  await expect(page.getByRole('heading', { name: 'Good morning, Ada' })).toBeVisible();
  await expect(page.getByRole('button', { name: /Needs you/ })).toContainText('10 actions');
  await expect(page.getByRole('button', { name: /Losing momentum/ })).toContainText('Initech · 21 days quiet');
  await expect(page.getByRole('heading', { name: 'Today’s calendar' })).toBeVisible();
  await page.screenshot({ path: shot('home.png') });

  // Another tab and back: the same meeting does not open again.
  await workspaceTab(page, 'Inbox').click();
  await workspaceTab(page, 'Home').click();
  await expect(page.getByRole('heading', { name: 'Good morning, Ada' })).toBeVisible();
  await page.clock.runFor(2_000);
  await expect(page.getByRole('heading', { name: 'Good morning, Ada' })).toBeVisible();

  await page.getByRole('button', { name: /Needs you/ }).click();
  await page.screenshot({ path: shot('home-needs.png') });
  expect(realProblems(app)).toEqual([]);
});

test('Review applies five with two failures, approves one through its encoded id, and shows calls to link and the history', async ({ openApp }) => {
  const app = await openNotch(openApp, tabsScenario());
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await workspaceTab(page, 'Review').click();
  await page.getByRole('navigation', { name: 'Review sources' }).getByRole('button', { name: /^Calls/ }).click();
  await page.getByRole('button', { name: 'Approve 5' }).click();
  await expect(page.getByText('3 applied. 2 failed and remain selected.')).toBeVisible();
  await expect(page.locator('[data-update-id]')).toHaveCount(2);
  await page.screenshot({ path: shot('review-queue.png') });
  await page.getByRole('navigation', { name: 'Review sources' }).getByRole('button', { name: /^Activity/ }).click();
  await expect(page.getByText('Visible and reversible')).toBeVisible();
  await page.screenshot({ path: shot('review-history.png') });

  await page.reload();
  await expect.poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event), { timeout: 60_000 }).toContain('voro://notch-hover');
  await push(app, 'notch-hover#entered');
  await workspaceTab(page, 'Review').click();
  await page.getByRole('button', { name: 'Review Move Acme pilot to Proposal' }).click();
  await page.screenshot({ path: shot('review-detail.png') });
  await page.getByRole('button', { name: 'Approve change' }).click();
  await expect.poll(async () => (await app.calls('crm_api')).map((call) => call.args.path)).toContain('/v1/review/updates/u%2F1/apply');
  await expect(page.getByRole('button', { name: 'Review Move Acme pilot to Proposal' })).toHaveCount(0);

  await page.getByRole('button', { name: /Review unlinked caller/ }).click();
  await expect(page.getByRole('button', { name: 'Keep provisional' })).toBeVisible();
  await page.screenshot({ path: shot('review-unlinked-call.png') });
  expect(realProblems(app)).toEqual([]);
});

test('the settings button opens the settings view and Capture shows the capture settings', async ({ openApp }) => {
  const app = await openNotch(
    openApp,
    tabsScenario({
      get_permission_status: answer('get_permission_status#none_granted'),
      refresh_auth_status: answer('refresh_auth_status#signed_in'),
      team_list_teams: answer('team_list_teams#owner'),
      get_app_preferences: answer('get_app_preferences#saved_microphone'),
      list_audio_input_devices: answer('list_audio_input_devices#built_in_and_headset'),
      list_audio_output_devices: { result: [{ id: 'speakers', name: 'Speakers', is_default: true }] }
    })
  );
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await page.getByRole('button', { name: 'Settings', exact: true }).click();
  await page.getByRole('button', { name: /Capture/ }).click();
  await expect(page.getByRole('combobox', { name: 'Microphone' })).toBeVisible();
  await page.screenshot({ path: shot('settings-view-capture.png') });
});

const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const contacts = Array.from({ length: 101 }, (_, n) => ({
  id: uuid(n + 1),
  first_name: `Pat${n + 1}`,
  last_name: 'Lee',
  email: `pat${n + 1}@acme.example`,
  title: null,
  company_id: null,
  company_name: n % 2 ? 'Acme' : 'Initech',
  stage: ['prospect', 'qualified', 'demo_done', 'negotiating', 'closed_won'][n % 5]
}));
const confirmed = (ids: string[]) => ({ result: { proposals: ids.map((contact_id) => ({ contact_id })) } });

test('Records refuses a 101st selection, and a bulk e-mail whose second batch fails retries with the same request id', async ({ openApp }) => {
  test.setTimeout(120_000);
  const first = contacts.slice(0, 50).map((contact) => contact.id);
  const second = contacts.slice(50, 60).map((contact) => contact.id);
  const app = await openNotch(
    openApp,
    tabsScenario({
      get_enabled_features: { result: { features: ['ask', 'heat_view'] } },
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/crm/contacts' }, answer: { result: contacts } },
          { args: { method: 'GET', path: '/v1/insights/heat' }, answer: contractAnswer('crm_api#heat_list').answer },
          { args: { method: 'POST', path: '/v1/review/email-drafts' }, answer: [confirmed(first), { error: 'Service unavailable' }, confirmed(first), confirmed(second)] },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      }
    })
  );
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await workspaceTab(page, 'Records').click();
  await page.getByRole('button', { name: 'Open Heat' }).click();
  await expect(page.getByText('Dana Reyes')).toBeVisible();
  await page.screenshot({ path: shot('records-heat.png') });
  await page.getByRole('button', { name: 'Open Contacts' }).click();
  for (const contact of contacts.slice(0, 100)) await page.getByRole('button', { name: `Select ${contact.first_name} Lee` }).click();
  await expect(page.getByText('100 selected')).toBeVisible();
  const last = page.getByRole('button', { name: 'Select Pat101 Lee' });
  await expect(last).toBeDisabled();
  await expect(last).toHaveAttribute('title', 'Select up to 100 contacts');
  await page.screenshot({ path: shot('records-contacts.png') });

  for (const contact of contacts.slice(60, 100)) await page.getByRole('button', { name: `Deselect ${contact.first_name} Lee` }).click();
  await expect(page.getByText('60 selected')).toBeVisible();
  await page.getByRole('button', { name: 'Email' }).click();
  const dialog = page.getByRole('dialog', { name: 'Create 60 separate drafts' });
  await dialog.getByRole('button', { name: 'Create 60 drafts' }).click();
  await expect(dialog.getByRole('button', { name: 'Retry safely' })).toBeVisible();
  await expect(dialog.getByText('50 drafts are confirmed. Another batch needs retry — Service unavailable')).toBeVisible();
  await page.screenshot({ path: shot('records-bulk-email.png') });
  await dialog.getByRole('button', { name: 'Retry safely' }).click();
  await expect(page.getByText('60 separate drafts are ready to review. Nothing was sent.')).toBeVisible();
  const requests = (await app.calls('crm_api')).filter((call) => call.args.path === '/v1/review/email-drafts').map((call) => (call.args.body as { request_id: string }).request_id);
  expect(requests).toHaveLength(4);
  expect(new Set(requests).size).toBe(1);
  expect(realProblems(app)).toEqual([]);
});

test('Home’s dictation mode shows the stored activity and the writing settings', async ({ openApp }) => {
  const app = await openNotch(openApp, tabsScenario());
  const page = app.page;
  await page.evaluate(() => localStorage.setItem('voro.dictation.metrics.team-a', JSON.stringify({ words: 1200, speakingMs: 1_200_000, days: ['2026-03-01', '2026-03-02'] })));
  await push(app, 'notch-hover#entered');
  await page.getByRole('button', { name: 'Open dictation dashboard' }).click();
  await expect(page.getByText('Hold Super+` · speak · release')).toBeVisible();
  await expect(page.getByText('1,200')).toBeVisible();
  await expect(page.getByText('10m')).toBeVisible();
  await page.screenshot({ path: shot('dictation-dashboard.png') });
  await page.getByRole('button', { name: 'Open Writing' }).click();
  await expect(page.getByRole('switch', { name: /Natural corrections/ })).toBeVisible();
  await page.screenshot({ path: shot('dictation-writing.png') });
  expect(realProblems(app)).toEqual([]);
});

const history = { method: 'GET', path: '/v1/calls/history?limit=5' };
const noCalendar = { home_calendar_google: answer('home_calendar_google#not_connected') };

test('Home’s handled lane tells a latest call it could not check from no call', async ({ openApp }) => {
  const app = await openNotch(
    openApp,
    tabsScenario({ ...noCalendar, crm_api: { byArgs: [{ args: history, answer: { error: 'Service unavailable' } }, { args: { method: 'GET' }, answer: { result: [] } }] } })
  );
  const page = app.page;
  await push(app, 'notch-hover#entered');
  const lane = page.getByRole('button', { name: /Voro handled/ });
  await expect(lane).toContainText('Recent work unavailable');
  await lane.click();
  await expect(page.getByRole('alert')).toHaveText('Service unavailable');
  await page.screenshot({ path: shot('home-handled-unavailable.png') });
  expect(realProblems(app)).toEqual([]);
});

test('Records points the latest call with several linked records at its review', async ({ openApp }) => {
  const call = {
    call: { id: 'call-9', title: 'Acme pilot review', state: 'ready', contact_id: 'ct-1' },
    participants: [
      { id: 'p-1', display_name: 'Dana Reyes', contact_id: 'ct-1' },
      { id: 'p-2', display_name: 'Sam Lee', contact_id: 'ct-2' },
      { id: 'p-3', display_name: 'Guest' }
    ],
    followup_draft: { body: 'Thanks for the time today.' }
  };
  const app = await openNotch(
    openApp,
    tabsScenario({
      ...noCalendar,
      crm_api: {
        byArgs: [
          { args: history, answer: { result: { items: [{ id: 'call-9', title: 'Acme pilot review', ended_at: '2026-03-02T08:30:00Z' }] } } },
          { args: { method: 'GET', path: '/v1/calls/call-9' }, answer: { result: call } },
          { args: { method: 'GET', path: '/v1/calls/call-9/relationships' }, answer: { result: { call: call.call, participants: call.participants } } },
          { args: { method: 'GET', path: '/v1/crm/contacts' }, answer: { result: contacts.slice(0, 3) } },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      }
    })
  );
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await expect(page.getByRole('button', { name: /Voro handled/ })).toContainText('1 call summarized');
  await workspaceTab(page, 'Records').click();
  await page.getByRole('button', { name: 'Open Contacts' }).click();
  await expect(page.getByText('One call · linked to Dana Reyes, Sam Lee')).toBeVisible();
  await page.screenshot({ path: shot('records-shared-call.png') });
  await page.getByRole('button', { name: '2 records ›' }).click();
  await expect
    .poll(async () => (await app.calls('product_event')).map((entry) => (entry.args.args as { name: string }).name))
    .toContain('retention_follow_up_review_opened');
  await expect(workspaceTab(page, 'Calls')).toHaveAttribute('aria-selected', 'true');
  await expect(page.getByRole('heading', { name: 'Acme pilot review' })).toBeVisible();
  expect(realProblems(app)).toEqual([]);
});
