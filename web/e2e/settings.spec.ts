import { test, expect, screenshotPath, type HarnessPage } from './fixtures';
import { contractAnswer, scenarioFromContracts, speakingMicrophone } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

const answer = (reference: string) => contractAnswer(reference).answer;

const serviceRoutes = [
  { args: { method: 'GET', path: '/v1/team/battlecards' }, answer: answer('crm_api#battlecards') },
  { args: { method: 'GET', path: '/v1/team/signal-policy' }, answer: answer('crm_api#signal_policy') },
  { args: { method: 'GET', path: '/v1/crm/hubspot/status' }, answer: answer('crm_api#hubspot_mirror_status') },
  { args: { method: 'GET', path: '/v1/review/updates?status=proposed&limit=100' }, answer: { result: [] } },
  { args: { method: 'PATCH' }, answer: { result: null } }
];

function panelScenario(references: string[] = [], extra: FakeScenario['commands'] = {}): FakeScenario {
  return scenarioFromContracts(
    [
      'get_enabled_features#with_drive',
      'get_permission_status#none_granted',
      'refresh_auth_status#signed_in',
      'get_voro_state#idle',
      'team_list_teams#owner',
      'get_app_preferences#saved_microphone',
      'get_update_status#never_checked',
      'list_audio_input_devices#built_in_and_headset',
      'team_get_autopilot#suggest',
      'team_get_business_frame#placeholder_name',
      'team_get_drive_policy#one_rule',
      'voro_composio_connections#none',
      ...references
    ],
    {
      list_audio_output_devices: { result: [{ id: 'speakers', name: 'Speakers', is_default: true }] },
      crm_api: { byArgs: serviceRoutes },
      ...extra
    }
  );
}

const openPanel = (openHarness: (c: string, p: Record<string, unknown>, s: FakeScenario, o?: object) => Promise<HarnessPage>, section: string, scenario: FakeScenario, theme = 'light') =>
  openHarness('SettingsPanel', { section, theme }, scenario, { viewport: { width: 520, height: 900 } });

test('General pauses capture, re-applies the hotkey and offers no screen-sharing switch', async ({ openHarness }) => {
  const app = await openPanel(openHarness, 'general', panelScenario(['get_voro_state#paused'], { set_capture_paused: { result: null }, reregister_hotkeys: { result: null } }));
  const capture = app.page.getByRole('switch', { name: 'Screen and audio capture' });
  await expect(capture).toHaveAttribute('aria-checked', 'true');
  await expect(app.page.getByText('Super')).toBeVisible();
  await expect(app.page.getByText('Not checked yet')).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u6b', 'general.png') });

  await capture.click();
  await expect(capture).toHaveAttribute('aria-checked', 'false');
  expect(await app.calls('set_capture_paused')).toEqual([{ command: 'set_capture_paused', args: { paused: true } }]);

  await app.page.getByRole('button', { name: 'Re-apply' }).click();
  await expect(app.page.getByText('Hotkey re-applied.')).toBeVisible();
  await expect(app.page.getByText(/Visible during screen sharing/)).toHaveCount(0);
  expect(app.problems).toEqual([]);
});

test('General in a build without an update key says that nothing is checked and offers no check', async ({ openHarness }) => {
  const app = await openPanel(openHarness, 'general', panelScenario([], { get_update_status: answer('get_update_status#no_update_key') }));
  const updates = app.page.getByRole('region', { name: 'App updates' });
  await expect(updates.getByText('This build has no update key, so Voro does not check for updates.')).toBeVisible();
  await expect(updates.getByText(/checks for signed releases/)).toHaveCount(0);
  await expect(updates.getByRole('button', { name: 'Check' })).toHaveCount(0);
  expect(app.problems).toEqual([]);
});

test('Capture flags an unplugged saved microphone and runs the level meter on the native microphone', async ({ openHarness }) => {
  const scenario = panelScenario([], {
    set_mic_owner: { result: null },
    start_page_microphone: speakingMicrophone(),
    stop_page_microphone: { result: null }
  });
  const app = await openPanel(openHarness, 'capture', scenario);
  const microphone = app.page.getByRole('combobox', { name: 'Microphone' });
  await expect(microphone.locator('option')).toHaveText(['System default', 'Unavailable saved microphone', 'Built-in Microphone', 'USB Headset']);
  await expect(app.page.getByText('Your saved microphone is unavailable.', { exact: false })).toBeVisible();
  await expect(app.page.getByText('4 needed')).toBeVisible();
  // This desktop has neither of the other system's call apps: the section names only what can be called here.
  await expect(app.page.getByText('Customer voice from Meet, Zoom, Teams or other calling apps')).toBeVisible();
  await expect(app.page.getByText(/FaceTime|Phone/)).toHaveCount(0);
  await app.page.screenshot({ path: screenshotPath('u6b', 'capture.png') });

  const meter = app.page.getByRole('button', { name: 'Mic level' });
  await meter.click();
  await expect(meter).toHaveAttribute('title', 'Stop mic level check');
  await expect(meter).toContainText('Healthy');
  await meter.click();
  await expect(meter).toContainText('Tap to test');
  expect((await app.calls('set_mic_owner')).map((call) => call.args)).toEqual([{ owner: 'assistant' }, { owner: 'none' }]);
  expect((await app.calls('start_page_microphone')).map((call) => call.args)).toEqual([{ use: 'level', microphoneDeviceId: 'usb-desk-mic' }]);
  expect((await app.calls('stop_page_microphone')).map((call) => call.args)).toEqual([{ captureId: 1 }]);
  expect(app.problems).toEqual([]);

  const dark = await openPanel(openHarness, 'capture', scenario, 'dark');
  await expect(dark.page.getByText('Unavailable saved microphone', { exact: false }).first()).toBeAttached();
  await dark.page.screenshot({ path: screenshotPath('u6b', 'capture-dark.png') });
});

