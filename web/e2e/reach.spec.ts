import { test, expect, type AppPage } from './fixtures';
import { commandContract, contractFiles, eventPayload } from '../tests/contracts';
import type { FakeAnswer, FakeScenario } from '../tests/fake-native';

/**
 * Every command a page invokes is reached from something the user does: the table below starts each route with the
 * fake native side recording invocations, clicks and types through its flows, and the last test names each contract
 * command no flow reached. A command a page calls by itself on load or on an event counts as reached by that load or
 * event.
 */

const NOW = new Date('2026-03-02T09:11:00Z');
const CALL_ID = '6f1c2b9e-4d1a-4c53-9a8e-1f2b3c4d5e6f';
const WORKSPACE = { width: 720, height: 580 };

/** Commands with a contract that no page invokes, each with why. */
const NOT_FROM_A_PAGE: Record<string, string> = {
  // The program answers it, but no page asks: the call's microphone lane learns what the capture does from the
  // start and stop answers and the audio status events; voro-ipc and the native tests ask it.
  native_microphone_capture_status: 'asked by voro-ipc and the native tests, by no page'
};

/**
 * Page commands whose flows this table does not walk yet. Open work, not an exclusion: the last test fails when one
 * of them is reached (so it leaves this list) and prints every command still unreached.
 */
const NOT_YET_WALKED: string[] = [
  'attachment_delete', 'attachment_pick_and_upload', 'chat_toggle', 'check_accessibility_access',
  'clear_local_session', 'crm_clear_pending_review', 'crm_create_company', 'crm_create_contact', 'crm_open',
  'crm_open_call_review', 'crm_open_contact', 'crm_open_review_queue', 'crm_prep_for_call', 'crm_seed_demo',
  'crm_take_pending_contact', 'current_call_identity', 'diagnose_call_detection', 'drive_sync_now',
  'drive_sync_status', 'email_sync_now', 'enter_app_after_auth', 'handoff_create', 'handoff_decline', 'inbox_ask',
  'inbox_attention_mark_done', 'inbox_download_attachment', 'inbox_mark_unread', 'install_update',
  'live_call_retry_extraction', 'live_call_set_caller_identity', 'live_call_set_contact',
  'live_call_set_participants', 'live_call_stream_report_customer_capture_unavailable',
  'live_call_stream_set_signals_enabled', 'mark_precall_nudge_shown', 'meeting_call_add_participant',
  'meeting_crm_create_company', 'meeting_crm_create_contact', 'meeting_report_customer_capture_unavailable',
  'meeting_request_customer_capture_retry', 'meeting_request_customer_capture_settings',
  'meeting_set_customer_capture_unavailable', 'memory_contact_dossier', 'memory_save_wiki_fact',
  'notch_begin_detach_drag', 'notch_disarm_hotkey', 'notch_expand_call_panel', 'notch_expand_contact_detail',
  'notch_open_records', 'notch_reattach', 'onboarding_handoff_ack', 'onboarding_handoff_snapshot_peek',
  'open_accessibility_settings', 'open_calendar_settings', 'open_microphone_settings',
  'open_screen_recording_settings', 'open_system_audio_settings', 'play_demo_customer_voice',
  'precall_nudge_was_shown', 'request_accessibility_access', 'request_screen_recording_access',
  'request_system_audio_access', 'reset_onboarding', 'restart_app', 'set_signals_enabled',
  'set_transcript_rail_open', 'settings_open', 'sign_out', 'simulate_call_end', 'start_voro_command',
  'stop_native_microphone_capture', 'system_audio_capture_status', 'team_accept_invite',
  'team_accept_pending_invite', 'team_get_drive_policy', 'team_leave', 'team_patch_autopilot',
  'team_patch_drive_policy', 'team_patch_sales_role', 'team_pending_invite', 'team_reset_data',
  'team_retry_pending_invite', 'team_switch_active', 'voro_act_calendar_delete', 'voro_act_calendar_update',
  'voro_act_pick_email_recipient', 'voro_act_scheduling_continue', 'voro_act_scheduling_send', 'voro_ask_crm',
  'voro_composio_disconnect', 'voro_dictation_clear_sensitive_state', 'voro_dictation_deliver_media',
  'voro_dictation_deliver_picker_text', 'voro_dictation_deliver_voice_note', 'voro_dictation_previous_text',
  'voro_dictation_replace_last', 'voro_dictation_undo', 'voro_inbox_compose_email', 'voro_transcribe',
  'voro_transcribe_dictation'
];

