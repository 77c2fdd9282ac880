import { expect, type AppPage } from '../fixtures';
import { type Flow, click, notchStarted, contractResult, dictation } from './kit';

/** The settings window's sections, the notch's own access and update paths, and what a session change clears. */

const refused = { result: false };
/** The settings window opens on Home: nothing asked it to open a section or a call page first. */
const onHome = { app_take_pending_section: { result: null }, crm_take_pending_call_page: { result: null } };

/** The settings window's Home has loaded; the sidebar's Settings opens the menu, where a section is chosen. */
async function openSection(app: AppPage, title: string): Promise<void> {
  await expect(app.page.getByRole('heading', { name: 'Home', exact: true })).toBeVisible({ timeout: 60_000 });
  await click(app.page.getByRole('navigation', { name: 'Voro' }).getByRole('button', { name: '⌘ Settings' }));
  await click(app.page.getByRole('dialog', { name: 'Settings' }).getByRole('button', { name: new RegExp(`^${title}`) }));
}

const invoked = async (app: AppPage, command: string) => (await app.calls(command)).length;

export const SETTINGS_FLOWS: Flow[] = [
  {
    name: 'Settings window, Capture: each access is asked for, then its settings pane; signals switched off and the probe run',
    route: '/settings',
    scenario: {
      ...onHome,
      get_enabled_features: contractResult('get_enabled_features#with_drive'),
      get_permission_status: contractResult('get_permission_status#none_granted'),
      request_microphone_access: refused,
      request_screen_recording_access: refused,
      request_system_audio_access: refused,
      request_accessibility_access: refused
    },
    steps: async (app) => {
      await openSection(app, 'Capture');
      const access = app.page.getByRole('region', { name: 'Access' });
      // A refused request falls back to the system's own pane for that access.
      for (const [row, pane] of [
        ['Microphone', 'open_microphone_settings'],
        ['System audio', 'open_system_audio_settings'],
        ['Screen recording', 'open_screen_recording_settings']
      ]) {
        await click(access.getByRole('button', { name: `Grant ${row}` }));
        await expect.poll(() => invoked(app, pane), { timeout: 30_000 }).toBe(1);
        await expect(access.getByRole('button', { name: `Grant ${row}` })).toBeVisible();
      }
      expect(await invoked(app, 'request_system_audio_access')).toBe(1);
      // Accessibility is asked once; the row then offers the settings pane.
      await click(access.getByRole('button', { name: 'Grant Dictation & actions' }));
      await click(access.getByRole('button', { name: 'Open Settings Dictation & actions' }));
      await expect.poll(() => invoked(app, 'open_accessibility_settings'), { timeout: 30_000 }).toBe(1);
      expect(await invoked(app, 'request_accessibility_access')).toBe(1);
      await click(access.getByText('Other access'));
      await click(access.getByRole('button', { name: 'Optional' }));
      await expect.poll(() => invoked(app, 'open_calendar_settings'), { timeout: 30_000 }).toBe(1);

      const signals = app.page.getByRole('switch', { name: 'Signals during calls' });
      await expect(signals).toHaveAttribute('aria-checked', 'true');
      await click(signals);
      await expect.poll(async () => (await app.calls('set_signals_enabled')).map((call) => call.args.enabled)).toEqual([false]);
      await click(app.page.getByText("A call isn't being picked up"));
      await click(app.page.getByRole('button', { name: 'Run probe' }));
      await expect(app.page.getByRole('list', { name: 'Detector probe result' })).toBeVisible();
    }
  },
  {
    name: 'Settings window, General: a waiting update is installed from the menu\'s "Update ready"',
    route: '/settings',
    scenario: { ...onHome, get_update_status: contractResult('get_update_status#pending') },
    steps: async (app) => {
      await expect(app.page.getByRole('heading', { name: 'Home', exact: true })).toBeVisible({ timeout: 60_000 });
      await click(app.page.getByRole('navigation', { name: 'Voro' }).getByRole('button', { name: '⌘ Settings' }));
      await click(app.page.getByRole('button', { name: 'Update ready' }));
      const updates = app.page.getByRole('region', { name: 'App updates' });
      await expect(updates.getByText('Update ready: 0.1.60')).toBeVisible();
      await click(updates.getByRole('button', { name: 'Install & restart' }));
      await expect.poll(() => invoked(app, 'install_update')).toBe(1);
      await expect(updates.getByRole('alert')).toBeVisible();
    }
  },
  {
    name: 'Settings window, Advanced: signed out, then onboarding restarted and the local session cleared',
    route: '/settings',
    scenario: { ...onHome, refresh_auth_status: contractResult('refresh_auth_status#signed_in') },
    steps: async (app) => {
      await openSection(app, 'Advanced');
      await click(app.page.getByRole('button', { name: 'Sign out' }));
      await expect(app.page.getByRole('button', { name: 'Sign out' })).toHaveCount(0);
      await click(app.page.getByText('Show recovery options'));
      await click(app.page.getByRole('button', { name: 'Restart', exact: true }));
      await expect(app.page.getByText('Onboarding will run again next launch.')).toBeVisible();
      await click(app.page.getByRole('button', { name: 'Clear', exact: true }));
      await expect(app.page.getByText('Local session cleared.')).toBeVisible();
      expect(await invoked(app, 'sign_out')).toBe(1);
      expect(await invoked(app, 'reset_onboarding')).toBe(1);
      expect(await invoked(app, 'clear_local_session')).toBe(1);
    }
  },
  {
    name: 'Settings window, Integrations: opened from "Connect Google Calendar", Gmail and Drive synced, Gmail disconnected',
    route: '/settings',
    scenario: {
      ...onHome,
      get_enabled_features: contractResult('get_enabled_features#with_drive'),
      home_calendar_google: contractResult('home_calendar_google#not_connected'),
      voro_composio_connections: {
        result: [
          { id: 'conn-gmail', provider: 'gmail', status: 'ACTIVE', account_label: 'ada@example.com' },
          { id: 'conn-drive', provider: 'googledrive', status: 'ACTIVE', account_label: 'ada@example.com' }
        ]
      },
      drive_sync_status: contractResult('drive_sync_status#backfilling'),
      email_sync_status: contractResult('email_sync_status#backfilling'),
      drive_sync_now: contractResult('drive_sync_status#backfilling'),
      email_sync_now: contractResult('email_sync_status#backfilling')
    },
    steps: async (app) => {
      await expect(app.page.getByRole('heading', { name: 'Home', exact: true })).toBeVisible({ timeout: 60_000 });
      await click(app.page.getByRole('button', { name: 'Connect Google Calendar' }));
      const dialog = app.page.getByRole('dialog', { name: 'Settings' });
      await expect(dialog.getByRole('heading', { name: 'Integrations' })).toBeVisible();
      await expect.poll(() => invoked(app, 'drive_sync_status'), { timeout: 30_000 }).toBeGreaterThan(0);
      await click(dialog.getByRole('button', { name: 'Sync Gmail memory' }));
      await expect.poll(() => invoked(app, 'email_sync_now')).toBe(1);
      await click(dialog.getByRole('button', { name: 'Sync Drive index' }));
      await expect.poll(() => invoked(app, 'drive_sync_now')).toBe(1);
      await click(dialog.getByRole('button', { name: 'Disconnect Gmail' }));
      await expect.poll(async () => (await app.calls('voro_composio_disconnect')).map((call) => call.args.connectionId)).toEqual(['conn-gmail']);
    }
  },
  {
    name: 'Settings window, Home: the post-call card of a team of one invites a teammate through the team settings',
    route: '/settings',
    scenario: {
      ...onHome,
      team_list_members: contractResult('team_list_members#owner_alone'),
      crm_api: {
        byArgs: [
          {
            args: { method: 'GET', path: '/v1/calls/history?limit=5' },
            answer: { result: { items: [{ id: 'c/1', title: 'Acme renewal', started_at: '2026-03-02T08:00:00Z', ended_at: '2026-03-02T08:30:00Z', contact_name: 'Dana Reyes' }] } }
          },
          {
            args: { method: 'GET', path: '/v1/review/updates?call_id=c%2F1&status=proposed&limit=10' },
            answer: { result: [{ id: 'ru-1', summary: 'Send pilot terms by Friday' }] }
          },
          { args: {}, answer: { result: [] } }
        ]
      }
    },
    steps: async (app) => {
      const card = app.page.getByRole('region', { name: 'Call ended' });
      await expect(card.getByText('Who else needs this?')).toBeVisible({ timeout: 60_000 });
      await click(card.getByRole('button', { name: 'Invite a teammate' }));
      await expect.poll(async () => (await app.calls('settings_open')).map((call) => call.args)).toEqual([{ section: 'team' }]);
    }
  },
  {
    name: 'Notch: a paste held back for want of Accessibility asks for it, opens its settings, then reopens Voro',
    route: '/notch',
    scenario: {
      ...dictation(),
      voro_dictation_deliver: contractResult('voro_dictation_deliver#needs_accessibility'),
      request_accessibility_access: refused,
      check_accessibility_access: refused
    },
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://dictation-start', { purpose: 'paste' });
      await expect.poll(async () => (await app.calls('voro_dictation_stream_send_audio')).length, { timeout: 60_000 }).toBeGreaterThan(8);
      await app.push('voro://dictation-stop');
      await click(app.page.getByRole('button', { name: /^Enable Accessibility/ }), 60_000);
      // Still refused after the checks: the line now leads to the settings pane.
      await click(app.page.getByRole('button', { name: /^Open Accessibility Settings/ }), 60_000);
      expect(await invoked(app, 'check_accessibility_access')).toBeGreaterThan(0);
      await click(app.page.getByRole('button', { name: /^Done — reopen Voro/ }), 30_000);
      await expect.poll(() => invoked(app, 'restart_app')).toBe(1);
      expect(await invoked(app, 'open_accessibility_settings')).toBe(1);
    }
  },
  {
    name: 'Notch reopened during a streaming call takes the call back and shows what system audio captures',
    route: '/notch',
    scenario: {
      live_call_stream_status: contractResult('live_call_stream_status#active'),
      get_call_state: { result: 'zoom' },
      live_call_detail: contractResult('live_call_detail#streaming')
    },
    steps: async (app) => {
      await notchStarted(app);
      await expect(app.page.getByRole('region', { name: 'Live call workspace for Acme renewal' })).toBeVisible({ timeout: 60_000 });
      // No system-audio capture answers after the reload, so the guest side is shown as not captured.
      await expect(app.page.getByRole('status').filter({ hasText: 'Guest audio isn’t being captured.' })).toBeVisible();
      expect(await invoked(app, 'system_audio_capture_status')).toBe(1);
    }
  },
  {
    name: 'Notch: the first run handed over by onboarding starts Voro, opens the workspace and is acknowledged',
    route: '/notch',
    // Nothing else waits to be shown: a pending place would take the workspace from the hand-off when it came later.
    scenario: {
      onboarding_handoff_peek: contractResult('onboarding_handoff_peek#pending'),
      app_take_pending_section: { result: null },
      notch_take_pending_records: { result: null },
      crm_take_pending_contact: { result: null },
      crm_take_pending_review_queue_filter: { result: null }
    },
    steps: async (app) => {
      await notchStarted(app);
      const home = app.page.getByRole('region', { name: 'Home' });
      await expect(home.getByText('Voro lives here — hover or click the notch anytime.')).toBeVisible({ timeout: 60_000 });
      expect(await invoked(app, 'start_voro_command')).toBe(1);
      await click(home.getByRole('button', { name: 'Got it' }));
      await expect(home.getByText('Voro lives here — hover or click the notch anytime.')).toHaveCount(0);
    }
  },
  {
    name: 'Onboarding opened again once it is finished and signed in goes straight into the app',
    route: '/onboarding',
    scenario: {
      get_onboarding_status: contractResult('get_onboarding_status#completed'),
      refresh_auth_status: contractResult('refresh_auth_status#signed_in')
    },
    steps: async (app) => {
      await expect.poll(async () => (await app.calls('enter_app_after_auth')).map((call) => call.args), { timeout: 60_000 }).toEqual([{ signedIn: true }]);
      // The app opens in its own windows; this one steps aside.
      await expect.poll(() => invoked(app, 'plugin:window|hide')).toBe(1);
    }
  },
  {
    name: 'A sign-in to another team clears what dictation remembered of the last one',
    route: '/crm',
    scenario: { get_auth_status: [contractResult('get_auth_status#team_a'), contractResult('get_auth_status#team_b')] },
    steps: async (app) => {
      await expect.poll(() => invoked(app, 'get_auth_status'), { timeout: 60_000 }).toBe(1);
      await app.push('auth:signed-in', null);
      await expect.poll(() => invoked(app, 'voro_dictation_clear_sensitive_state')).toBe(1);
    }
  }
];
