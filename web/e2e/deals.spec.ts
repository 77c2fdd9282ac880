import { test, expect, screenshotPath, type HarnessPage } from './fixtures';
import { contractAnswer, contractByArgs } from '../tests/contracts';

const NOW = new Date('2026-03-02T18:10:00Z');
const VIEW = { viewport: { width: 720, height: 580 }, clockAt: NOW };
const shot = (app: HarnessPage, name: string) => app.page.screenshot({ path: screenshotPath('u5b', name) });

const dealsScenario = () => ({
  commands: {
    voro_ask: contractAnswer('voro_ask#unavailable').answer,
    crm_api: contractByArgs([
      'crm_api#deals',
      'crm_api#companies',
      'crm_api#contacts_existing',
      'crm_api#team_members',
      'crm_api#pipeline_config',
      'crm_api#create_deal'
    ])
  }
});

test('the deals view lists what needs a move first and creates a deal from a pasted note', async ({ openHarness }) => {
  const app = await openHarness('DealsView', {}, dealsScenario(), VIEW);
  const rows = app.page.locator('[data-deal-id]');
  await expect(rows).toHaveCount(2);
  await expect(rows.first()).toHaveAttribute('data-deal-id', 'd-north');
  await expect(rows.first()).toContainText('Add a next move');
  await expect(app.page.getByText('2 active · $54K open · 1 need follow-up')).toBeVisible();
  await shot(app, 'deals-list.png');

  await app.page.getByRole('button', { name: 'Stages' }).click();
  await expect(app.page.getByRole('form', { name: 'Stages' })).toBeVisible();
  await shot(app, 'stage-editor.png');
  await app.page.evaluate(() => (window.__voroHarnessExports as { goBackStep(): unknown }).goBackStep());

  await app.page.getByRole('button', { name: 'Add', exact: true }).click();
  await app.page.getByRole('button', { name: 'Paste a note instead' }).click();
  await app.page.getByPlaceholder('Or paste a note — Voro will fill the blanks.').fill('Acme renewal, about $42k');
  await app.page.getByRole('button', { name: 'Fill blanks' }).click();
  await expect(app.page.getByLabel('Value')).toHaveValue('42000');
  await shot(app, 'deal-sheet.png');
  await app.page.getByRole('button', { name: 'Create deal' }).click();
  await expect(app.page.getByRole('region', { name: 'New deal' })).toHaveCount(0);
  const posts = (await app.calls('crm_api')).map((call) => call.args).filter((args) => args.method === 'POST');
  expect(posts).toHaveLength(1);
  expect(posts[0].body).toMatchObject({ name: 'Acme renewal, about $42k', value_cents: 4_200_000, stage: 'lead', clear_next_step: false });
  const asked = (await app.calls('voro_ask')).map((call) => call.args);
  expect(asked).toHaveLength(1);
  expect(asked[0].history).toEqual([]);
  expect(app.problems).toEqual([]);
});
