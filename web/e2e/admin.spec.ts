import { test, expect, screenshotPath, type HarnessPage } from './fixtures';
import { contractAnswer, contractByArgs, scenarioFromContracts } from '../tests/contracts';

const NOW = new Date('2026-03-02T18:10:00Z');
const VIEW = { viewport: { width: 720, height: 580 }, clockAt: NOW };
const shot = (app: HarnessPage, name: string) => app.page.screenshot({ path: screenshotPath('u5b', name) });

const adminScenario = (connections = 'voro_composio_connections#none') =>
  scenarioFromContracts(
    ['team_list_members#rep_joining', 'team_list_invites#one_pending', 'team_list_teams#owner', connections, 'crm_pick_contact_csv#two_new_people'],
    {
      team_patch_sales_role: contractAnswer('team_patch_sales_role#to_sdr').answer,
      crm_create_company: contractByArgs(['crm_create_company#globex']),
      crm_create_contact: contractByArgs(['crm_create_contact#kim', 'crm_create_contact#lee']),
      crm_api: contractByArgs([
        'crm_api#deals',
        'crm_api#pipeline_config',
        'crm_api#contacts_existing',
        'crm_api#companies',
        'crm_api#schema',
        'crm_api#patch_contact_phone'
      ])
    }
  );

test('an owner changes a sales role, reads the reports and imports a CSV', async ({ openHarness }) => {
  const app = await openHarness('AdminView', { permissionRole: 'owner' }, adminScenario(), VIEW);
  await expect(app.page.getByText('2 teammates')).toBeVisible();
  await expect(app.page.getByText('lee@acme.io · expired')).toBeVisible();
  await app.page.getByLabel('Sales role for Dana Reyes').selectOption('sdr');
  await expect(app.page.getByText('Dana Reyes is now SDR.')).toBeVisible();
  expect((await app.calls('team_patch_sales_role')).map((call) => call.args)).toEqual([{ userId: 'user-dana', salesRole: 'sdr' }]);
  await shot(app, 'admin-team.png');

  await app.page.getByRole('button', { name: 'Reports' }).click();
  await expect(app.page.getByText('Using saved probabilities')).toBeVisible();
  await expect(app.page.getByText('No next step')).toBeVisible();
  await shot(app, 'admin-reports.png');

  await app.page.getByRole('button', { name: 'CRM', exact: true }).click();
  await app.page.getByRole('button', { name: 'Choose CSV' }).click();
  await expect(app.page.getByText('2 contacts ready')).toBeVisible();
  await expect(app.page.getByRole('checkbox').and(app.page.locator(':disabled')).first()).toBeDisabled();
  await shot(app, 'admin-crm-setup.png');
  await app.page.getByRole('button', { name: 'Import 2' }).click();
  await expect(app.page.getByText('2 imported.')).toBeVisible();
  expect(await app.calls('crm_create_company')).toHaveLength(1);
  expect(await app.calls('crm_create_contact')).toHaveLength(2);
  const patches = (await app.calls('crm_api')).map((call) => call.args).filter((args) => args.method === 'PATCH');
  expect(patches).toEqual([{ method: 'PATCH', path: '/v1/crm/contacts/k-kim', body: { phone: '+1 555 0100' } }]);
  expect(app.problems).toEqual([]);
});

test('tools onboarding counts as connected show connected under CRM', async ({ openHarness }) => {
  const app = await openHarness('AdminView', { permissionRole: 'owner' }, adminScenario('voro_composio_connections#as_onboarding_reports'), VIEW);
  await app.page.getByRole('button', { name: 'CRM', exact: true }).click();
  const sources = app.page.getByRole('group', { name: 'Connected data sources' });
  await expect(sources).toContainText('GmailConnected');
  await expect(sources).toContainText('CalendarConnected');
  expect(app.problems).toEqual([]);
});

test('a team list that fails shows its own error beside the lists that loaded', async ({ openHarness }) => {
  const scenario = adminScenario();
  scenario.commands.team_list_members = { error: 'Members are unavailable right now' };
  scenario.commands.team_list_teams = { error: 'Teams are unavailable right now' };
  const app = await openHarness('AdminView', { permissionRole: 'owner' }, scenario, VIEW);
  await expect(app.page.getByText('Members are unavailable right now')).toBeVisible();
  await expect(app.page.getByText('Teams are unavailable right now')).toBeVisible();
  await expect(app.page.getByText('lee@acme.io · expired')).toBeVisible();
  await expect(app.page.getByText(/^\d+ teammates?$/)).toHaveCount(0);
  await shot(app, 'admin-team-partial.png');
});

test('a rep sees that the owner runs the team', async ({ openHarness }) => {
  const app = await openHarness('AdminView', { permissionRole: 'rep' }, { commands: {} }, VIEW);
  await expect(app.page.getByText('Team controls are managed by your workspace owner.')).toBeVisible();
  expect(await app.calls()).toEqual([]);
});
