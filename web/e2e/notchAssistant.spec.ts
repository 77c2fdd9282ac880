import { test, expect, screenshotPath, HELD_ANSWER_MS, type AppPage, type PageOptions } from './fixtures';
import { commandContract, contractAnswer } from '../tests/contracts';
import type { FakeAnswer, FakeScenario } from '../tests/fake-native';
import { MEDIUM, notchScenario, quiet } from './notchScenario';

const answer = (reference: string) => contractAnswer(reference).answer;
const result = (reference: string) => (answer(reference) as { result: unknown }).result;

// The calendar fixture and the service's routes count time-zone offsets from UTC.
test.use({ timezoneId: 'UTC' });

/** The Acme sync of the calendar fixture starts at 15:03 UTC. */
const SYNC_START = new Date('2026-03-03T15:03:00Z');
const minutesBefore = (minutes: number) => new Date(SYNC_START.getTime() - minutes * 60_000);

function assistantScenario(extra: FakeScenario['commands'] = {}, crm: { args: Record<string, unknown>; answer: FakeAnswer }[] = []): FakeScenario {
  const base = notchScenario();
  const baseCrm = (base.commands.crm_api as { byArgs: { args: Record<string, unknown>; answer: FakeAnswer }[] }).byArgs;
  return {
    commands: {
      ...base.commands,
      get_enabled_features: answer('get_enabled_features#act_and_scheduling'),
      get_detected_call_snapshot: quiet,
      onboarding_handoff_peek: answer('onboarding_handoff_peek#none'),
      live_call_stream_status: answer('live_call_stream_status#idle'),
      home_calendar_google: answer('home_calendar_google#not_connected'),
      handoff_list_inbox: { result: { handoffs: [] } },
      scheduling_list_replied: answer('scheduling_list_replied#none'),
      voro_scheduling_check_replies: quiet,
      crm_fetch_contacts: answer('crm_fetch_contacts#two'),
      team_list_members: answer('team_list_members#rep_joining'),
      notch_expand: quiet,
      notch_expand_call_log: quiet,
      notch_expand_call_panel: quiet,
      notch_open_workspace: quiet,
      product_event: quiet,
      precall_nudge_was_shown: answer('precall_nudge_was_shown#not_shown'),
      mark_precall_nudge_shown: answer('mark_precall_nudge_shown#marked'),
      ...extra,
      crm_api: {
        byArgs: [
          ...crm,
          { args: { method: 'GET', path: '/v1/crm/contacts' }, answer: { result: [{ email: 'dana@acme.io' }] } },
          { args: { method: 'GET', path: '/v1/review/updates?status=proposed&limit=100' }, answer: { result: [] } },
          { args: { method: 'GET', path: '/v1/records/mentions' }, answer: { result: { mentions: [] } } },
          ...baseCrm
        ]
      }
    }
  };
}

async function openNotch(openApp: (path: string, scenario: FakeScenario, options?: PageOptions) => Promise<AppPage>, scenario: FakeScenario, clockAt: Date) {
  const app = await openApp('/notch', scenario, { viewport: MEDIUM, clockAt });
  await expect
    .poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event), { timeout: 60_000 })
    .toContain('voro://meeting-customer-capture-settings-requested');
  return app;
}

const state = (app: AppPage) => app.page.locator('main.notch');