test('Integrations connects Gmail and starts an inbox sync', async ({ openHarness }) => {
  const app = await openPanel(
    openHarness,
    'integrations',
    panelScenario(['voro_composio_connect#gmail_active', 'email_sync_status#backfilling'], { inbox_sync_now: { result: { items: [] } } })
  );
  await app.page.getByRole('button', { name: 'Connect Gmail' }).click();
  await expect(app.page.getByRole('button', { name: 'Disconnect Gmail' })).toBeVisible();
  await expect(app.page.getByText('Learning your relationship history')).toBeVisible();
  await expect(app.page.getByRole('button', { name: 'Connect Outlook' })).toBeDisabled();
  await expect.poll(async () => (await app.calls('inbox_sync_now')).length).toBe(1);
  expect((await app.calls('voro_composio_connect')).map((call) => call.args)).toEqual([{ provider: 'gmail' }]);
  await app.page.screenshot({ path: screenshotPath('u6b', 'integrations.png') });
  expect(app.problems).toEqual([]);
});

test('Playbook saves a valid card in three steps and refuses an invalid one', async ({ openHarness }) => {
  const app = await openPanel(openHarness, 'team', panelScenario([], { team_patch_business_frame: { result: {} } }));
  await app.page.getByRole('button', { name: /^Signals/ }).click();
  await app.page.getByRole('button', { name: 'Add signal' }).click();
  await app.page.getByLabel('Buyer words').fill('Too expensive, outside our budget');
  await app.page.getByLabel('Name').fill('Budget pushback');
  await app.page.screenshot({ path: screenshotPath('u6b', 'playbook-signals.png') });
  await app.page.getByRole('button', { name: 'Save changes' }).click();
  await expect(app.page.getByText('Saved — this applies on your next call.')).toBeVisible();

  const saves = (await app.calls()).filter((call) => call.command === 'team_patch_business_frame' || call.args.method === 'PATCH');
  expect(saves.map((call) => (call.command === 'crm_api' ? `PATCH ${call.args.path}` : call.command))).toEqual([
    'team_patch_business_frame',
    'PATCH /v1/team/battlecards',
    'PATCH /v1/team/signal-policy'
  ]);
  const cards = (saves[1].args.body as { battlecards: { title: string; trigger_phrases: string[] }[] }).battlecards;
  expect(cards.find((card) => card.title === 'Budget pushback')?.trigger_phrases).toEqual(['too expensive', 'outside our budget']);

  await app.page.getByRole('button', { name: 'Add signal' }).click();
  await app.page.getByLabel('Buyer words').fill('price');
  await app.page.getByLabel('Name').fill('Price');
  await app.page.getByRole('button', { name: 'Save changes' }).click();
  await expect(app.page.getByText('Fix the highlighted card errors before saving.')).toBeVisible();
  await expect(app.page.getByText('Use a more specific trigger phrase than a generic word.')).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u6b', 'playbook-card-error.png') });
  expect(app.problems).toEqual([]);
});

test('Advanced resets only after RESET, and a failed sign-out keeps the sign-out block', async ({ openHarness }) => {
  const app = await openPanel(
    openHarness,
    'advanced',
    panelScenario(['team_reset_data#mail_queued_calendar_failed', 'sign_out#capture_would_not_stop', 'refresh_auth_status#signed_in'])
  );
  await expect(app.page.getByRole('button', { name: 'Sign out' })).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u6b', 'advanced.png') });

  await app.page.getByRole('button', { name: 'Reset and rebuild…' }).click();
  const word = app.page.getByLabel(/Type RESET to confirm/);
  await word.fill('reset');
  await expect(app.page.getByRole('button', { name: 'Reset and rebuild', exact: true })).toBeDisabled();
  await word.press('Enter');
  await expect(app.page.getByText('Type RESET to confirm.', { exact: true })).toBeVisible();
  expect(await app.calls('team_reset_data')).toEqual([]);
  await word.fill(' RESET ');
  await app.page.getByRole('button', { name: 'Reset and rebuild', exact: true }).click();
  await expect(app.page.getByText('Available sources started rebuilding, but one source needs attention.')).toBeVisible();
  await expect(app.page.getByText('Calendar rebuild could not start')).toBeVisible();
  expect((await app.calls('team_reset_data')).map((call) => call.args)).toEqual([{ confirm: 'RESET' }]);
  await app.page.screenshot({ path: screenshotPath('u6b', 'advanced-reset-result.png') });

  const statusReads = (await app.calls('refresh_auth_status')).length;
  await app.page.getByRole('button', { name: 'Sign out' }).click();
  await expect(app.page.getByText('⚠ stop live capture before sign out: the microphone did not stop')).toBeVisible();
  await expect(app.page.getByRole('button', { name: 'Sign out' })).toBeVisible();
  await expect.poll(async () => (await app.calls('refresh_auth_status')).length).toBe(statusReads + 1);
  expect(app.problems).toEqual([]);
});
