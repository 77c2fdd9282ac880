import type { Locator } from '@playwright/test';
import { expect, type AppPage, type PageOptions } from '../fixtures';
import { FULL_HD, ROUTE_WINDOWS, fitScreen, notchSizeAfter, type Size } from '../windowModel';
import { commandContract, eventPayload, contractFiles, speakingMicrophone } from '../../tests/contracts';
import type { FakeAnswer, FakeScenario } from '../../tests/fake-native';

/** What the reach test's flows share: the clock, the fake native side answering every contract, and small steps. */

export const NOW = new Date('2026-03-02T09:11:00Z');
export const CALL_ID = '6f1c2b9e-4d1a-4c53-9a8e-1f2b3c4d5e6f';
export const WORKSPACE = { width: 720, height: 580 };

/**
 * The window a route's page gets on this screen: its declared size, and for the notch every size its commands ask
 * for after that. A route no declared window shows keeps the workspace's size.
 */
export function windowOf(route: string, screen: Size = FULL_HD): Pick<PageOptions, 'viewport' | 'windowAfter'> {
  return {
    viewport: fitScreen(ROUTE_WINDOWS[route] ?? WORKSPACE, screen),
    windowAfter: route === '/notch' ? (command, args) => notchSizeAfter(command, args, screen) : undefined
  };
}

/**
 * Why a user could not click the target now, or null when they could: it needs a box of some size inside the
 * window, an opacity above 0 along its ancestors, and to be what the pointer hits at its centre.
 */
export async function unreachable(target: Locator): Promise<string | null> {
  return target.evaluate((element) => {
    // The user scrolls what scrolls to bring it into view.
    element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const box = element.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return `no size (${box.width}x${box.height})`;
    const inside = box.left >= -0.5 && box.top >= -0.5 && box.right <= innerWidth + 0.5 && box.bottom <= innerHeight + 0.5;
    if (!inside) return `outside the ${innerWidth}x${innerHeight} window at ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}x${Math.round(box.height)}`;
    for (let node: Element | null = element; node; node = node.parentElement) {
      if (Number(getComputedStyle(node).opacity) <= 0) return `transparent (${node.tagName.toLowerCase()}.${node.className})`;
    }
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (hit && (hit === element || element.contains(hit))) return null;
    return `covered by ${hit ? `${hit.tagName.toLowerCase()}.${String(hit.className)}` : 'nothing'}`;
  });
}

/** How long a window keeps its size before the user is taken to have seen what it shows. */
const WINDOW_SETTLE_MS = 400;

/**
 * Clicks as a user does: once the target shows where they can reach it in a window that has stopped changing size
 * (a card that shrinks out from under the pointer is not one they could use), with the mouse.
 */
export async function click(target: Locator, timeout = 15_000): Promise<void> {
  const page = target.page();
  const reachableOnceSettled = async () => {
    const before = JSON.stringify(page.viewportSize());
    const why = await unreachable(target);
    if (why) return why;
    await page.waitForTimeout(WINDOW_SETTLE_MS);
    if (JSON.stringify(page.viewportSize()) !== before) return `the window is still resizing (${before})`;
    return unreachable(target);
  };
  await expect.poll(reachableOnceSettled, { message: 'what keeps the target from a click', timeout }).toBeNull();
  await target.click();
}

/**
 * A scenario answering every contract command with its first answering case, and `crm_api` by each case's
 * arguments (anything else an empty list): a page whose flows the table walks finds a plausible answer everywhere.
 */
export function everyContract(overrides: FakeScenario['commands'] = {}): FakeScenario {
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

export interface Flow {
  name: string;
  route: string;
  scenario?: FakeScenario['commands'];
  /** What the user does once the page has started, checking what they see on the way. */
  steps: (app: AppPage) => Promise<void>;
}

/** The notch page has started when it listens to the last of its start-up events. */
export async function notchStarted(app: AppPage): Promise<void> {
  await expect
    .poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event), { timeout: 60_000 })
    .toContain('voro://meeting-customer-capture-settings-requested');
}