test('chat asks a question, then plans, confirms and sends an e-mail', async ({ openApp }) => {
  const app = await openNotch(
    openApp,
    assistantScenario({
      voro_ask: { ...answer('voro_ask#cited'), afterMs: HELD_ANSWER_MS },
      voro_act_plan: {
        byArgs: [
          { args: { intent: 'Email Dana the pricing for Acme' }, answer: { ...answer('voro_act_plan#email'), afterMs: HELD_ANSWER_MS } },
          { args: { intent: 'Set up a demo and a pricing review with Acme' }, answer: answer('voro_act_plan#calendar_drafts') },
          { args: { intent: 'Schedule a demo with Dana' }, answer: answer('voro_act_plan#proposal') }
        ]
      },
      voro_act_confirm: answer('voro_act_confirm#sent'),
      voro_act_cancel: quiet
    }),
    minutesBefore(60)
  );
  const { page } = app;

  await app.push('voro://open-chat');
  const input = page.getByRole('textbox', { name: 'Ask or tell Voro to do something' });
  await expect(input).toBeFocused();
  await input.pressSequentially('Where are we with @da');
  // Team members first (Dana, Ada), then the contact.
  await expect(page.getByRole('option')).toHaveText([/Team\s*Dana Reyes/, /Team\s*Ada Park/, /Contact\s*Dana Reyes/]);
  await page.screenshot({ path: screenshotPath('u3b', 'chat-mentions.png') });
  await input.press('Escape');
  await input.fill('Where are we with Acme?');
  await input.press('Enter');
  await expect(state(app)).toHaveAttribute('data-state', 'thinking');
  await page.screenshot({ path: screenshotPath('u3b', 'thinking.png') });
  await page.clock.runFor(HELD_ANSWER_MS + 100);
  await expect(state(app)).toHaveAttribute('data-state', 'answer');
  expect((await app.calls('voro_ask')).map((call) => call.args)).toEqual([{ question: 'Where are we with Acme?', history: [] }]);
  await expect(page.getByTitle('Grounded in your CRM history')).toHaveText(['call with Dana, Mar 3', 'deal: Acme renewal']);
  await expect(page.getByRole('button', { name: 'Draft follow-up' })).toBeVisible();
  await page.screenshot({ path: screenshotPath('u3b', 'answer-citations.png') });
  await page.clock.runFor(10_100);
  await expect(state(app)).toHaveAttribute('data-state', 'idle');

  // An e-mail request is planned, shown as a "plan" run meanwhile, confirmed and sent.
  await app.push('voro://open-chat');
  await input.fill('Email Dana the pricing for Acme');
  await input.press('Enter');
  await expect
    .poll(async () => (await app.calls('plugin:event|emit')).filter((call) => call.args.event === 'voro://agent-runs').map((call) => (call.args.payload as { runs: { id: string }[] }).runs.map((run) => run.id)))
    .toContainEqual(['plan']);
  await page.clock.runFor(HELD_ANSWER_MS + 100);
  await expect(page.getByRole('heading', { name: 'Send email' })).toBeVisible();
  await expect(page.getByRole('textbox', { name: 'Body' })).toHaveValue('Hi Dana,\n\nHere is the pricing we discussed.');
  await page.screenshot({ path: screenshotPath('u3b', 'confirm-email.png') });
  await page.getByRole('button', { name: 'Send', exact: true }).click();
  await page.clock.runFor(500);
  await expect(page.getByText('Sent successfully')).toBeVisible();
  // Out of view, not only out of reach of assistive technology: the form may not offer another send.
  expect(await page.locator('textarea[aria-label="Body"]').isVisible()).toBe(false);
  expect((await app.calls('voro_act_confirm')).map((call) => call.args)).toEqual([commandContract('voro_act_confirm').cases.sent.args]);
  await page.clock.runFor(1_300);
  await expect(state(app)).toHaveAttribute('data-state', 'idle');

  // Two calendar drafts are reviewed and created together.
  await app.push('voro://open-chat');
  await input.fill('Set up a demo and a pricing review with Acme');
  await input.press('Enter');
  await expect(page.getByRole('button', { name: 'Create all (2)' })).toBeVisible();
  await expect(page.getByText('Meeting 2')).toBeVisible();
  await page.screenshot({ path: screenshotPath('u3b', 'confirm-calendar-drafts.png') });
  await page.getByText('Cancel', { exact: true }).click();
  await page.clock.runFor(500);
  await expect(state(app)).toHaveAttribute('data-state', 'idle');

  await app.push('voro://open-chat');
  await input.fill('Schedule a demo with Dana');
  await input.press('Enter');
  await expect(page.getByRole('heading', { name: 'Propose times · Dana Reyes' })).toBeVisible();
  await page.getByRole('checkbox', { name: 'Ben Ode' }).check();
  await expect(page.getByRole('textbox', { name: 'Body' })).toHaveValue(/• Tue, Mar 10, 10:00 AM GMT/);
  await page.screenshot({ path: screenshotPath('u3b', 'propose-times.png') });
  expect(app.problems).toEqual([]);
});

test('a pushed draft reply opens its card with the ghost draft', async ({ openApp }) => {
  const app = await openNotch(openApp, assistantScenario(), minutesBefore(60));
  await app.push('voro://draft-reply', {
    body: 'Hi Dana,\n\nTuesday at 10 works — I will send the invite.',
    loading: false,
    sources: [{ label: 'Mail · Re: Demo', kind: 'mail' }],
    delivery: 'notch',
    error: null,
    contact_hint: 'Dana Reyes',
    contact_id: 'k-dana',
    permission_prompt: null,
    wiki_suggestions: [{ fact_key: 'preferred_day', label: 'Prefers Tuesdays', value: 'Tuesday' }]
  });
  await expect(state(app)).toHaveAttribute('data-state', 'draft_reply');
  await expect(app.page.getByRole('heading', { name: 'Reply to Dana Reyes' })).toBeVisible();
  await expect(app.page.getByText('Tuesday at 10 works — I will send the invite.')).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u3b', 'draft-reply.png') });
  await app.push('voro://draft-reply', { body: '', loading: true, delivery: 'inline' });
  await expect(state(app)).toHaveAttribute('data-state', 'draft_reply');
  expect(app.problems).toEqual([]);
});