const commandOf = (file: string) => commandContract(file.replace(/\.json$/, '')).command;
const CONTRACT_COMMANDS = contractFiles('commands').map(commandOf).sort();

/**
 * A scenario answering every contract command with its first answering case, and `crm_api` by each case's
 * arguments (anything else an empty list): a page whose flows the table walks finds a plausible answer everywhere.
 */
function everyContract(overrides: FakeScenario['commands'] = {}): FakeScenario {
  const commands: FakeScenario['commands'] = {};
  for (const file of contractFiles('commands')) {
    const contract = commandContract(file.replace(/\.json$/, ''));
    const cases = Object.values(contract.cases);
    if (contract.command === 'crm_api') {
      commands.crm_api = {
        byArgs: [
          ...cases.map((entry) => ({ args: entry.args ?? {}, answer: ('error' in entry ? { error: entry.error } : { result: entry.result }) as FakeAnswer })),
          { args: {}, answer: { result: [] } }
        ]
      };
      continue;
    }
    // A command whose contract holds only refusals answers quietly: the flows walk the paths that work.
    const chosen = cases.find((entry) => !('error' in entry));
    commands[contract.command] = chosen && !('error' in chosen) ? { result: chosen.result } : { result: null };
  }
  const first = (file: string, name: string) => {
    const entry = commandContract(file).cases[name];
    return 'error' in entry ? { error: entry.error } : { result: entry.result };
  };
  return {
    commands: {
      ...commands,
      get_auth_status: first('get_auth_status', 'team_a'),
      get_onboarding_status: first('get_onboarding_status', 'completed'),
      get_session_authorization: first('get_session_authorization', 'owner'),
      onboarding_handoff_peek: first('onboarding_handoff_peek', 'none'),
      get_detected_call_snapshot: { result: null },
      get_call_state: { result: null },
      live_call_stream_status: { result: { active: false } },
      home_calendar_google: first('home_calendar_google', 'acme_sync'),
      'plugin:window|inner_position': { result: { x: 0, y: 0 } },
      'plugin:window|outer_position': { result: { x: 400, y: 300 } },
      'plugin:window|outer_size': { result: { width: 800, height: 600 } },
      'plugin:window|scale_factor': { result: 1 },
      'plugin:window|current_monitor': { result: { name: 'screen', position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 } },
      ...overrides
    }
  };
}

interface Flow {
  name: string;
  route: string;
  scenario?: FakeScenario['commands'];
  /** What the user does once the page has started, checking what they see on the way. */
  steps: (app: AppPage) => Promise<void>;
}

/** The notch page has started when it listens to the last of its start-up events. */
async function notchStarted(app: AppPage): Promise<void> {
  await expect
    .poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event), { timeout: 60_000 })
    .toContain('voro://meeting-customer-capture-settings-requested');
}

async function openWorkspaceTab(app: AppPage, tab: string): Promise<void> {
  await notchStarted(app);
  await app.push('voro://notch-hover', true);
  await app.page.getByRole('tab', { name: tab }).click();
}

/**
 * Waits until the page has stopped invoking for a moment, or has only its polls left: what a load or an event started
 * has been asked.
 */
async function settled(app: AppPage): Promise<void> {
  let last = -1;
  for (let round = 0; round < 8; round += 1) {
    const count = (await app.calls()).length;
    if (count === last) return;
    last = count;
    await app.page.waitForTimeout(400);
  }
}

const contractResult = (reference: string) => {
  const [file, name] = reference.split('#');
  const entry = commandContract(file).cases[name];
  return 'error' in entry ? { error: entry.error } : { result: entry.result };
};
const event = (reference: string) => {
  const [file, name] = reference.split('#');
  return eventPayload(`${file}#${name}`);
};

