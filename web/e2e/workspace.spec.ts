import { test, expect, screenshotPath, HELD_ANSWER_MS, type HarnessPage } from './fixtures';
import { commandContract, contractAnswer, contractByArgs, scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

// A fixed zone and clock: Monday 2 March 2026, 13:10 in New York.
test.use({ timezoneId: 'America/New_York' });
const NOW = new Date('2026-03-02T18:10:00Z');
const VIEW = { viewport: { width: 720, height: 580 }, clockAt: NOW };
const shot = (app: HarnessPage, name: string) => app.page.screenshot({ path: screenshotPath('u5a', name) });

// Blocked by design: the contact avatars' look-ups at an outside service (page policy).
const BY_DESIGN = /unavatar|img-src|Failed to load resource/;
const realProblems = (app: HarnessPage) => app.problems.filter((problem) => !BY_DESIGN.test(problem));

const answer = (reference: string) => contractAnswer(reference).answer;
const scenario = (commands: FakeScenario['commands']): FakeScenario => ({ commands });

test('the day grid places blocks by the hour and a click at its bottom starts half an hour before the end', async ({ openHarness }) => {
  const events = [
    { id: 'dana', title: 'Dana call', startMs: Date.parse('2026-03-02T19:00:00Z'), endMs: Date.parse('2026-03-02T19:20:00Z'), meetingUrl: null, attendeeCount: 1 },
    { id: 'summit', title: 'Pipeline review', startMs: Date.parse('2026-03-02T21:00:00Z'), endMs: Date.parse('2026-03-03T00:30:00Z'), meetingUrl: 'https://meet.example/x', attendeeCount: 3 }
  ];
  const app = await openHarness('DayCalendar', { events, nowMs: NOW.getTime() }, scenario({}), VIEW);
  const block = (id: string) => app.page.locator(`[data-event-id="${id}"]`);
  await expect(block('dana')).toHaveCSS('top', '59px');
  await expect(block('dana')).toHaveCSS('height', '22px');
  await expect(block('summit')).toHaveCSS('top', '171px');
  await expect(block('summit')).toHaveCSS('height', '190px');
  await expect(block('summit')).toContainText('4:00–7:30  ·  3 attendees');
  await expect(app.page.getByTestId('day-grid')).toHaveCSS('height', '392px');
  // The line at 13:10 carries the time it stands for.
  await expect(app.page.locator('.now')).toHaveText('1:10');
  await shot(app, 'day-calendar.png');

  const grid = app.page.getByTestId('day-grid');
  await grid.click({ position: { x: 20, y: 391 } });
  expect(await app.reported('onCreateAt')).toEqual([[Date.parse('2026-03-03T00:30:00Z')]]);
  expect(realProblems(app)).toEqual([]);
});

test('the new-event editor refuses a blank title and hands its values on', async ({ openHarness }) => {
  const startMs = Date.parse('2026-03-02T19:30:00Z');
  const app = await openHarness('NewEventEditor', { startMs }, scenario({}), VIEW);
  const form = app.page.getByRole('form', { name: 'New calendar event' });
  await expect(form.getByLabel('Event title')).toBeFocused();
  await expect(form.getByLabel('Starts')).toHaveValue('2026-03-02T14:30');
  await form.getByRole('button', { name: 'Review event' }).click();
  await expect(form.getByRole('alert')).toHaveText('Add an event title.');
  await shot(app, 'new-event-editor.png');

  await form.getByLabel('Event title').fill('  Pilot kickoff ');
  await form.getByLabel('Duration').selectOption('45');
  await form.getByLabel(/Invite by email/).fill(' dana@acme.io ');
  await form.getByRole('button', { name: 'Review event' }).click();
  expect(await app.reported('onReview')).toEqual([[{ title: 'Pilot kickoff', startMs, endMs: startMs + 45 * 60_000, attendee: 'dana@acme.io' }]]);
  await expect(form.getByRole('alert')).toHaveCount(0);
  expect(realProblems(app)).toEqual([]);
});

test('what needs you, the heat list and the help popover', async ({ openHarness }) => {
  const needs = await openHarness(
    'NeedsYouPanel',
    {
      reviews: [{ id: 'r1', kind: 'deal_stage', company_name: 'Acme', contact_name: 'Dana Reyes', summary: 'Move Acme to Proposal.' }],
      tasks: [{ id: 't1', title: 'Send pilot terms', priority: 'high', due_at: '2026-03-02T17:00:00Z' }],
      unlinkedCalls: [{}, {}]
    },
    scenario({}),
    VIEW
  );
  await expect(needs.page.getByText('4 decisions are waiting. Nothing here is informational mail.')).toBeVisible();
  await expect(needs.page.getByText('Overdue Mar 2 at 12:00 PM')).toBeVisible();
  await needs.page.getByRole('button', { name: 'Review stage' }).click();
  await needs.page.getByRole('button', { name: 'Later' }).click();
  expect(await needs.reported('onOpenReview')).toHaveLength(1);
  expect(await needs.reported('onBack')).toHaveLength(1);
  await shot(needs, 'needs-you.png');

  const heatContacts = (answer('crm_api#heat_list') as { result: { contacts: unknown[] } }).result.contacts;
  const heat = await openHarness('HeatList', { contacts: heatContacts }, scenario({}), VIEW);
  await expect(heat.page.getByRole('img', { name: 'Heat 82' })).toBeVisible();
  await expect(heat.page.getByRole('img', { name: 'Heat 0' })).toBeVisible();
  await heat.page.getByRole('button', { name: 'Review draft →' }).click();
  await heat.page.getByRole('button', { name: "On today's schedule" }).click();
  expect(await heat.reported('onOpenDraft')).toHaveLength(1);
  expect(await heat.reported('onOpenContact')).toEqual([['c/1']]);
  await shot(heat, 'heat-list.png');

  const help = await openHarness('WorkspaceHelp', { tab: 'records', recordsView: 'heat' }, scenario({}), VIEW);
  await help.page.getByRole('button', { name: 'About Records' }).click();
  await help.page.mouse.move(600, 500);
  await expect(help.page.getByText('Heat ranks relationships by evidence-based warmth so you see who is cooling before they go quiet.')).toBeVisible();
  await shot(help, 'workspace-help.png');
  await help.page.keyboard.press('Escape');
  await expect(help.page.getByRole('tooltip')).toHaveCount(0);
  for (const app of [needs, heat, help]) expect(realProblems(app)).toEqual([]);
});

test('connecting Gmail through the integrations panel starts an inbox sync', async ({ openHarness }) => {
  const app = await openHarness(
    'IntegrationsPanel',
    {},
    scenarioFromContracts(['get_enabled_features#defaults_only', 'voro_composio_connections#none'], {
      voro_composio_connect: contractByArgs(['voro_composio_connect#gmail_active']),
      inbox_sync_now: answer('inbox_sync_now#inbox_five')
    }),
    VIEW
  );
  await app.page.getByRole('button', { name: 'Open Connectivity, 2 apps' }).click();
  const apps = app.page.getByRole('list', { name: 'Connectivity apps' });
  await apps.getByRole('listitem').filter({ hasText: 'Gmail' }).getByRole('button', { name: 'Connect' }).click();
  await expect(apps.getByText('Connected')).toBeVisible();
  await expect.poll(async () => (await app.calls()).map((call) => call.command).filter((name) => name.startsWith('voro_composio_connect') || name === 'inbox_sync_now')).toEqual([
    'voro_composio_connections',
    'voro_composio_connect',
    'inbox_sync_now'
  ]);
  expect((await app.calls('voro_composio_connect')).map((call) => call.args)).toEqual([{ provider: 'gmail' }]);
  await shot(app, 'integrations-panel.png');
  expect(realProblems(app)).toEqual([]);
});

test('the meeting prep dossier renders the fixture and saves its note for the meeting and team', async ({ openHarness }) => {
  const dossier = (answer('precall_dossier#prep_view') as { result: unknown }).result;
  const app = await openHarness('MeetingPrepDossier', { dossier }, scenarioFromContracts(['get_auth_status#team_a']), VIEW);
  await expect(app.page.getByRole('heading', { name: 'Acme renewal' })).toBeVisible();
  await expect(app.page.getByRole('heading', { name: 'Resolve the open ask: Send the pilot terms' })).toBeVisible();
  await expect(app.page.getByText('Known concern')).toBeVisible();
  await expect(app.page.getByText('Runs marathons')).toBeVisible();
  await expect(app.page.getByText(/invited/i)).toHaveCount(0);
  await app.page.getByPlaceholder('What do you want to remember to ask?').fill('Ask about the Q2 freeze');
  await app.page.getByRole('button', { name: 'Save note' }).click();
  await expect(app.page.getByText('Saved on this computer')).toBeVisible();
  expect(await app.page.evaluate(() => localStorage.getItem('voro.premeeting.notes.evt-2.team-a'))).toBe('Ask about the Q2 freeze');
  await app.page.getByRole('button', { name: 'Save contact' }).click();
  expect((await app.reported('onSaveContact'))[0][0]).toBe('prop-dana');
  await shot(app, 'meeting-prep-dossier.png');
  expect(realProblems(app)).toEqual([]);
});

test('the custom fields editor creates a choice field', async ({ openHarness }) => {
  const app = await openHarness(
    'CustomFieldsEditor',
    { canEdit: true },
    scenario({ crm_api: contractByArgs(['crm_api#schema', 'crm_api#save_choice_field']) }),
    VIEW
  );
  await expect(app.page.getByText('Security review')).toBeVisible();
  await app.page.getByRole('button', { name: 'Add field' }).click();
  await app.page.getByLabel('Name').fill('Tier');
  await app.page.getByRole('combobox', { name: /^Type/ }).selectOption('select');
  await app.page.getByPlaceholder('Option label').fill('Gold');
  await shot(app, 'custom-fields-editor.png');
  await app.page.getByRole('button', { name: 'Create field' }).click();
  await expect(app.page.getByRole('button', { name: 'Add field' })).toBeVisible();
  const puts = (await app.calls('crm_api')).map((call) => call.args).filter((args) => args.method === 'PUT');
  expect(puts).toEqual([commandContract('crm_api').cases.save_choice_field.args]);
  expect(realProblems(app)).toEqual([]);
});

test('the accounts view creates and edits a company', async ({ openHarness }) => {
  const app = await openHarness(
    'AccountsView',
    {},
    scenario({ crm_api: contractByArgs(['crm_api#companies', 'crm_api#contacts', 'crm_api#create_company', 'crm_api#edit_company']) }),
    VIEW
  );
  await expect(app.page.getByRole('button', { name: /Acme/ })).toBeVisible();
  await app.page.getByRole('button', { name: '+ New' }).click();
  const create = app.page.getByRole('form', { name: 'New account' });
  await create.getByLabel('Name').fill(' Globex ');
  await create.getByLabel('Domain').fill('globex.example');
  await create.getByRole('button', { name: 'Create' }).click();
  await expect(app.page.getByRole('heading', { name: 'Globex' })).toBeVisible();
  await app.page.getByRole('button', { name: 'Edit' }).click();
  const edit = app.page.getByRole('form', { name: 'Edit Globex' });
  await edit.getByLabel('Name').fill('Globex Corp');
  await edit.getByLabel('Website').fill('https://globex.example');
  await edit.getByRole('button', { name: 'Save' }).click();
  await expect(app.page.getByRole('heading', { name: 'Globex Corp' })).toBeVisible();
  await shot(app, 'accounts-view.png');
  const writes = (await app.calls('crm_api')).map((call) => call.args).filter((args) => args.method !== 'GET');
  expect(writes).toEqual([commandContract('crm_api').cases.create_company.args, commandContract('crm_api').cases.edit_company.args]);
  expect(await app.reported('onNavigatePush')).toHaveLength(2);
  expect(realProblems(app)).toEqual([]);
});

test('the contact dossier shows the seed at once, then the journal, and moves the stage to proposal', async ({ openHarness }) => {
  const seedDossier = {
    brief: { contact_id: 'c/1', name: 'Dana Reyes', title: 'VP Sales', company_name: 'Acme', deal_stage: 'demo', deal_stage_label: 'Demo', summary: 'Dana Reyes is VP Sales at Acme.' },
    live_state: {},
    journal: []
  };
  const app = await openHarness(
    'RecordsPanel',
    { contactId: 'c/1', seedDossier, callActive: true, callContactName: 'Dana Reyes', callElapsedLabel: '12:04' },
    scenario({
      memory_contact_dossier: { ...answer('memory_contact_dossier#every_kind'), afterMs: HELD_ANSWER_MS },
      get_session_authorization: answer('get_session_authorization#owner'),
      crm_api: contractByArgs(['crm_api#contact', 'crm_api#companies', 'crm_api#call_relationships_unmatched', 'crm_api#stage_proposal']),
      live_call_detail: { result: (answer('live_call_detail#with_participants') as { result: unknown }).result }
    }),
    VIEW
  );
  await expect(app.page.getByText('Dana Reyes is VP Sales at Acme.')).toBeVisible();
  await expect(app.page.getByText('Loading activity…')).toBeVisible();
  await app.page.clock.runFor(HELD_ANSWER_MS + 100);
  await expect(app.page.getByText('Dana leads the renewal and owns the budget.')).toBeVisible();
  const journal = app.page.getByRole('region', { name: 'Relationship journal' });
  await expect(journal.getByText(/linked to 3 records/)).toBeVisible();
  await expect(journal.getByRole('group', { name: 'Call participants' }).locator('.chip').first()).toHaveText('Dana Reyes');
  await expect(app.page.getByRole('button', { name: 'Delete contact' })).toBeVisible();
  expect(await app.page.getByText('Manual forecasting eats Fridays').innerText()).toBe('Manual forecasting eats Fridays\nCall · Mar 1');
  await shot(app, 'contact-dossier.png');

  await app.page.getByRole('radio', { name: 'Proposal' }).click();
  await expect(app.page.getByRole('radio', { name: 'Proposal' })).toHaveAttribute('aria-checked', 'true');
  await expect
    .poll(async () => (await app.calls('crm_api')).map((call) => call.args).filter((args) => args.method === 'PATCH'))
    .toEqual([{ method: 'PATCH', path: '/v1/crm/contacts/c%2F1', body: { stage: 'proposal_sent' } }]);

  await journal.getByRole('button', { name: 'Open Acme renewal' }).click();
  await journal.getByRole('button', { name: 'Open transcript' }).click();
  await expect(journal.getByText('Thanks for joining.')).toBeVisible();
  await expect(journal.locator('[data-segment-id="s1"]')).toContainText('You');
  await shot(app, 'contact-dossier-journal-expanded.png');
  expect(realProblems(app)).toEqual([]);
});
