import { expect } from '../fixtures';
import { commandContract, speakingMicrophone } from '../../tests/contracts';
import type { FakeScenario } from '../../tests/fake-native';
import {
  NOW, CALL_ID, type Flow, click, unreachable, notchStarted, openWorkspaceTab, settled, contractResult, event, inboxCase,
  openReply, SALES_TEAM, dictation
} from './kit';

/** Sign-in, onboarding, a call from detection to follow-up, dictation, chat, inbox, admin and each window's start. */
export const CORE_FLOWS: Flow[] = [
  {
    name: 'Home: "+ Add event", then "Review event", shows the confirmation card',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Home');
      await click(app.page.getByRole('button', { name: '+ Add event' }));
      const editor = app.page.getByRole('form', { name: 'New calendar event' });
      await editor.getByLabel('Event title').fill('Pilot review');
      await click(editor.getByRole('button', { name: 'Review event' }));
      const card = app.page.getByRole('region', { name: 'Calendar call' });
      await expect(card.getByRole('textbox', { name: 'Title' })).toHaveValue('Pilot review');
      expect((await app.calls('voro_act_calendar_draft')).map((call) => (call.args.draft as { title: string }).title)).toEqual(['Pilot review']);
      await click(card.getByRole('button', { name: 'Create meeting' }));
      await expect.poll(async () => (await app.calls('voro_act_confirm')).length).toBe(1);
      // The workspace comes back on Home with the new event.
      await expect(app.page.getByText(/^Pilot review · /)).toBeVisible();
      expect((await app.calls('notch_log')).map((call) => call.args.message)).not.toContainEqual(expect.stringMatching(/calendar create/));
    }
  },
  {
    name: 'Home: a reviewed new event cancelled on its confirmation card',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Home');
      await click(app.page.getByRole('button', { name: '+ Add event' }));
      const editor = app.page.getByRole('form', { name: 'New calendar event' });
      await editor.getByLabel('Event title').fill('Pilot review');
      await click(editor.getByRole('button', { name: 'Review event' }));
      await click(app.page.getByRole('region', { name: 'Calendar call' }).getByRole('button', { name: 'Cancel' }).last());
      await expect.poll(async () => (await app.calls('voro_act_cancel')).length).toBe(1);
    }
  },
  {
    name: 'Inbox: "Add to calendar" on an event registration shows the confirmation card',
    route: '/notch',
    scenario: inboxCase('event_registration'),
    steps: async (app) => {
      await openWorkspaceTab(app, 'Inbox');
      await click(app.page.getByRole('button', { name: 'Add to calendar' }));
      await expect(app.page.getByRole('region', { name: 'Calendar event' }).getByRole('textbox', { name: 'Title' })).toHaveValue('Acme Summit keynote');
      expect((await app.calls('voro_act_calendar_event_from_source')).map((call) => call.args.title)).toEqual(['Acme Summit keynote']);
    }
  },
  {
    name: 'Inbox: "Review schedule" opens the reply; a slot is chosen and the invite sent',
    route: '/notch',
    scenario: {
      ...inboxCase('answered_proposal'),
      ...openReply({ slot_index: null, selected_start_iso: null, calendar_conflict: false }),
      voro_scheduling_check_replies: { result: null },
      voro_scheduling_select_slot: { result: { ...(commandContract('scheduling_list_replied').cases.conflict as { result: Record<string, unknown>[] }).result[0], slot_index: 1, selected_start_iso: '2026-03-11T14:00:00Z', calendar_conflict: false } },
      voro_act_scheduling_book: { result: 'Invite sent to Dana Reyes.' }
    },
    steps: async (app) => {
      await openWorkspaceTab(app, 'Inbox');
      await click(app.page.getByRole('button', { name: 'Review schedule' }));
      const card = app.page.getByRole('region', { name: 'Scheduling reply' });
      await expect(card.getByText('They replied')).toBeVisible();
      await click(card.getByRole('button', { name: 'Wed, Mar 11, 2:00 PM' }));
      // The time the invite books is the one the card shows, where the user reads it.
      await expect.poll(() => unreachable(card.getByText('Wed, Mar 11, 2:00 PM · 30 min'))).toBeNull();
      await click(card.getByRole('button', { name: 'Send invite' }));
      await expect.poll(async () => (await app.calls('voro_act_scheduling_book')).map((call) => String(call.args.startIso).slice(0, 19))).toEqual(['2026-03-11T14:00:00']);
      await expect(app.page.getByText('Invite sent to Dana Reyes.')).toBeVisible();
    }
  },
  {
    name: 'Inbox: "Review schedule", then "Draft reply", opens the drafted e-mail',
    route: '/notch',
    scenario: {
      ...inboxCase('answered_proposal'),
      ...openReply({}),
      voro_scheduling_check_replies: { result: null },
      get_enabled_features: { result: { features: ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt', 'act_automation', 'scheduling_act'] } },
      voro_act_compose_email: { result: { summary: 'Compose email', email: { to: '', subject: '', body: '' } } }
    },
    steps: async (app) => {
      await openWorkspaceTab(app, 'Inbox');
      await click(app.page.getByRole('button', { name: 'Review schedule' }));
      const card = app.page.getByRole('region', { name: 'Scheduling reply' });
      await click(card.getByRole('button', { name: 'Draft reply' }));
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
      await click(page.getByRole('button', { name: 'Continue with email' }));
      await page.getByLabel('Email').fill('ada@example.com');
      await page.getByLabel('Password').fill('correct horse');
      await click(page.getByRole('button', { name: 'Continue', exact: true }));
      await expect(page.getByRole('heading', { name: 'Check your email' })).toBeVisible();
      await page.getByRole('button', { name: /Resend/ }).click().catch(() => {});
      await page.getByLabel('Verification code').fill('123456');
      await click(page.getByRole('button', { name: 'Verify email' }));
      await expect(page.getByRole('heading', { name: 'Connect your work' })).toBeVisible();
      await click(page.getByRole('list', { name: 'Connect your tools' }).getByRole('listitem').filter({ hasText: 'Gmail' }).getByRole('button', { name: 'Connect' }));
      await expect(page.getByRole('heading', { name: 'Name your company' })).toBeVisible();
      await click(page.getByRole('radio', { name: /Use Voro CRM starter/ }));
      await page.getByLabel('Company name').fill('Acme Robotics');
      await click(page.getByRole('button', { name: 'Continue', exact: true }));
      await expect(page.getByRole('heading', { name: 'Enable Voro on this computer' })).toBeVisible();
      await settled(app);
      await click(page.getByRole('button', { name: 'Finish setup' }));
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
        await click(rows.getByRole('button', { name: 'Grant' }).first());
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
      await click(app.page.getByRole('button', { name: 'Continue with Google' }));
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
      start_page_microphone: speakingMicrophone(),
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
      await click(page.getByRole('button', { name: 'Start' }));
      await expect.poll(async () => (await app.calls('meeting_prepare')).length, { timeout: 60_000 }).toBe(1);
      await expect(page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming');
      // The native rep capture is not offered: the page's native microphone feeds the rep lane.
      await expect.poll(async () => (await app.calls('live_call_stream_send_audio')).length, { timeout: 60_000 }).toBeGreaterThan(0);
      await app.push('voro://notch-hover', true);
      await click(page.getByRole('button', { name: 'Open in meeting window' }));
      await expect.poll(async () => (await app.calls('meeting_open')).length).toBe(1);
      await app.push('voro://notch-hover', true);
      await click(page.getByRole('button', { name: 'End call' }));
      await expect.poll(async () => (await app.calls('notch_live_call_request_end')).length).toBe(1);
      const signal = event('signal#price_instant');
      await app.push(signal.event, signal.payload);
      await settled(app);
      const [target] = await app.calls('meeting_prepare');
      await app.push('voro://meeting-end-requested', { call_id: target.args.callId, stream_generation: target.args.streamGeneration });
      // The detector ends the call the page asked it to end.
      await expect.poll(async () => (await app.calls('force_call_end')).length).toBe(1);
      await app.push('voro://call-ended', { detector_session_id: (started.payload as { detector_session_id: string }).detector_session_id });
      await click(page.getByRole('button', { name: 'Schedule follow-up' }));
      await expect.poll(async () => (await app.calls('voro_scheduling_post_call_followup')).map((call) => call.args.contextNote)).toEqual(['Send the pilot quote']);
      await settled(app);
    }
  },
  {
    name: 'A call started by hand from Calls, then Skip on its consent card',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Calls');
      await click(app.page.getByRole('button', { name: 'Start meeting' }));
      await app.push('voro://call-started', { platform: 'other', meeting_url: null, window_title: '', detector_session_id: 'm1', started_at_ms: NOW.getTime(), manual: true });
      await click(app.page.getByRole('button', { name: 'Skip' }));
      await expect.poll(async () => (await app.calls('force_call_end')).length).toBe(1);
    }
  },
  {
    name: 'The workspace tabs, each opened',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Review');
      for (const tab of ['Records', 'Calls', 'Admin', 'Home']) {
        await click(app.page.getByRole('tab', { name: tab }));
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
    // A microphone that sends nothing: a slow machine cannot make the press long enough to hear.
    scenario: { ...dictation(), start_page_microphone: contractResult('start_page_microphone#started') },
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://dictation-start', { purpose: 'paste' });
      // Released once its speech stream started: the tap ends the stream as well as the session.
      await expect.poll(async () => (await app.calls('voro_dictation_stream_start')).length, { timeout: 60_000 }).toBe(1);
      await app.push('voro://dictation-stop');
      await expect.poll(async () => (await app.calls('voro_dictation_cancel')).length, { timeout: 60_000 }).toBe(1);
      await expect.poll(async () => (await app.calls('voro_dictation_stream_cancel')).length, { timeout: 60_000 }).toBe(1);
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
          await click(page.getByRole('switch', { name: 'Screen and audio capture' }));
          await click(page.getByRole('button', { name: 'Re-apply' }));
          await click(page.getByRole('region', { name: 'App updates' }).getByRole('button', { name: 'Check' }));
          // The tray's "Quit Voro", for desktops without a tray.
          await click(page.getByRole('region', { name: 'Quit' }).getByRole('button', { name: 'Quit Voro' }));
        }],
        [/^Capture/, async (page) => {
          const microphone = page.getByRole('combobox', { name: 'Microphone' });
          const choices = await microphone.locator('option').evaluateAll((options) => options.map((option) => (option as HTMLOptionElement).value));
          await microphone.selectOption(choices.at(-1) ?? '');
          const speaker = page.getByRole('combobox', { name: 'Speaker' });
          const outputs = await speaker.locator('option').evaluateAll((options) => options.map((option) => (option as HTMLOptionElement).value));
          await speaker.selectOption(outputs.at(-1) ?? '');
          await click(page.getByRole('button', { name: 'Mic level' }));
        }],
        [/^Playbook/, async (page) => {
          await click(page.getByRole('button', { name: 'Save changes' }).first());
        }],
        [/^Advanced/, async () => {}]
      ];
      for (const [section, act] of sections) {
        await click(app.page.getByRole('button', { name: 'Settings', exact: true }));
        await click(app.page.getByRole('navigation', { name: 'Settings' }).getByRole('button', { name: section }));
        await settled(app);
        await act(app.page);
        await settled(app);
        await click(app.page.getByRole('button', { name: 'Close settings' }));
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
      await click(page.getByRole('button', { name: 'Open Pricing for Q3' }));
      const opened = page.getByRole('region', { name: 'Email from Dana Reyes' });
      await click(opened.getByRole('button', { name: 'Reply', exact: true }));
      const box = page.getByRole('textbox', { name: 'Reply' });
      await box.fill('Thanks Dana — quote attached.');
      await click(page.getByRole('button', { name: 'Send' }));
      await expect.poll(async () => (await app.calls('home_send_reply')).length).toBe(1);
      await click(page.locator('[data-loop-id="loop-handoff"]').getByRole('button', { name: 'Mark done' }));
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
      await click(page.getByRole('button', { name: 'Guest B' }));
      await expect(page.getByText('Who is Guest B?')).toBeVisible();
      await click(page.getByRole('button', { name: /Sam Ode/ }));
      await settled(app);
      await click(page.getByRole('button', { name: 'Return to notch' }));
      await expect.poll(async () => (await app.calls('meeting_return_to_notch')).length).toBe(1);
      await click(page.getByRole('button', { name: 'End call' }));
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
      await click(admin.getByRole('button', { name: 'Invite teammate' }));
      const form = admin.getByRole('form', { name: 'Invite teammate' });
      await form.getByRole('textbox', { name: 'Email' }).fill('sam@acme.io');
      await click(form.getByRole('button', { name: 'Send invite' }));
      await expect.poll(async () => (await app.calls('team_invite_teammate')).length).toBe(1);
      await click(admin.getByRole('button', { name: 'Revoke', exact: true }).first());
      await expect.poll(async () => (await app.calls('team_revoke_invite')).length).toBe(1);
      for (const section of ['Reports', 'CRM']) {
        await click(admin.getByRole('group', { name: 'Admin sections' }).getByRole('button', { name: section }));
        await settled(app);
      }
      await click(admin.getByRole('button', { name: 'Choose CSV' }));
      await settled(app);
    }
  },
  {
    name: 'The settings window: Home, Calls and Settings',
    route: '/settings',
    steps: async (app) => {
      const nav = app.page.getByRole('navigation', { name: 'Voro' });
      await click(nav.getByRole('button', { name: '⌂ Home' }));
      await expect(app.page.getByRole('heading', { name: 'Home', exact: true })).toBeVisible();
      await settled(app);
      for (const section of ['☎ Calls', '⌘ Settings']) {
        await click(nav.getByRole('button', { name: section }));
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
      await click(team.getByRole('button', { name: 'Reassign' }).first());
      await click(team.getByRole('button', { name: 'Confirm reassign' }));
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
      await click(incoming.getByRole('button', { name: 'Read brief' }));
      await click(incoming.getByRole('button', { name: 'Accept' }));
      await expect.poll(async () => (await app.calls('handoff_accept')).length).toBe(1);
      const card = app.page.getByRole('region', { name: 'Pre-meeting brief' });
      await click(card.getByRole('button', { name: 'Clear it — draft the reply' }));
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