const recentMail = new Date(NOW.getTime() - 3_600_000).toISOString();
const registrationRow = {
  id: 'loop-summit',
  subject: 'Acme Summit keynote',
  summary: 'Registration confirmed for the Acme Summit keynote tomorrow at 10:00.',
  sender_display: 'Acme Events',
  sender_email: 'events@acme.io',
  entity_kind: 'event_registration',
  segment: 'now',
  status_dot: 'needs_you',
  triage_state: 'classified',
  loop_type: 'reply_needed',
  last_message_at: recentMail
};
const answeredProposalRow = {
  id: 'loop-dana-times',
  subject: 'Re: Acme <> Voro: Demo',
  summary: 'Dana answered the proposed times.',
  sender_display: 'Dana Reyes',
  sender_email: 'dana@acme.io',
  entity_kind: 'human_prospect',
  segment: 'now',
  status_dot: 'needs_you',
  triage_state: 'classified',
  loop_type: 'schedule_book',
  primary_action: 'book',
  proposal_id: 'prop-1',
  last_message_at: recentMail
};
const inboxWith = (...rows: Record<string, unknown>[]) => {
  const page = { rows, segments: { now: rows.length, waiting: 0, people: 0, marketing: 0 }, needs_you_count: rows.length, connected: true, has_more: false, synced_at: NOW.toISOString() };
  return { inbox_command_stack: { result: page }, inbox_sync_now: { result: page } };
};
const openReply = (reply: Record<string, unknown>) => {
  const [conflict] = (commandContract('scheduling_list_replied').cases.conflict as { result: Record<string, unknown>[] }).result;
  return { scheduling_list_replied: { result: [{ ...conflict, ...reply }] } };
};

const SALES_TEAM = {
  result: {
    team_name: 'Acme',
    members: [
      { user_id: 'user-manager', name: 'Morgan Lead', sales_role: 'manager', is_self: true },
      { user_id: 'user-ae1', name: 'Avery Ae', sales_role: 'ae', is_self: false },
      { user_id: 'user-ae2', name: 'Blake Ae', sales_role: 'ae', is_self: false }
    ]
  }
};

const dictation = (): FakeScenario['commands'] => ({
  get_app_preferences: { result: { microphone_device_id: null } },
  voro_dictation_begin: contractResult('voro_dictation_begin#slack'),
  voro_dictation_target: contractResult('voro_dictation_target#slack'),
  voro_dictation_stream_start: contractResult('voro_dictation_stream_start#started'),
  voro_dictation_stream_finish: contractResult('voro_dictation_stream_finish#spoken'),
  voro_transcribe_dictation: contractResult('voro_transcribe_dictation#spoken'),
  voro_dictation_deliver: contractResult('voro_dictation_deliver#pasted')
});

