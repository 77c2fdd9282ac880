import { expect, type AppPage } from '../fixtures';
import type { FakeScenario } from '../../tests/fake-native';
import { speakingMicrophone } from '../../tests/contracts';
import { NOW, CALL_ID, PRECALL_NUDGE_ROUTE, type Flow, click, notchStarted, openWorkspaceTab, precallCalendar, settled, contractResult, event, dictation } from './kit';

/** The live call in the notch, the meeting window, the notch's own controls, the chat window and dictation's spoken commands. */

/** What a call that reaches streaming needs besides the contracts' first answers. */
const streamingCall = (): FakeScenario['commands'] => ({
  get_app_preferences: { result: { signals_enabled: true, microphone_device_id: null, speaker_device_id: null } },
  list_audio_input_devices: { result: [] },
  live_call_start: contractResult('live_call_start#registered'),
  live_call_stream_start: contractResult('live_call_stream_start#started'),
  start_native_microphone_capture: contractResult('start_native_microphone_capture#active'),
  start_system_audio_capture: contractResult('start_system_audio_capture#capturing'),
  get_enabled_features: { result: { features: ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt', 'act_automation', 'scheduling_act', 'signals_v1'] } }
});

const callStarted = (platform: string, windowTitle: string) => ({
  platform,
  meeting_url: null,
  window_title: windowTitle,
  detector_session_id: `det-${platform}`,
  started_at_ms: NOW.getTime(),
  manual: false
});

/** The stream the page prepared the meeting window for: the target every later event names. */
async function streamTarget(app: AppPage): Promise<{ call_id: unknown; stream_generation: unknown }> {
  await expect.poll(async () => (await app.calls('meeting_prepare')).length, { timeout: 60_000 }).toBe(1);
  const [prepared] = await app.calls('meeting_prepare');
  return { call_id: prepared.args.callId, stream_generation: prepared.args.streamGeneration };
}

/** One press of the dictation shortcut: enough audio to hear, then the release. */
async function dictate(app: AppPage): Promise<void> {
  const before = (await app.calls('voro_dictation_stream_send_audio')).length;
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await expect.poll(async () => (await app.calls('voro_dictation_stream_send_audio')).length, { timeout: 60_000 }).toBeGreaterThan(before + 8);
  await app.push('voro://dictation-stop');
}

const heard = (...texts: string[]) => ({ voro_dictation_stream_finish: texts.map((text) => ({ result: { text } })) });

/** The service answers these routes as given and every other request with an empty list. */
const crmWith = (...routes: { args: Record<string, unknown>; answer: { result: unknown } }[]) => ({
  crm_api: { byArgs: [...routes, { args: {}, answer: { result: [] } }] }
});

const detail = (name: string) => (contractResult(`live_call_detail#${name}`) as { result: Record<string, unknown> }).result;

export const CALL_FLOWS: Flow[] = [
  {
    name: 'A phone call: the caller named from the call window while the consent card waits',
    route: '/notch',
    scenario: {
      ...streamingCall(),
      current_call_identity: { result: { display_name: 'Dana Reyes', phone_number: '+14155550123' } }
    },
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://call-started', callStarted('phone', 'Dana Reyes'));
      await expect(app.page.getByRole('button', { name: 'Start' })).toBeVisible();
      await expect.poll(async () => (await app.calls('live_call_set_caller_identity')).map((call) => call.args.displayName), { timeout: 60_000 }).toEqual(['Dana Reyes']);
      expect((await app.calls('current_call_identity')).length).toBe(1);
    }
  },
  {
    name: 'A call the service identifies: the contact attached, the participants recorded, then signals and guest audio change while streaming',
    route: '/notch',
    scenario: {
      ...streamingCall(),
      identify_call: {
        result: {
          best: { contact_id: 'k-dana', auto_attach: true, identified_via: 'calendar_attendee', confidence: 0.95 },
          candidates: [{ contact_id: 'k-dana', contact_name: 'Dana Reyes', company_name: 'Acme' }],
          participants: [{ name: 'Dana Reyes', email: 'dana@acme.io', contact_id: 'k-dana', company_name: 'Acme' }]
        }
      },
      current_call_candidate_names: { result: ['Dana Reyes'] }
    },
    steps: async (app) => {
      const { page } = app;
      await notchStarted(app);
      await app.push('voro://call-started', callStarted('zoom', 'Acme renewal - Zoom'));
      await expect(page.getByText('Dana Reyes · Acme · matched from calendar attendee')).toBeVisible({ timeout: 60_000 });
      expect((await app.calls('live_call_set_contact')).map((call) => call.args.contactId)).toEqual(['k-dana']);
      await expect.poll(async () => (await app.calls('live_call_set_participants')).length).toBe(1);
      await click(page.getByRole('button', { name: 'Start' }));
      const target = await streamTarget(app);
      await expect(page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming');
      await app.push('voro://signals-preference', false);
      await expect.poll(async () => (await app.calls('live_call_stream_set_signals_enabled')).map((call) => call.args.enabled)).toEqual([false]);
      const gap = event('call-audio-status#guest_capture_gap');
      await app.push(gap.event, { ...(gap.payload as Record<string, unknown>), ...target });
      await expect.poll(async () => (await app.calls('meeting_set_customer_capture_unavailable')).map((call) => call.args.unavailable)).toEqual([true]);
      await expect.poll(async () => (await app.calls('live_call_stream_report_customer_capture_unavailable')).length).toBe(1);
      await settled(app);
    }
  },
  {
    name: 'A demo call: the customer voice plays, guest audio is missing, and ending it from the meeting window ends the simulated call',
    route: '/notch',
    scenario: {
      ...streamingCall(),
      crm_get_active_contact: contractResult('crm_get_active_contact#dana'),
      start_system_audio_capture: { result: { active: false, degraded_reason: null, permission_denied: false } }
    },
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://call-started', callStarted('demo', 'Demo call'));
      await click(app.page.getByRole('button', { name: 'Start' }));
      const target = await streamTarget(app);
      expect((await app.calls('meeting_prepare'))[0].args.customerCaptureUnavailable).toBe(true);
      await expect.poll(async () => (await app.calls('meeting_report_customer_capture_unavailable')).length).toBe(1);
      await expect.poll(async () => (await app.calls('live_call_stream_report_customer_capture_unavailable')).length).toBe(1);
      await expect.poll(async () => (await app.calls('play_demo_customer_voice')).map((call) => call.args.contactId)).toEqual(['p-dana']);
      await app.push('voro://meeting-end-requested', target);
      await expect.poll(async () => (await app.calls('stop_native_microphone_capture')).length).toBe(1);
      await expect.poll(async () => (await app.calls('simulate_call_end')).length, { timeout: 60_000 }).toBe(1);
      expect(await app.calls('force_call_end')).toEqual([]);
    }
  },
  {
    name: 'The notch: a pre-call nudge five minutes before a meeting',
    route: '/notch',
    scenario: {
      ...precallCalendar(),
      ...crmWith(PRECALL_NUDGE_ROUTE)
    },
    steps: async (app) => {
      await notchStarted(app);
      await expect.poll(async () => (await app.calls('mark_precall_nudge_shown')).map((call) => call.args.eventId), { timeout: 60_000 }).toEqual(['evt-soon']);
      expect((await app.calls('precall_nudge_was_shown')).map((call) => call.args.eventId)).toEqual(['evt-soon']);
      await expect(app.page.getByText('Dana Reyes in 5 min')).toBeVisible();
    }
  },
  {
    name: 'The notch: the floating workspace moved and returned, and an armed shortcut disarmed with Escape',
    route: '/notch',
    steps: async (app) => {
      const { page } = app;
      await openWorkspaceTab(app, 'Home');
      const floating = event('notch-detached#floating');
      await app.push(floating.event, floating.payload);
      await page.getByRole('button', { name: 'Move floating workspace' }).hover();
      await page.mouse.down();
      await expect.poll(async () => (await app.calls('notch_begin_detach_drag')).length).toBe(1);
      const moved = event('notch-drag#moved');
      await app.push(moved.event, moved.payload);
      await page.mouse.up();
      await click(page.getByRole('button', { name: 'Return to notch' }));
      await expect.poll(async () => (await app.calls('notch_reattach')).length).toBe(1);
      await expect(page.getByRole('button', { name: 'Return to notch' })).toBeHidden();
      const armed = event('hotkey-armed#armed');
      await app.push(armed.event, armed.payload);
      await page.keyboard.press('Escape');
      await expect.poll(async () => (await app.calls('notch_disarm_hotkey')).length).toBe(1);
    }
  },
  {
    name: 'The chat card plans sharing a Drive file: the notch grows for its confirmation',
    route: '/notch',
    scenario: {
      get_enabled_features: { result: { features: ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt', 'act_automation', 'scheduling_act', 'drive'] } },
      voro_act_plan: contractResult('voro_act_plan#drive')
    },
    steps: async (app) => {
      await notchStarted(app);
      await app.push('voro://open-chat', null);
      const input = app.page.getByRole('textbox', { name: 'Ask or tell Voro to do something' });
      await input.fill('share the Acme deck with Dana');
      await input.press('Enter');
      await expect.poll(async () => (await app.calls('voro_act_plan')).length).toBe(1);
      await expect(app.page.getByText('Share “Acme deck” with Dana')).toBeVisible();
      await expect.poll(async () => (await app.calls('notch_expand_call_panel')).length).toBe(1);
    }
  },
  {
    name: 'The chat window: a question held to talk, then the window closed',
    route: '/chat',
    scenario: {
      get_app_preferences: { result: { microphone_device_id: null } },
      start_page_microphone: speakingMicrophone(),
      voro_transcribe: contractResult('voro_transcribe#spoken'),
      voro_ask: { result: { content: 'Acme is waiting on the pilot quote.' } }
    },
    steps: async (app) => {
      const { page } = app;
      const talk = page.getByRole('button', { name: 'Hold to talk' });
      await talk.hover();
      await page.mouse.down();
      await expect(page.getByRole('button', { name: 'Release to send' })).toBeVisible();
      // The native microphone sends its chunks in real time.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 600)));
      await page.mouse.up();
      await expect.poll(async () => (await app.calls('voro_transcribe')).length, { timeout: 60_000 }).toBe(1);
      await expect(page.getByText('Acme is waiting on the pilot quote.')).toBeVisible();
      await click(page.getByRole('button', { name: 'Close' }));
      await expect.poll(async () => (await app.calls('chat_toggle')).length).toBe(1);
    }
  },
  {
    name: 'The meeting window: guest audio recovery, a participant added to the CRM, and a speaker linked to a record',
    route: '/meeting',
    scenario: {
      meeting_get_context: { result: { ...(contractResult('meeting_get_context#live') as { result: Record<string, unknown> }).result, customer_capture_unavailable: true } },
      live_call_detail: contractResult('live_call_detail#with_participants'),
      meeting_crm_fetch_contacts: contractResult('meeting_crm_fetch_contacts#two'),
      crm_fetch_companies: { result: [] },
      meeting_crm_create_company: contractResult('meeting_crm_create_company#created'),
      meeting_crm_create_contact: contractResult('meeting_crm_create_contact#created'),
      meeting_call_add_participant: {
        result: {
          participants: [
            ...(detail('with_participants').participants as Record<string, unknown>[]),
            { id: 'p-kim', display_name: 'Kim Ode', email: 'kim@acme.io', source: 'manual', speaker_index: null, is_rep: false, contact_id: 'k-kim' }
          ]
        }
      }
    },
    steps: async (app) => {
      const { page } = app;
      await expect(page.getByLabel('Call title')).toBeVisible();
      await click(page.getByRole('button', { name: 'Guest audio unavailable' }));
      const recovery = page.getByRole('dialog', { name: 'Recover guest audio' });
      await click(recovery.getByRole('button', { name: 'Retry' }));
      await expect.poll(async () => (await app.calls('meeting_request_customer_capture_retry')).length).toBe(1);
      await click(recovery.getByRole('button', { name: 'Grant permissions…' }));
      await expect.poll(async () => (await app.calls('meeting_request_customer_capture_settings')).length).toBe(1);

      await click(page.getByRole('button', { name: /^Meeting details/ }));
      await click(page.getByRole('listitem').filter({ hasText: 'Sam Ode' }).getByRole('button', { name: '+ Add to CRM' }));
      await expect.poll(async () => (await app.calls('meeting_crm_create_contact')).map((call) => call.args.email)).toEqual(['sam@acme.io']);
      expect((await app.calls('meeting_crm_create_company')).map((call) => call.args.name)).toEqual(['Acme']);
      await click(page.getByRole('button', { name: /^Meeting details/ }));

      const segment = event('transcript-segment#two_speakers');
      await app.push(segment.event, segment.payload);
      await click(page.getByRole('button', { name: 'Guest B' }));
      const picker = page.getByRole('dialog', { name: 'Identify speaker' });
      await picker.getByRole('searchbox', { name: 'Search existing records' }).fill('Kim');
      await click(picker.getByRole('button', { name: /Kim Ode/ }));
      await expect.poll(async () => (await app.calls('meeting_call_add_participant')).map((call) => call.args.contactId)).toEqual(['k-kim']);
      await settled(app);
    }
  },
  {
    name: 'The settings window: a call whose notes failed is tried again and its transcript folded away',
    route: '/settings',
    scenario: {
      app_take_pending_section: { result: null },
      crm_take_pending_call_page: { result: { call_id: CALL_ID, anchor_review: false } },
      ...crmWith({
        args: { method: 'GET', path: `/v1/calls/${CALL_ID}` },
        answer: { result: { ...detail('failed'), transcript: detail('with_participants').transcript } }
      })
    },
    steps: async (app) => {
      const { page } = app;
      await expect(page.getByText('Could not build call memory')).toBeVisible({ timeout: 60_000 });
      await click(page.getByRole('button', { name: 'Try again' }));
      await expect.poll(async () => (await app.calls('live_call_retry_extraction')).map((call) => call.args.callId)).toEqual([CALL_ID]);
      await click(page.getByRole('button', { name: 'Collapse transcript' }));
      await expect.poll(async () => (await app.calls('set_transcript_rail_open')).map((call) => call.args.open)).toEqual([false]);
    }
  },
  {
    name: 'Dictation: a stream that could not finish is transcribed from the recording',
    route: '/notch',
    scenario: { ...dictation(), voro_dictation_stream_finish: { error: 'stream closed' } },
    steps: async (app) => {
      await notchStarted(app);
      await dictate(app);
      await expect.poll(async () => (await app.calls('voro_transcribe_dictation')).length, { timeout: 60_000 }).toBe(1);
      await expect.poll(async () => (await app.calls('voro_dictation_deliver')).length, { timeout: 60_000 }).toBe(1);
    }
  },
  {
    name: 'Dictation: "undo that", then a correction of the last dictation',
    route: '/notch',
    scenario: {
      ...dictation(),
      ...heard('undo that', 'change Tuesday to Wednesday'),
      voro_dictation_undo: contractResult('voro_dictation_undo#undone'),
      voro_dictation_previous_text: { result: 'Tuesday works.' },
      voro_dictation_replace_last: { result: null },
      ...crmWith({ args: { method: 'POST', path: '/v1/dictation/transform' }, answer: { result: { text: 'Wednesday works.' } } })
    },
    steps: async (app) => {
      await notchStarted(app);
      await dictate(app);
      await expect.poll(async () => (await app.calls('voro_dictation_undo')).length, { timeout: 60_000 }).toBe(1);
      await settled(app);
      await dictate(app);
      await expect.poll(async () => (await app.calls('voro_dictation_replace_last')).map((call) => call.args.text), { timeout: 60_000 }).toEqual(['Wednesday works.']);
      expect((await app.calls('voro_dictation_previous_text')).length).toBe(1);
      expect(await app.calls('voro_dictation_deliver')).toEqual([]);
    }
  },
  {
    name: 'Dictation: an emoji, a GIF and a voice note asked for by voice and chosen in their pickers',
    route: '/notch',
    scenario: {
      ...dictation(),
      ...heard('Congrats on the deal! send a party emoji', 'Deal closed! send a fireworks gif', 'voice note', 'Quick update on pricing.'),
      voro_dictation_deliver_picker_text: contractResult('voro_dictation_deliver_picker_text#pasted'),
      voro_dictation_deliver_media: contractResult('voro_dictation_deliver_media#pasted'),
      voro_dictation_deliver_voice_note: contractResult('voro_dictation_deliver_voice_note#attached'),
      ...crmWith({
        args: { method: 'POST', path: '/v1/dictation/media/search' },
        answer: {
          result: {
            kind: 'gif',
            results: [{ id: 'g2', title: 'Fireworks', alt_text: 'Fireworks over the city', preview_url: '', content_url: 'https://media.giphy.com/media/g2/giphy.gif', source_url: 'https://giphy.com/gifs/g2', kind: 'gif' }]
          }
        }
      })
    },
    steps: async (app) => {
      const { page } = app;
      await notchStarted(app);
      await dictate(app);
      await click(page.getByRole('button', { name: '1. Celebrate' }));
      await expect.poll(async () => (await app.calls('voro_dictation_deliver_picker_text')).map((call) => call.args.text), { timeout: 60_000 }).toEqual(['Congrats on the deal! 🎉']);
      await settled(app);
      await dictate(app);
      await click(page.getByRole('button', { name: '1. Fireworks over the city' }));
      await expect.poll(async () => (await app.calls('voro_dictation_deliver_media')).map((call) => call.args.leadingText), { timeout: 60_000 }).toEqual(['Deal closed!']);
      await settled(app);
      await dictate(app);
      await expect(page.getByRole('region', { name: 'Voice note ready' })).toBeVisible({ timeout: 60_000 });
      await dictate(app);
      await expect.poll(async () => (await app.calls('voro_dictation_deliver_voice_note')).map((call) => call.args.transcript), { timeout: 60_000 }).toEqual(['Quick update on pricing.']);
    }
  }
];
