import { test, expect, type AppPage } from './fixtures';
import { commandContract, contractFiles } from '../tests/contracts';
import type { FakeAnswer, FakeScenario } from '../tests/fake-native';

/**
 * Every command a page invokes is reached from something the user does: the table below starts each route with the
 * fake native side recording invocations, clicks and types through its flows, and the last test names each contract
 * command no flow reached. A command a page calls by itself on load or on an event counts as reached by that load or
 * event.
 */

const NOW = new Date('2026-03-02T09:11:00Z');
const WORKSPACE = { width: 720, height: 580 };

/** Commands with a contract that no page invokes, each with why. */
const NOT_FROM_A_PAGE: Record<string, string> = {
  // The native capture's own status: the microphone lane reads capture health from its events, the contract
  // serves the native tests of the capture commands.
  native_microphone_capture_status: 'read by the native tests only'
};

/**
 * Page commands whose flows this table does not walk yet. Open work, not an exclusion: the last test fails when one
 * of them is reached (so it leaves this list) and prints every command still unreached.
 */
const NOT_YET_WALKED: string[] = [];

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
    const chosen = cases.find((entry) => !('error' in entry)) ?? cases[0];
    commands[contract.command] = 'error' in chosen ? { error: chosen.error } : { result: chosen.result };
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
  }
];

const reached = new Set<string>();

test.describe('every page command is reached from a user action', () => {
  test.describe.configure({ mode: 'serial' });
  test.use({ timezoneId: 'UTC' });

  for (const flow of FLOWS) {
    test(flow.name, async ({ openApp }) => {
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