const FLOWS: Flow[] = [
  {
    name: 'Home: "+ Add event", then "Review event", shows the confirmation card',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Home');
      await app.page.getByRole('button', { name: '+ Add event' }).click();
      const editor = app.page.getByRole('form', { name: 'New calendar event' });
      await editor.getByLabel('Event title').fill('Pilot review');
      await editor.getByRole('button', { name: 'Review event' }).click();
      const card = app.page.getByRole('region', { name: 'Calendar call' });
      await expect(card.getByRole('textbox', { name: 'Title' })).toHaveValue('Pilot review');
      expect((await app.calls('voro_act_calendar_draft')).map((call) => (call.args.draft as { title: string }).title)).toEqual(['Pilot review']);
      await card.getByRole('button', { name: 'Create meeting' }).click();
      await expect.poll(async () => (await app.calls('voro_act_confirm')).length).toBe(1);
    }
  },
  {
    name: 'Home: a reviewed new event cancelled on its confirmation card',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Home');
      await app.page.getByRole('button', { name: '+ Add event' }).click();
      const editor = app.page.getByRole('form', { name: 'New calendar event' });
      await editor.getByLabel('Event title').fill('Pilot review');
      await editor.getByRole('button', { name: 'Review event' }).click();
      await app.page.getByRole('region', { name: 'Calendar call' }).getByRole('button', { name: 'Cancel' }).last().click();
      await expect.poll(async () => (await app.calls('voro_act_cancel')).length).toBe(1);
    }
  },
  {
    name: 'Inbox: "Add to calendar" on an event registration shows the confirmation card',
    route: '/notch',
    scenario: inboxWith(registrationRow),
    steps: async (app) => {
      await openWorkspaceTab(app, 'Inbox');
      await app.page.getByRole('button', { name: 'Add to calendar' }).click();
      await expect(app.page.getByRole('region', { name: 'Calendar event' }).getByRole('textbox', { name: 'Title' })).toHaveValue('Acme Summit keynote');
      expect((await app.calls('voro_act_calendar_event_from_source')).map((call) => call.args.title)).toEqual(['Acme Summit keynote']);
    }
  },
  {
    name: 'Inbox: "Review schedule" opens the reply; a slot is chosen and the invite sent',
    route: '/notch',
    scenario: {
      ...inboxWith(answeredProposalRow),
      ...openReply({ slot_index: null, selected_start_iso: null, calendar_conflict: false }),
      voro_scheduling_check_replies: { result: null },
      voro_scheduling_select_slot: { result: { ...(commandContract('scheduling_list_replied').cases.conflict as { result: Record<string, unknown>[] }).result[0], slot_index: 1, selected_start_iso: '2026-03-11T14:00:00Z', calendar_conflict: false } },
      voro_act_scheduling_book: { result: 'Invite sent to Dana Reyes.' }
    },
    steps: async (app) => {
      await openWorkspaceTab(app, 'Inbox');
      await app.page.getByRole('button', { name: 'Review schedule' }).click();
      const card = app.page.getByRole('region', { name: 'Scheduling reply' });
      await expect(card.getByText('They replied')).toBeVisible();
      await card.getByRole('button', { name: 'Wed, Mar 11, 2:00 PM' }).click();
      await card.getByRole('button', { name: 'Send invite' }).click();
      await expect.poll(async () => (await app.calls('voro_act_scheduling_book')).map((call) => String(call.args.startIso).slice(0, 19))).toEqual(['2026-03-11T14:00:00']);
      await expect(app.page.getByText('Invite sent to Dana Reyes.')).toBeVisible();
    }
  },
  {
    name: 'Inbox: "Review schedule", then "Draft reply", opens the drafted e-mail',
    route: '/notch',
    scenario: {
      ...inboxWith(answeredProposalRow),
      ...openReply({}),
      voro_scheduling_check_replies: { result: null },
      get_enabled_features: { result: { features: ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt', 'act_automation', 'scheduling_act'] } },
      voro_act_compose_email: { result: { summary: 'Compose email', email: { to: '', subject: '', body: '' } } }
    },
    steps: async (app) => {
      await openWorkspaceTab(app, 'Inbox');
      await app.page.getByRole('button', { name: 'Review schedule' }).click();
      const card = app.page.getByRole('region', { name: 'Scheduling reply' });
      await card.getByRole('button', { name: 'Draft reply' }).click();
      await expect(app.page.getByRole('region', { name: 'Send email' }).getByRole('textbox', { name: 'Body' })).toHaveValue(/Tuesday at 10 is booked\./);
    }
  },
  {
    name: 'Onboarding: e-mail sign-in, a connection, the company and the finish',
    route: '/onboarding',
    scenario: {
      get_auth_status: contractResult('get_auth_status#signed_out'),
      get_onboarding_status: contractResult('get_onboarding_status#fresh'),
      refresh_auth_status: contractResult('refresh_auth_status#signed_out'),
      continue_with_email: contractResult('continue_with_email#needs_code'),
      verify_email_otp: contractResult('verify_email_otp#signed_in'),
      continue_onboarding: contractResult('continue_onboarding#to_step_2'),
      get_session_authorization: contractResult('get_session_authorization#member'),
      team_list_teams: contractResult('team_list_teams#owner'),
      team_list_members: contractResult('team_list_members#owner_alone'),
      voro_composio_connections: contractResult('voro_composio_connections#calendar'),
      voro_composio_connect: contractResult('voro_composio_connect#gmail_beside_calendar'),
      precall_dossier: contractResult('precall_dossier#one_person'),
      set_onboarding_step: [contractResult('set_onboarding_step#step_3'), contractResult('set_onboarding_step#step_5'), contractResult('set_onboarding_step#finish_from_keyboard')],
      get_permission_status: contractResult('get_permission_status#all_granted'),
      onboarding_handoff_peek: contractResult('onboarding_handoff_peek#pending')
    },
    steps: async (app) => {
      const { page } = app;
      await page.getByRole('button', { name: 'Continue with email' }).click();
      await page.getByLabel('Email').fill('ada@example.com');
      await page.getByLabel('Password').fill('correct horse');
      await page.getByRole('button', { name: 'Continue', exact: true }).click();
      await expect(page.getByRole('heading', { name: 'Check your email' })).toBeVisible();
      await page.getByRole('button', { name: /Resend/ }).click().catch(() => {});
      await page.getByLabel('Verification code').fill('123456');
      await page.getByRole('button', { name: 'Verify email' }).click();
      await expect(page.getByRole('heading', { name: 'Connect your work' })).toBeVisible();
      await page.getByRole('list', { name: 'Connect your tools' }).getByRole('listitem').filter({ hasText: 'Gmail' }).getByRole('button', { name: 'Connect' }).click();
      await expect(page.getByRole('heading', { name: 'Name your company' })).toBeVisible();
      await page.getByRole('radio', { name: /Use Voro CRM starter/ }).click();
      await page.getByLabel('Company name').fill('Acme Robotics');
      await page.getByRole('button', { name: 'Continue', exact: true }).click();
      await expect(page.getByRole('heading', { name: 'Enable Voro on this computer' })).toBeVisible();
      await settled(app);
      await page.getByRole('button', { name: 'Finish setup' }).click();
      await expect(page.getByText('Voro lives at the top of your screen ↑')).toBeVisible();
      await settled(app);
    }
  },
  {
    name: 'Onboarding: each permission this computer asks for, granted from the last step',
    route: '/onboarding',
    scenario: {
      get_onboarding_status: contractResult('get_onboarding_status#step_5'),
      refresh_auth_status: contractResult('refresh_auth_status#signed_in'),
      sync_onboarding_permissions: contractResult('sync_onboarding_permissions#step_5'),
      get_session_authorization: contractResult('get_session_authorization#member'),
      team_list_teams: contractResult('team_list_teams#owner'),
      get_permission_status: contractResult('get_permission_status#none_granted')
    },
    steps: async (app) => {
      const rows = app.page.getByRole('list', { name: 'Permissions' });
      await expect(rows).toBeVisible();
      const count = await rows.getByRole('button', { name: 'Grant' }).count();
      for (let index = 0; index < count; index += 1) {
        await rows.getByRole('button', { name: 'Grant' }).first().click();
        await settled(app);
      }
      await settled(app);
    }
  },
  {
    name: 'Onboarding: sign-in in the browser',
    route: '/onboarding',
    scenario: {
      get_auth_status: contractResult('get_auth_status#signed_out'),
      get_onboarding_status: contractResult('get_onboarding_status#fresh'),
      refresh_auth_status: contractResult('refresh_auth_status#signed_out')
    },
    steps: async (app) => {
      await app.page.getByRole('button', { name: 'Continue with Google' }).click();
      await settled(app);
    }
  },
  {
    name: 'A detected call: consent, Start, the live card opening the meeting window and ending it, and the follow-up the call offers',
    route: '/notch',
    scenario: {
      get_app_preferences: { result: { signals_enabled: true, microphone_device_id: null, speaker_device_id: null } },
      list_audio_input_devices: { result: [] },
      live_call_start: contractResult('live_call_start#registered'),
      live_call_stream_start: contractResult('live_call_stream_start#started'),
      start_native_microphone_capture: contractResult('start_native_microphone_capture#inactive'),
      start_system_audio_capture: contractResult('start_system_audio_capture#capturing'),
      live_call_finalize: contractResult('live_call_finalize#finalized'),
      meeting_get_context: { result: { ...(contractResult('meeting_get_context#live') as { result: Record<string, unknown> }).result, call_id: CALL_ID, stream_generation: 1 } },
      get_enabled_features: { result: { features: ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt', 'act_automation', 'scheduling_act', 'signals_v1'] } },
      crm_api: {
        byArgs: [
          {
            args: { method: 'GET', path: `/v1/calls/${CALL_ID}` },
            answer: { result: { ...(contractResult('live_call_detail#with_participants') as { result: Record<string, unknown> }).result, call: { id: CALL_ID, state: 'ready', contact_id: 'k-dana' }, summary: { payload: { call_summary: 'Pilot agreed.', next_steps: ['Send the pilot quote'] } } } }
          },
          { args: {}, answer: { result: [] } }
        ]
      }
    },
    steps: async (app) => {
      const { page } = app;
      await notchStarted(app);
      const started = event('call-started#zoom_untitled');
      await app.push(started.event, started.payload);
      await page.getByRole('button', { name: 'Start' }).click();
      await expect.poll(async () => (await app.calls('meeting_prepare')).length, { timeout: 60_000 }).toBe(1);
      await expect(page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming');
      await app.push('voro://notch-hover', true);
      await page.getByRole('button', { name: 'Open in meeting window' }).click();
      await expect.poll(async () => (await app.calls('meeting_open')).length).toBe(1);
      await app.push('voro://notch-hover', true);
      await page.getByRole('button', { name: 'End call' }).click();
      await expect.poll(async () => (await app.calls('notch_live_call_request_end')).length).toBe(1);
      const signal = event('signal#price_instant');
      await app.push(signal.event, signal.payload);
      await settled(app);
      const [target] = await app.calls('meeting_prepare');
      await app.push('voro://meeting-end-requested', { call_id: target.args.callId, stream_generation: target.args.streamGeneration });
      // The detector ends the call the page asked it to end.
      await expect.poll(async () => (await app.calls('force_call_end')).length).toBe(1);
      await app.push('voro://call-ended', { detector_session_id: (started.payload as { detector_session_id: string }).detector_session_id });
      await page.getByRole('button', { name: 'Schedule follow-up' }).click();
      await expect.poll(async () => (await app.calls('voro_scheduling_post_call_followup')).map((call) => call.args.contextNote)).toEqual(['Send the pilot quote']);
      await settled(app);
    }
  },
  {
    name: 'A call started by hand from Calls, then Skip on its consent card',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Calls');
      await app.page.getByRole('button', { name: 'Start meeting' }).click();
      await app.push('voro://call-started', { platform: 'other', meeting_url: null, window_title: '', detector_session_id: 'm1', started_at_ms: NOW.getTime(), manual: true });
      await app.page.getByRole('button', { name: 'Skip' }).click();
      await expect.poll(async () => (await app.calls('force_call_end')).length).toBe(1);
    }
  },
  {
    name: 'The workspace tabs, each opened',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Review');
      for (const tab of ['Records', 'Calls', 'Admin', 'Home']) {
        await app.page.getByRole('tab', { name: tab }).click();
        await settled(app);
      }
    }
  },
  {
    name: 'Dictation into a field: the stream, the polish and the paste',
    route: '/notch',
    scenario: dictation(),
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://dictation-start', { purpose: 'paste' });
      await expect.poll(async () => (await app.calls('voro_dictation_stream_send_audio')).length, { timeout: 60_000 }).toBeGreaterThan(8);
      await app.push('voro://dictation-stop');
      await expect.poll(async () => (await app.calls('voro_dictation_deliver')).length, { timeout: 60_000 }).toBe(1);
      await settled(app);
    }
  },
  {
    name: 'A dictation press too short to hear is cancelled',
    route: '/notch',
    scenario: dictation(),
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://dictation-start', { purpose: 'paste' });
      await app.push('voro://dictation-stop');
      await expect.poll(async () => (await app.calls('voro_dictation_cancel')).length, { timeout: 60_000 }).toBe(1);
      await settled(app);
    }
  },
  {
    name: 'The chat card asks a question and plans an e-mail',
    route: '/notch',
    scenario: {
      get_enabled_features: { result: { features: ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt', 'act_automation', 'scheduling_act'] } },
      voro_ask: { result: { content: 'Dana wants the **Q3 quote** by Friday.' } }
    },
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://open-chat', null);
      const input = app.page.getByRole('textbox', { name: 'Ask or tell Voro to do something' });
      await input.fill('What does Dana want?');
      await input.press('Enter');
      await expect(app.page.getByText('Q3 quote')).toBeVisible();
      await settled(app);
      await app.push('voro://open-chat', null);
      await input.fill('email Dana the pilot quote');
      await input.press('Enter');
      await expect.poll(async () => (await app.calls('voro_act_plan')).length).toBe(1);
      await settled(app);
    }
  },
  {
    name: 'The settings sections of the workspace',
    route: '/notch',
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://notch-hover', true);
      const sections: [RegExp, (page: AppPage['page']) => Promise<void>][] = [
        [/^General/, async (page) => {
          await page.getByRole('switch', { name: 'Screen and audio capture' }).click();
          await page.getByRole('button', { name: 'Re-apply' }).click();
          await page.getByRole('region', { name: 'App updates' }).getByRole('button', { name: 'Check' }).click();
        }],
        [/^Capture/, async (page) => {
          const microphone = page.getByRole('combobox', { name: 'Microphone' });
          const choices = await microphone.locator('option').evaluateAll((options) => options.map((option) => (option as HTMLOptionElement).value));
          await microphone.selectOption(choices.at(-1) ?? '');
          const speaker = page.getByRole('combobox', { name: 'Speaker' });
          const outputs = await speaker.locator('option').evaluateAll((options) => options.map((option) => (option as HTMLOptionElement).value));
          await speaker.selectOption(outputs.at(-1) ?? '');
          await page.getByRole('button', { name: 'Mic level' }).click();
        }],
        [/^Playbook/, async (page) => {
          await page.getByRole('button', { name: 'Save changes' }).first().click();
        }],
        [/^Advanced/, async () => {}]
      ];
      for (const [section, act] of sections) {
        await app.page.getByRole('button', { name: 'Settings', exact: true }).click();
        await app.page.getByRole('navigation', { name: 'Settings' }).getByRole('button', { name: section }).click();
        await settled(app);
        await act(app.page);
        await settled(app);
        await app.page.getByRole('button', { name: 'Close settings' }).click();
      }
    }
  },
  {
    name: 'Inbox: a reply drafted and sent, and a loop marked done',
    route: '/notch',
    scenario: {
      inbox_command_stack: contractResult('inbox_command_stack#inbox_five'),
      inbox_sync_now: contractResult('inbox_sync_now#inbox_five'),
      inbox_thread: contractResult('inbox_thread#html_and_plain'),
      inbox_draft_reply: { result: { body: 'Thanks Dana — quote attached.' } },
      home_send_reply: contractResult('home_send_reply#sent'),
      inbox_loop_action: { result: { ok: true } }
    },
    steps: async (app) => {
      const { page } = app;
      await openWorkspaceTab(app, 'Inbox');
      await page.getByRole('button', { name: 'Open Pricing for Q3' }).click();
      const opened = page.getByRole('region', { name: 'Email from Dana Reyes' });
      await opened.getByRole('button', { name: 'Reply', exact: true }).click();
      const box = page.getByRole('textbox', { name: 'Reply' });
      await box.fill('Thanks Dana — quote attached.');
      await page.getByRole('button', { name: 'Send' }).click();
      await expect.poll(async () => (await app.calls('home_send_reply')).length).toBe(1);
      await page.locator('[data-loop-id="loop-handoff"]').getByRole('button', { name: 'Mark done' }).click();
      await expect(page.getByText('Marked done.')).toBeVisible();
      await settled(app);
    }
  },
  {
    name: 'The meeting window: a speaker named, Return to notch, End call',
    route: '/meeting',
    scenario: {
      meeting_get_context: contractResult('meeting_get_context#live'),
      live_call_detail: contractResult('live_call_detail#with_participants')
    },
    steps: async (app) => {
      const { page } = app;
      await expect(page.getByLabel('Call title')).toBeVisible();
      const segment = event('transcript-segment#two_speakers');
      await app.push(segment.event, segment.payload);
      await page.getByRole('button', { name: 'Guest B' }).click();
      await expect(page.getByText('Who is Guest B?')).toBeVisible();
      await page.getByRole('button', { name: /Sam Ode/ }).click();
      await settled(app);
      await page.getByRole('button', { name: 'Return to notch' }).click();
      await expect.poll(async () => (await app.calls('meeting_return_to_notch')).length).toBe(1);
      await page.getByRole('button', { name: 'End call' }).click();
      await expect.poll(async () => (await app.calls('meeting_request_end')).length).toBe(1);
    }
  },
  {
    name: 'Admin: a teammate invited and an invite revoked, the reports, and a contact list chosen for import',
    route: '/notch',
    steps: async (app) => {
      const { page } = app;
      await openWorkspaceTab(app, 'Admin');
      const admin = page.getByRole('region', { name: 'Admin' });
      await admin.getByRole('button', { name: 'Invite teammate' }).click();
      const form = admin.getByRole('form', { name: 'Invite teammate' });
      await form.getByRole('textbox', { name: 'Email' }).fill('sam@acme.io');
      await form.getByRole('button', { name: 'Send invite' }).click();
      await expect.poll(async () => (await app.calls('team_invite_teammate')).length).toBe(1);
      await admin.getByRole('button', { name: 'Revoke', exact: true }).first().click();
      await expect.poll(async () => (await app.calls('team_revoke_invite')).length).toBe(1);
      for (const section of ['Reports', 'CRM']) {
        await admin.getByRole('group', { name: 'Admin sections' }).getByRole('button', { name: section }).click();
        await settled(app);
      }
      await admin.getByRole('button', { name: 'Choose CSV' }).click();
      await settled(app);
    }
  },
  {
    name: 'The settings window: Home, Calls and Settings',
    route: '/settings',
    steps: async (app) => {
      const nav = app.page.getByRole('navigation', { name: 'Voro' });
      await nav.getByRole('button', { name: '⌂ Home' }).click();
      await expect(app.page.getByRole('heading', { name: 'Home', exact: true })).toBeVisible();
      await settled(app);
      for (const section of ['☎ Calls', '⌘ Settings']) {
        await nav.getByRole('button', { name: section }).click();
        await settled(app);
      }
    }
  },
  {
    name: 'The settings window: a manager reassigns a stuck hand-off',
    route: '/settings',
    scenario: {
      app_take_pending_section: { result: null },
      crm_take_pending_call_page: { result: null },
      get_enabled_features: contractResult('get_enabled_features#act_and_scheduling'),
      get_session_authorization: contractResult('get_session_authorization#owner'),
      team_list_members: SALES_TEAM
    },
    steps: async (app) => {
      const team = app.page.getByRole('region', { name: 'Team hand-offs' });
      await team.getByRole('button', { name: 'Reassign' }).first().click();
      await team.getByRole('button', { name: 'Confirm reassign' }).click();
      await expect.poll(async () => (await app.calls('handoff_reassign')).length).toBe(1);
    }
  },
  {
    name: 'The settings window: a rep accepts a hand-off and drafts the reply its brief suggests',
    route: '/settings',
    scenario: {
      app_take_pending_section: { result: null },
      crm_take_pending_call_page: { result: null },
      get_enabled_features: contractResult('get_enabled_features#act_and_scheduling'),
      get_session_authorization: contractResult('get_session_authorization#member'),
      team_list_members: SALES_TEAM,
      precall_dossier: contractResult('precall_dossier#waiting_on_you'),
      home_calendar_google: contractResult('home_calendar_google#acme_today'),
      voro_draft_reply: contractResult('voro_draft_reply#waiting_on_you')
    },
    steps: async (app) => {
      const incoming = app.page.getByRole('region', { name: 'Incoming hand-offs' });
      await incoming.getByRole('button', { name: 'Read brief' }).click();
      await incoming.getByRole('button', { name: 'Accept' }).click();
      await expect.poll(async () => (await app.calls('handoff_accept')).length).toBe(1);
      const card = app.page.getByRole('region', { name: 'Pre-meeting brief' });
      await card.getByRole('button', { name: 'Clear it — draft the reply' }).click();
      await expect.poll(async () => (await app.calls('voro_draft_reply')).length).toBe(1);
    }
  },
  {
    name: 'The meeting window starts during a call',
    route: '/meeting',
    scenario: { meeting_get_context: contractResult('meeting_get_context#live') },
    steps: async (app) => {
      await expect(app.page.getByLabel('Call title')).toBeVisible();
      await settled(app);
    }
  },
  {
    name: 'The chat window starts',
    route: '/chat',
    steps: async (app) => {
      await settled(app);
    }
  },
  {
    name: 'The CRM window starts',
    route: '/crm',
    steps: async (app) => {
      await settled(app);
    }
  },
  {
    name: 'The guide starts',
    route: '/buddy',
    steps: async (app) => {
      await settled(app);
    }
  }
];

