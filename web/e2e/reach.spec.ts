import { test, expect } from './fixtures';
import { commandContract, contractFiles } from '../tests/contracts';
import { everyContract, WORKSPACE, NOW } from './reach/kit';
import { CORE_FLOWS } from './reach/coreFlows';
import { RECORDS_FLOWS } from './reach/recordsFlows';

/**
 * Every command a page invokes is reached from something the user does: each flow of the tables in reach/ starts a
 * route with the fake native side recording invocations and clicks and types through it, and the last test names
 * each contract command no flow reached. A command a page calls by itself on load or on an event counts as reached by that load or
 * event.
 */

const FLOWS = [...CORE_FLOWS, ...RECORDS_FLOWS];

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
  'chat_toggle',
  'check_accessibility_access',
  'clear_local_session',
  'current_call_identity',
  'diagnose_call_detection',
  'drive_sync_now',
  'drive_sync_status',
  'email_sync_now',
  'enter_app_after_auth',
  'handoff_create',
  'handoff_decline',
  'install_update',
  'live_call_retry_extraction',
  'live_call_set_caller_identity',
  'live_call_set_contact',
  'live_call_set_participants',
  'live_call_stream_report_customer_capture_unavailable',
  'live_call_stream_set_signals_enabled',
  'mark_precall_nudge_shown',
  'meeting_call_add_participant',
  'meeting_crm_create_company',
  'meeting_crm_create_contact',
  'meeting_report_customer_capture_unavailable',
  'meeting_request_customer_capture_retry',
  'meeting_request_customer_capture_settings',
  'meeting_set_customer_capture_unavailable',
  'memory_save_wiki_fact',
  'notch_begin_detach_drag',
  'notch_disarm_hotkey',
  'notch_reattach',
  'onboarding_handoff_ack',
  'onboarding_handoff_snapshot_peek',
  'open_accessibility_settings',
  'open_calendar_settings',
  'open_microphone_settings',
  'open_screen_recording_settings',
  'open_system_audio_settings',
  'play_demo_customer_voice',
  'precall_nudge_was_shown',
  'request_accessibility_access',
  'request_screen_recording_access',
  'request_system_audio_access',
  'reset_onboarding',
  'restart_app',
  'set_signals_enabled',
  'set_transcript_rail_open',
  'settings_open',
  'sign_out',
  'simulate_call_end',
  'start_voro_command',
  'stop_native_microphone_capture',
  'system_audio_capture_status',
  'team_accept_invite',
  'team_accept_pending_invite',
  'team_get_drive_policy',
  'team_leave',
  'team_patch_autopilot',
  'team_patch_drive_policy',
  'team_patch_sales_role',
  'team_pending_invite',
  'team_reset_data',
  'team_retry_pending_invite',
  'team_switch_active',
  'voro_composio_disconnect',
  'voro_dictation_clear_sensitive_state',
  'voro_dictation_deliver_media',
  'voro_dictation_deliver_picker_text',
  'voro_dictation_deliver_voice_note',
  'voro_dictation_previous_text',
  'voro_dictation_replace_last',
  'voro_dictation_undo',
  'voro_transcribe',
  'voro_transcribe_dictation'
];

const commandOf = (file: string) => commandContract(file.replace(/\.json$/, '')).command;
const CONTRACT_COMMANDS = contractFiles('commands').map(commandOf).sort();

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
