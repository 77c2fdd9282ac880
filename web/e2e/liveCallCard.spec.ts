import { test, expect, screenshotPath, type AppPage } from './fixtures';
import { eventPayload, scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

const CALL_NOTES = '/v1/calls/c%2F1/notes';

function liveCall(contextCase: string): FakeScenario {
  return scenarioFromContracts(
    [
      'get_enabled_features#with_drive',
      'get_auth_status#team_a',
      'get_update_status#never_checked',
      `meeting_get_context#${contextCase}`,
      'live_call_detail#with_participants',
      'crm_fetch_contacts#two',
      'crm_fetch_companies#acme',
      'meeting_open#opened'
    ],
    {
      notch_live_call_request_end: { result: null },
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: CALL_NOTES }, answer: { result: { markdown: '', updated_at: null } } },
          { args: { method: 'PUT', path: CALL_NOTES }, answer: { result: { updated_at: '2026-03-02T09:21:00Z' } } },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      }
    }
  );
}

const cardProps = { callId: 'c/1', streamGeneration: 3, title: 'Acme renewal', contactName: 'Dana Reyes', platform: 'zoom' };

const syncsFrom = async (app: AppPage) =>
  (await app.calls('plugin:event|emit')).filter((call) => call.args.event === 'voro://call-notes-draft-sync').map((call) => call.args.payload);

test('notes typed in the meeting window or the live call card reach the other view and are not sent back', async ({ openApp, openHarness }) => {
  const meeting = await openApp('/meeting', liveCall('live'));
  const card = await openHarness('LiveCallCard', cardProps, liveCall('live'), { viewport: { width: 520, height: 580 } });
  await expect(meeting.page.getByLabel('Call title')).toHaveValue('Acme renewal');
  await expect(card.page.getByRole('button', { name: 'Open in meeting window' })).toBeEnabled();
  await expect.poll(async () => (await card.calls('plugin:event|listen')).length).toBeGreaterThan(5);

  const { event, payload } = eventPayload('transcript-segment#two_speakers');
  await card.push(event, payload);
  // The detail's opening line of the rep, then the guest segment split by its two speakers.
  await expect(card.page.locator('.line')).toHaveCount(3);
  await card.page.screenshot({ path: screenshotPath('u1', 'live-call-card.png') });

  await meeting.page.getByRole('tab', { name: 'My notes' }).click();
  await meeting.page.getByLabel('My notes').fill('From the meeting window');
  await card.page.getByRole('tab', { name: 'My notes' }).click();
  await expect(card.page.getByLabel('My notes')).toHaveValue('From the meeting window');

  await card.page.getByLabel('My notes').fill('From the notch card');
  await expect(meeting.page.getByLabel('My notes')).toHaveValue('From the notch card');

  expect((await syncsFrom(meeting)).map((sync) => (sync as { markdown: string }).markdown)).toEqual(['From the meeting window']);
  expect((await syncsFrom(card)).map((sync) => (sync as { markdown: string }).markdown)).toEqual(['From the notch card']);

  await card.page.getByRole('button', { name: 'End call' }).click();
  await expect.poll(() => card.reported('onEnded')).toHaveLength(1);
  expect(await card.calls('notch_live_call_request_end')).toEqual([
    { command: 'notch_live_call_request_end', args: { callId: 'c/1', streamGeneration: 3 } }
  ]);
  expect(meeting.problems).toEqual([]);
  expect(card.problems).toEqual([]);
});

test('the card closes at an account boundary', async ({ openHarness }) => {
  const card = await openHarness('LiveCallCard', cardProps, liveCall('live'));
  await expect(card.page.getByRole('button', { name: 'Open in meeting window' })).toBeEnabled();
  await card.push('auth:account-boundary');
  await expect(card.page.getByText('Call workspace closed')).toBeVisible();
  await expect(card.page.getByRole('button', { name: 'End call' })).toBeDisabled();
  await expect(card.page.getByRole('button', { name: 'Open in meeting window' })).toBeDisabled();
  expect(card.problems).toEqual([]);
});

test('the ambient panel lists signals with their source', async ({ openHarness }) => {
  const panel = await openHarness(
    'AmbientSignalsPanel',
    {
      contactName: ' Dana Reyes ',
      dealName: 'Acme expansion',
      signals: [
        {
          replacement_key: 'phase',
          move_type: 'stage_read',
          text: 'Discovery is wrapping up; pricing comes next.',
          provenance: { source_label: null, source_at: null, source_kind: null }
        },
        {
          replacement_key: 'objection',
          move_type: 'memory_objection',
          text: 'Security review took six weeks last time.',
          provenance: { source_label: null, source_at: '2026-02-12T15:00:00Z', source_kind: 'email_thread' }
        }
      ]
    },
    { commands: {} },
    { viewport: { width: 660, height: 400 } }
  );
  await expect(panel.page.getByText('Hold Alt or hover to keep open')).toBeVisible();
  await expect(panel.page.getByText('Dana Reyes · Acme expansion')).toBeVisible();
  await expect(panel.page.getByText('Open objection')).toBeVisible();
  await expect(panel.page.getByText('Feb 12 email thread')).toBeVisible();
  await panel.page.screenshot({ path: screenshotPath('u1', 'ambient-panel.png') });
  expect(panel.problems).toEqual([]);
});
