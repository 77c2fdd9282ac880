import { test, expect, screenshotPath, type HarnessPage } from './fixtures';
import { commandContract, contractByArgs } from '../tests/contracts';

test.use({ timezoneId: 'America/New_York' });
const NOW = new Date('2026-03-02T18:10:00Z');
const VIEW = { viewport: { width: 720, height: 580 }, clockAt: NOW };
const shot = (app: HarnessPage, name: string) => app.page.screenshot({ path: screenshotPath('u5b', name) });
const BY_DESIGN = /unavatar|img-src|Failed to load resource/;
const realProblems = (app: HarnessPage) => app.problems.filter((problem) => !BY_DESIGN.test(problem));

const callsScenario = () => ({
  commands: {
    product_event: { result: null },
    crm_api: contractByArgs([
      'crm_api#history_first_page',
      'crm_api#history_search',
      'crm_api#call_page',
      'crm_api#call_notes',
      'crm_api#call_review_updates',
      'crm_api#call_actions',
      'crm_api#call_segments',
      'crm_api#calls_contacts',
      'crm_api#link_participant'
    ])
  }
});

const historyCalls = async (app: HarnessPage) =>
  (await app.calls('crm_api')).map((call) => String(call.args.path)).filter((path) => path.startsWith('/v1/calls/history'));

test('the calls pane lists calls by day, searches after a pause, opens a call, its transcript and the matcher', async ({ openHarness }) => {
  const app = await openHarness('CallsPane', {}, callsScenario(), VIEW);
  await expect(app.page.getByRole('heading', { name: 'TODAY' })).toBeVisible();
  await expect(app.page.getByRole('heading', { name: 'YESTERDAY' })).toBeVisible();
  await expect(app.page.getByRole('button', { name: 'Open Call with Sam Lee' })).toBeVisible();
  await expect(app.page.getByText('Sam Lee, Kim Ode +1')).toBeVisible();
  await expect(app.page.getByText('· 1 attendee needs linking')).toBeVisible();
  await expect(app.page.getByRole('button', { name: 'Start meeting' })).toHaveAttribute('title', 'Start meeting notes (Super+Shift+M)');
  await shot(app, 'calls-history.png');

  // A second past the page's own clock: on a loaded machine more than a second may have run since NOW.
  await app.page.clock.pauseAt(new Date((await app.page.evaluate(() => Date.now())) + 1_000));
  await app.page.getByPlaceholder('Search past calls…').pressSequentially('acme');
  await app.page.clock.runFor(200);
  expect(await historyCalls(app)).toEqual(['/v1/calls/history?limit=20']);
  await app.page.clock.runFor(100);
  await expect.poll(() => historyCalls(app)).toEqual(['/v1/calls/history?limit=20', '/v1/calls/history?limit=20&q=acme']);
  await app.page.clock.resume();

  await app.page.getByRole('button', { name: 'Open Acme renewal' }).click();
  await expect(app.page.getByRole('heading', { name: 'Acme renewal' })).toBeVisible();
  await app.page.getByRole('tab', { name: 'Voro notes' }).click();
  await expect(app.page.getByText('Dana wants a pilot before renewing; budget is tight until Q2.')).toBeVisible();
  await expect(app.page.getByText('Book security review')).toBeVisible();
  await shot(app, 'call-page-voro-notes.png');

  await app.page.getByRole('button', { name: 'Open transcript' }).click();
  await expect(app.page.getByText('Happy to. Pricing is our main worry.')).toBeVisible();
  await expect(app.page.locator('[data-segment-id="s2"]')).toContainText('Speaker 1');
  await shot(app, 'call-transcript.png');
  await app.page.evaluate(() => (window.__voroHarnessExports as { goBackStep(): unknown }).goBackStep());

  await app.page.getByRole('button', { name: 'Match 1 attendee' }).click();
  await expect(app.page.getByText('LIKELY MATCH · EXACT EMAIL')).toBeVisible();
  await shot(app, 'attendee-matcher.png');
  await app.page.getByRole('button', { name: 'Link record' }).click();
  await expect(app.page.getByText('Everyone is linked')).toBeVisible();
  const posts = (await app.calls('crm_api')).map((call) => call.args).filter((args) => args.method === 'POST');
  expect(posts).toEqual([commandContract('crm_api').cases.link_participant.args]);
  expect(await app.reported('onNavigatePush')).toHaveLength(3);
  expect(realProblems(app)).toEqual([]);
});