export async function openWorkspaceTab(app: AppPage, tab: string): Promise<void> {
  await notchStarted(app);
  await app.push('voro://notch-hover', true);
  await click(app.page.getByRole('tab', { name: tab }));
}

/**
 * Waits until the page has stopped invoking for a moment, or has only its polls left: what a load or an event started
 * has been asked.
 */
export async function settled(app: AppPage): Promise<void> {
  let last = -1;
  for (let round = 0; round < 8; round += 1) {
    const count = (await app.calls()).length;
    if (count === last) return;
    last = count;
    await app.page.waitForTimeout(400);
  }
}

export const contractResult = (reference: string) => {
  const [file, name] = reference.split('#');
  const entry = commandContract(file).cases[name];
  return 'error' in entry ? { error: entry.error } : { result: entry.result };
};
export const event = (reference: string) => {
  const [file, name] = reference.split('#');
  return eventPayload(`${file}#${name}`);
};

/**
 * An Inbox holding the one row of an inbox contract case, answered by both the load and the sync: the native tests
 * check that these cases are what the program really answers, so a flow cannot pass on an inbox it would refuse.
 */
export const inboxCase = (name: string) => {
  const page = contractResult(`inbox_command_stack#${name}`);
  return { inbox_command_stack: page, inbox_sync_now: page };
};
export const openReply = (reply: Record<string, unknown>) => {
  const [conflict] = (commandContract('scheduling_list_replied').cases.conflict as { result: Record<string, unknown>[] }).result;
  return { scheduling_list_replied: { result: [{ ...conflict, ...reply }] } };
};

export const SALES_TEAM = {
  result: {
    team_name: 'Acme',
    members: [
      { user_id: 'user-manager', name: 'Morgan Lead', sales_role: 'manager', is_self: true },
      { user_id: 'user-ae1', name: 'Avery Ae', sales_role: 'ae', is_self: false },
      { user_id: 'user-ae2', name: 'Blake Ae', sales_role: 'ae', is_self: false }
    ]
  }
};

export const dictation = (): FakeScenario['commands'] => ({
  get_app_preferences: { result: { microphone_device_id: null } },
  start_page_microphone: speakingMicrophone(),
  stop_page_microphone: { result: null },
  voro_dictation_begin: contractResult('voro_dictation_begin#slack'),
  voro_dictation_target: contractResult('voro_dictation_target#slack'),
  voro_dictation_stream_start: contractResult('voro_dictation_stream_start#started'),
  voro_dictation_stream_finish: contractResult('voro_dictation_stream_finish#spoken'),
  voro_transcribe_dictation: contractResult('voro_transcribe_dictation#spoken'),
  voro_dictation_deliver: contractResult('voro_dictation_deliver#pasted')
});

/** A meeting five minutes after NOW, the one the pre-call reminder is for. */
const PRECALL_EVENT_ID = 'evt-soon';
const FIVE_MINUTES_AHEAD = NOW.getTime() + 5 * 60_000;

/** The calendar with that meeting alone, and the service's reminder line for it (a `crm_api` route). */
export const precallCalendar = (): FakeScenario['commands'] => ({
  home_calendar_google: {
    result: {
      connected: true,
      events: [{ id: PRECALL_EVENT_ID, title: 'Acme pricing', startMs: FIVE_MINUTES_AHEAD, endMs: FIVE_MINUTES_AHEAD + 1_800_000, attendeeCount: 1, attendees: [{ name: 'Dana Reyes', email: 'dana@acme.io' }], location: null, meetingUrl: 'https://meet.example/acme', description: null }]
    }
  }
});
export const PRECALL_NUDGE_ROUTE = {
  args: { method: 'GET', path: `/v1/precall/nudge?event_id=${PRECALL_EVENT_ID}&tz_offset_minutes=0` },
  answer: { result: { contact_name: 'Dana Reyes', nudge: { line: 'asked for the Q3 quote last week.' } } }
};

/** The browser the reach flows run in. Chromium's own fake microphone stands in for a real one, without a prompt. */
export const REACH_BROWSER = {
  timezoneId: 'UTC',
  actionTimeout: 15_000,
  launchOptions: {
    executablePath: process.env.VORO_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']
  }
};