test('a meeting starting in 3 minutes is offered with Join now and Brief me', async ({ openApp }) => {
  const app = await openNotch(openApp, assistantScenario({ home_calendar_google: answer('home_calendar_google#acme_sync') }), minutesBefore(3));
  await expect(state(app)).toHaveAttribute('data-state', 'upcoming');
  await expect(app.page.getByText('Acme weekly sync')).toBeVisible();
  await expect(app.page.getByText('1 of 2 in CRM')).toBeVisible();
  await expect(app.page.getByRole('button', { name: 'Join now' })).toBeVisible();
  await expect(app.page.getByRole('button', { name: 'Brief me' })).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u3b', 'upcoming.png') });
  expect(app.problems).toEqual([]);
});

test('the other offers: the pre-call nudge, a hand-off, a mention and a scheduling reply', async ({ openApp }) => {
  const nudgePath = `/v1/precall/nudge?event_id=evt-1&tz_offset_minutes=0`;
  const app = await openNotch(
    openApp,
    assistantScenario(
      {
        home_calendar_google: answer('home_calendar_google#acme_sync'),
        handoff_list_inbox: {
          result: {
            handoffs: [
              {
                id: 'ho-1',
                from_user_id: 'Ada Park',
                brief: { headline: 'Renewal is at risk', suggested_next_action: 'Call Dana before Friday', contact: { name: 'Dana Reyes', company_name: 'Acme' } }
              }
            ]
          }
        },
        scheduling_list_replied: answer('scheduling_list_replied#conflict')
      },
      [
        { args: { method: 'GET', path: nudgePath }, answer: { result: { contact_name: 'Dana Reyes', nudge: { line: 'She asked about SSO last time.' } } } },
        {
          args: { method: 'GET', path: '/v1/records/mentions' },
          answer: {
            result: { mentions: [{ note_id: 'n-1', author: { name: 'Ada Park' }, subject_label: 'Acme', subject_type: 'company', subject_id: 'c-acme', body: '@you can you join the renewal call?' }] }
          }
        },
        { args: { method: 'POST', path: '/v1/records/notes/n-1/seen' }, answer: quiet }
      ]
    ),
    minutesBefore(5)
  );
  const { page } = app;
  await expect(state(app)).toHaveAttribute('data-state', 'precall_nudge');
  await expect(page.getByText('Dana Reyes in 5 min')).toBeVisible();
  await page.screenshot({ path: screenshotPath('u3b', 'nudge.png') });
  await page.getByRole('button', { name: 'Dismiss' }).click();
  // The meeting is now in the upcoming window; dismissed, the hand-off shows.
  await expect(state(app)).toHaveAttribute('data-state', 'upcoming');
  await page.getByRole('button', { name: 'Dismiss' }).click();
  await expect(state(app)).toHaveAttribute('data-state', 'handoff');
  await expect(page.getByText('Call Dana before Friday')).toBeVisible();
  await page.screenshot({ path: screenshotPath('u3b', 'handoff.png') });
  await page.getByRole('button', { name: 'Dismiss' }).click();
  await expect(state(app)).toHaveAttribute('data-state', 'mention');
  await page.screenshot({ path: screenshotPath('u3b', 'mention.png') });

  await app.push('voro://scheduling-reply', {});
  await expect.poll(async () => (await app.calls('scheduling_list_replied')).length).toBeGreaterThan(1);
  expect(app.problems).toEqual([]);
});

test('a scheduling reply with a calendar conflict', async ({ openHarness }) => {
  const [reply] = result('scheduling_list_replied#conflict') as Record<string, unknown>[];
  const form = { title: 'Acme <> Voro: Demo', start: '2026-03-10T10:00', duration: 30, addMeet: true, attendees: '' };
  const pieceProps = { reply, form, editing: false, tzLabel: 'UTC', busy: false, error: '' };
  const harness = await openHarness('NotchPiece', { piece: 'SchedulingReplyCard', pieceProps, fitContent: true }, { commands: { notch_resize: quiet } }, { viewport: MEDIUM });
  await expect(harness.page.getByText('Conflict with “Team standup”')).toBeVisible();
  await expect(harness.page.getByRole('button', { name: 'Send anyway' })).toBeVisible();
  await harness.page.screenshot({ path: screenshotPath('u3b', 'scheduling-reply.png') });
  await harness.page.getByRole('button', { name: 'Tue, Mar 10, 11:00 AM' }).click();
  expect(await harness.reported('onAlternative')).toEqual([['2026-03-10T11:00:00Z']]);
  expect(harness.problems).toEqual([]);
});