test.use({
  timezoneId: 'UTC',
  actionTimeout: 15_000,
  // Chromium's own fake microphone stands in for a real one, without a permission prompt.
  launchOptions: {
    executablePath: process.env.VORO_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']
  }
});

const reached = new Set<string>();

test.describe('every page command is reached from a user action', () => {
  test.describe.configure({ mode: 'serial' });

  for (const flow of FLOWS) {
    test(flow.name, async ({ openApp }) => {
      // A flow walks many screens, each waited on until it has asked what it asks.
      test.setTimeout(180_000);
      const app = await openApp(flow.route, everyContract(flow.scenario), { viewport: WORKSPACE, clockAt: NOW });
      try {
        await flow.steps(app);
      } finally {
        for (const call of await app.calls()) reached.add(call.command);
      }
    });
  }

  test('no contract command is left unreached', () => {
    const unreached = CONTRACT_COMMANDS.filter((command) => !reached.has(command) && !Object.hasOwn(NOT_FROM_A_PAGE, command));
    console.log(`unreached page commands (${unreached.length}):\n${unreached.join('\n')}`);
    expect(unreached.filter((command) => !NOT_YET_WALKED.includes(command)), 'page commands no flow reaches').toEqual([]);
    expect(NOT_YET_WALKED.filter((command) => reached.has(command)), 'walked now: remove from NOT_YET_WALKED').toEqual([]);
  });
});
