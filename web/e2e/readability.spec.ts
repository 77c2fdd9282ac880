import AxeBuilder from '@axe-core/playwright';
import type { Locator, Page } from '@playwright/test';
import { test, expect, screenshotPath, type AppPage } from './fixtures';
import { contractAnswer, contractByArgs, eventPayload, scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';
import { openNotch, push, workspaceScenario } from './workspaceScenario';
import { expectFocusVisibleAll, expectKeyboardStaysIn } from './focusRing';

/*
 * Every page a user reads, in its main states: each visible text and enabled control must stand out from what is
 * actually behind it (WCAG AA, judged by axe on the composited colours), and no popover or card may reach past its
 * window where nothing scrolls it back into view.
 */

// Scroll bars take room of their own, as in the program's windows (a headless browser hides them by default).
test.use({
  timezoneId: 'UTC',
  launchOptions: {
    executablePath: process.env.VORO_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    ignoreDefaultArgs: ['--hide-scrollbars']
  }
});

const shot = (page: Page, name: string) => page.screenshot({ path: screenshotPath('readability', name) });

async function expectReadable(page: Page, state: string): Promise<void> {
  // A panel fading or sliding in shows colours half-way to its own: judge what stays once it has settled.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
        .map((animation) => animation.finished.catch(() => null))
    )
  );
  const { violations } = await new AxeBuilder({ page }).withRules(['color-contrast']).analyze();
  const faults = violations.flatMap((violation) =>
    violation.nodes.map((node) => `${node.target.join(' ')} "${node.html.slice(0, 80)}": ${node.any.map((check) => check.message).join(' ')}`)
  );
  expect(faults, `text that is hard to read in ${state}`).toEqual([]);
}

/**
 * All of the element can be brought into the window by what the user can scroll: scrolled to its start and to its
 * end, it lies inside, and no container that hides its overflow had to move for it.
 */
async function expectInsideWindow(element: Locator, what: string): Promise<void> {
  await expect(element).toBeVisible();
  const reach = await element.evaluate((node) => {
    const clipping: Element[] = [];
    for (let parent = node.parentElement; parent; parent = parent.parentElement) {
      const { overflowX, overflowY } = getComputedStyle(parent);
      if ([overflowX, overflowY].some((overflow) => overflow === 'hidden' || overflow === 'clip')) clipping.push(parent);
    }
    const offsets = () => clipping.map((parent) => `${parent.scrollLeft},${parent.scrollTop}`).join(' ');
    const before = offsets();
    const inside = () => {
      const box = node.getBoundingClientRect();
      return { top: box.top >= -0.5, left: box.left >= -0.5, bottom: box.bottom <= innerHeight + 0.5, right: box.right <= innerWidth + 0.5 };
    };
    node.scrollIntoView({ block: 'start', inline: 'start' });
    const start = inside();
    const startHidden = offsets() !== before;
    node.scrollIntoView({ block: 'end', inline: 'end' });
    const end = inside();
    const endHidden = offsets() !== before;
    return { top: start.top && !startHidden, left: start.left && !startHidden, bottom: end.bottom && !endHidden, right: end.right && !endHidden };
  });
  expect(reach, `${what} reaches past its window`).toEqual({ top: true, left: true, bottom: true, right: true });
}

/** A popover stays where the window shows it as it opens: it may not rely on anything scrolling. */
async function expectPopoverInside(page: Page, popover: Locator, what: string): Promise<void> {
  await expect(popover).toBeVisible();
  const box = (await popover.boundingBox())!;
  const view = page.viewportSize()!;
  expect(
    { left: box.x >= 0, top: box.y >= 0, right: box.x + box.width <= view.width, bottom: box.y + box.height <= view.height },
    `${what} reaches past its window`
  ).toEqual({ left: true, top: true, right: true, bottom: true });
}

/**
 * Each control is there to be seen and pressed: drawn, not fully transparent, inside the window once scrolled to,
 * and not covered at its centre by anything else.
 */
async function expectOperable(controls: Locator[], state: string): Promise<void> {
  const faults: string[] = [];
  for (const control of controls) {
    await expect(control, `${control} in ${state}`).toBeVisible();
    await control.scrollIntoViewIfNeeded();
    const seen = await control.evaluate((node) => {
      let opacity = 1;
      for (let element: Element | null = node; element; element = element.parentElement) opacity *= Number(getComputedStyle(element).opacity);
      const box = node.getBoundingClientRect();
      const view = document.documentElement;
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return {
        transparent: opacity === 0,
        outside: box.left < -0.5 || box.top < -0.5 || box.right > view.clientWidth + 0.5 || box.bottom > view.clientHeight + 0.5,
        covered: hit === null || !(hit === node || node.contains(hit)) ? (hit?.outerHTML.slice(0, 60) ?? 'nothing') : null
      };
    });
    if (seen.transparent) faults.push(`${control} is transparent`);
    if (seen.outside) faults.push(`${control} lies outside the window`);
    if (seen.covered) faults.push(`${control} is covered by ${seen.covered}`);
  }
  expect(faults, `controls that cannot be seen in ${state}`).toEqual([]);
}

/** The page fits its window: nothing makes the document itself scroll. */
async function expectNoOverflow(page: Page, state: string): Promise<void> {
  const size = await page.evaluate(() => {
    const view = document.documentElement;
    return { width: view.scrollWidth, height: view.scrollHeight, viewWidth: view.clientWidth, viewHeight: view.clientHeight, window: [innerWidth, innerHeight] };
  });
  expect(size, `${state} spills out of its window`).toEqual({ width: size.viewWidth, height: size.viewHeight, viewWidth: size.window[0], viewHeight: size.window[1], window: size.window });
}

/** A list that failed to load says so once, and says nothing about having no data. */
async function expectFailedOnce(page: Page, error: string | RegExp, emptyTexts: string[], state: string): Promise<void> {
  await expect(page.getByText(error), `the error of ${state}`).toHaveCount(1);
  for (const text of emptyTexts) await expect(page.getByText(text), `${state} reads as empty`).toHaveCount(0);
}

// Blocked by design: the contact avatars' look-ups at an outside service (page policy).
const realProblems = (app: AppPage) => app.problems.filter((problem) => !/unavatar|img-src|Failed to load resource/.test(problem));

const MEETING_START = Date.parse('2026-03-02T10:00:00Z');
const workspaceTab = (page: Page, name: string) => page.getByRole('tab', { name: new RegExp(`^${name}`) });

test('the workspace tabs, the help popover and the dictation writing view read clearly inside the notch', async ({ openApp }) => {
  test.setTimeout(120_000);
  const app = await openNotch(
    openApp,
    workspaceScenario('owner', {
      home_calendar_google: {
        result: {
          connected: true,
          events: [{ id: 'evt-1', title: 'Intro with Northwind', startMs: MEETING_START, endMs: MEETING_START + 1_800_000, meetingUrl: null, attendeeCount: 0, attendees: [] }]
        }
      },
      team_list_members: { result: { members: [{ is_self: true, name: 'Ada Lovelace' }] } },
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/review/queue?status=proposed&limit=200' }, answer: { error: 'Review is unavailable right now' } },
          { args: { method: 'GET', path: '/v1/dictation/preferences' }, answer: { result: { language: 'auto', natural_corrections: true } } },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      }
    }),
    new Date('2026-03-02T09:11:00Z')
  );
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await expect(page.getByRole('heading', { name: 'Good morning, Ada' })).toBeVisible();
  await expect(page.locator('.now')).toHaveText('9:11');
  await expectReadable(page, 'Home');
  await expectOperable(
    [
      ...['Home', 'Inbox', 'Calls', 'Review', 'Records', 'Admin'].map((name) => workspaceTab(page, name)),
      page.getByRole('textbox', { name: 'Ask Voro' }),
      page.getByRole('button', { name: '+ Add event' }),
      page.getByRole('button', { name: 'Open dictation dashboard' }),
      page.getByRole('button', { name: 'About Your sales command center' }),
      page.getByRole('button', { name: 'Settings' })
    ],
    'Home'
  );
  await expectNoOverflow(page, 'Home');
  await shot(page, 'home.png');
  const reached = await expectFocusVisibleAll(page, 'the notch');
  expect(reached.length, 'controls reached by Tab in the notch').toBeGreaterThan(10);

  await page.getByRole('button', { name: 'About Your sales command center' }).click();
  const help = page.getByRole('group', { name: / help$/ }).getByRole('tooltip');
  await expectPopoverInside(page, help, 'the help popover');
  await expectNoOverflow(page, 'the help popover');
  await expectReadable(page, 'the help popover');
  await shot(page, 'help-popover.png');
  // The popover offers Esc to close it: that closes the popover, and only the popover.
  await page.keyboard.press('Escape');
  await expect(help).toHaveCount(0);
  await expect(page.getByRole('heading', { name: 'Good morning, Ada' })).toBeVisible();

  await page.getByRole('button', { name: 'Add or manage integrations' }).click();
  await expectPopoverInside(page, page.getByRole('region', { name: 'Integrations' }).locator('.menu'), 'the integrations menu');
  await expectReadable(page, 'the integrations menu');
  await shot(page, 'integrations-menu.png');
  await page.getByRole('button', { name: 'Close integrations' }).click();

  await workspaceTab(page, 'Inbox').click();
  await expect(page.getByRole('button', { name: /Reply|Open/ }).first()).toBeVisible();
  await expectReadable(page, 'Inbox');

  await workspaceTab(page, 'Review').click();
  await expect(page.getByText('Review could not load')).toBeVisible();
  await expectFailedOnce(page, 'Review is unavailable right now', ['Nothing needs your judgment.', 'Nothing waiting for approval.'], 'Review after a failed load');
  await expectOperable([page.getByRole('button', { name: 'Try again' })], 'Review after a failed load');
  await expectReadable(page, 'Review after a failed load');

  await workspaceTab(page, 'Records').click();
  await expect(page.getByText('No deals yet')).toBeVisible();
  await expectReadable(page, 'the empty Deals view');
  await shot(page, 'deals-empty.png');

  await workspaceTab(page, 'Home').click();
  await page.getByRole('button', { name: 'Open dictation dashboard' }).click();
  // Esc on the popover over an inner view closes the popover and leaves the view where it was.
  await page.getByRole('button', { name: /^About / }).click();
  await expect(help).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(help).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Open Writing' })).toBeVisible();
  await page.getByRole('button', { name: 'Open Writing' }).click();
  await expect(page.getByRole('switch', { name: 'Natural corrections' })).toHaveAttribute('aria-checked', 'true');
  // The heading starts at the content's left edge under the way back, not pushed to the right beside it.
  const back = (await page.getByRole('button', { name: 'Back to Dictation' }).boundingBox())!;
  const heading = (await page.getByRole('heading', { name: 'Writing' }).boundingBox())!;
  expect(Math.abs(heading.x - back.x)).toBeLessThan(2);
  await expectInsideWindow(page.getByRole('heading', { name: 'Writing' }), 'the Writing heading');
  await expectReadable(page, 'the dictation Writing view');
  await shot(page, 'dictation-writing.png');
  expect(realProblems(app)).toEqual([]);
});

const dark = { viewport: { width: 720, height: 580 }, theme: 'dark' } as const;

const openLiveCallCard = (openHarness: (component: string, props: Record<string, unknown>, scenario: FakeScenario, options?: object) => Promise<AppPage>) =>
  openHarness(
    'LiveCallCard',
    { callId: 'c/1', streamGeneration: 3, title: 'Acme renewal', contactName: 'Dana Reyes', platform: 'zoom' },
    scenarioFromContracts(
      ['get_enabled_features#with_drive', 'get_auth_status#team_a', 'get_update_status#never_checked', 'meeting_get_context#live', 'live_call_detail#with_participants', 'crm_fetch_contacts#two', 'crm_fetch_companies#acme'],
      { crm_api: { byArgs: [{ args: { method: 'GET' }, answer: { result: { markdown: '', updated_at: null } } }] } }
    ),
    dark
  );

test('the live call card reads clearly on the notch in each of its tabs', async ({ openHarness }) => {
  const card = await openLiveCallCard(openHarness);
  const page = card.page;
  await expect(page.getByRole('button', { name: 'Open in meeting window' })).toBeEnabled();
  const { event, payload } = eventPayload('transcript-segment#two_speakers');
  await card.push(event, payload);
  await expect(page.locator('.line')).toHaveCount(3);
  await expectReadable(page, 'the live call transcript');
  await shot(page, 'live-call-card.png');
  for (const tab of ['My notes', 'Voro notes']) {
    await page.getByRole('tab', { name: tab }).click();
    await expectReadable(page, `the live call card's ${tab}`);
  }
  expect(card.problems).toEqual([]);
});

test('the integrations panel reads clearly on the notch, its categories and one opened', async ({ openHarness }) => {
  const app = await openHarness('IntegrationsPanel', {}, scenarioFromContracts(['get_enabled_features#defaults_only', 'voro_composio_connections#calendar']), dark);
  await expect(app.page.getByRole('button', { name: 'Open Connectivity, 2 apps' })).toBeVisible();
  await expectReadable(app.page, 'the integrations categories');
  await shot(app.page, 'integrations-panel.png');
  await app.page.getByRole('button', { name: 'Open Connectivity, 2 apps' }).click();
  await expect(app.page.getByRole('list', { name: 'Connectivity apps' })).toBeVisible();
  await expectReadable(app.page, 'the Connectivity apps');
});

test('the admin team and its reports read clearly on the notch, a failed list included', async ({ openHarness }) => {
  const app = await openHarness(
    'AdminView',
    { permissionRole: 'owner' },
    scenarioFromContracts(['team_list_members#rep_joining', 'team_list_teams#owner', 'voro_composio_connections#none'], {
      team_list_invites: { error: 'Invites are unavailable right now' },
      crm_api: { byArgs: [{ args: { method: 'GET' }, answer: { result: [] } }] }
    }),
    dark
  );
  await expect(app.page.getByText('2 teammates')).toBeVisible();
  await expect(app.page.getByText('Invites are unavailable right now')).toBeVisible();
  await expectReadable(app.page, 'Admin > Team with a failed list');
  await app.page.getByRole('button', { name: 'Reports' }).click();
  await expect(app.page.getByText('Open pipeline')).toBeVisible();
  await expect(app.page.getByText('$0').first()).toBeVisible();
  await expectReadable(app.page, 'Admin > Reports');
});

test('the meeting window of a call started by hand is titled and reads clearly', async ({ openApp }) => {
  // A call started by hand has no title anywhere: not in its context, nor in the call the service holds.
  const manual = { ...(contractAnswer('meeting_get_context#live').answer as { result: Record<string, unknown> }).result, title: '', contact_name: null };
  const detail = (contractAnswer('live_call_detail#with_participants').answer as { result: { call: Record<string, unknown> } }).result;
  const scenario: FakeScenario = scenarioFromContracts(
    ['get_enabled_features#with_drive', 'get_auth_status#team_a', 'get_update_status#never_checked', 'team_pending_invites#none', 'team_pending_invite#none', 'meeting_crm_fetch_contacts#two', 'crm_fetch_contacts#two', 'crm_fetch_companies#acme'],
    {
      meeting_get_context: { result: manual },
      live_call_detail: { result: { ...detail, call: { ...detail.call, title: '' } } },
      crm_api: { byArgs: [{ args: { method: 'GET' }, answer: { result: [] } }] }
    }
  );
  const app = await openApp('/meeting', scenario, { viewport: { width: 960, height: 640 }, clockAt: new Date('2026-03-02T09:20:00Z') });
  await expect(app.page.getByRole('button', { name: /Meeting details/ })).toContainText('2');
  await expect(app.page.getByLabel('Call title')).toHaveValue('Untitled call');
  await expectReadable(app.page, 'the meeting window');
  await shot(app.page, 'meeting-manual-call.png');
});

/** The onboarding window of a user who is not signed in. */
const signedOut = (extra: FakeScenario['commands'] = {}) =>
  scenarioFromContracts(
    ['get_enabled_features#defaults_only', 'get_auth_status#signed_out', 'get_update_status#never_checked', 'team_pending_invites#none', 'team_pending_invite#none', 'get_onboarding_status#fresh', 'refresh_auth_status#signed_out', 'read_stored_session#read'],
    extra
  );

test('the sign-in card with its error details open stays readable and reachable in the onboarding window', async ({ openApp }) => {
  const app = await openApp(
    '/onboarding',
    signedOut({ continue_with_email: { error: 'Server offline: cannot reach https://api.voro.example.' } }),
    { viewport: { width: 900, height: 560 } }
  );
  const page = app.page;
  await expectReadable(page, 'the sign-in choices');
  await page.getByRole('button', { name: 'Continue with email' }).click();
  await page.getByLabel('Email').fill('ada@example.com');
  await page.getByLabel('Password').fill('correct horse');
  await page.getByRole('button', { name: 'Continue', exact: true }).click();
  await page.getByRole('button', { name: 'Show details' }).click();
  await expect(page.getByText(/Cannot reach https:\/\/api\.voro\.example/)).toBeVisible();
  await expectInsideWindow(page.getByRole('region', { name: 'Sign in' }), 'the sign-in card');
  await expectReadable(page, 'the sign-in error');
  await page.getByRole('region', { name: 'Sign in' }).evaluate((node) => node.scrollIntoView({ block: 'center' }));
  await shot(page, 'sign-in-details.png');
});

test('an opened mail shows its actions, its attachments and the recipients of its reply on the notch', async ({ openHarness }) => {
  const app = await openHarness(
    'InboxWorkspace',
    {},
    scenarioFromContracts(['inbox_command_stack#inbox_five', 'inbox_thread#html_and_plain'], {
      inbox_sync_now: contractAnswer('inbox_sync_now#inbox_five').answer,
      inbox_draft_reply: { result: { body: 'Thanks Dana — quote attached.' } }
    }),
    { ...dark, clockAt: new Date('2026-03-02T09:11:00Z') }
  );
  const page = app.page;
  await page.getByRole('button', { name: 'Open Pricing for Q3' }).click();
  const opened = page.getByRole('region', { name: 'Email from Dana Reyes' });
  await expect(opened.getByText('Friday')).toBeVisible();
  await expectOperable(
    [
      ...['Reply', 'Forward', 'Mark unread', 'More'].map((name) => opened.getByRole('button', { name, exact: true })),
      opened.getByRole('button', { name: /requirements\.pdf/ })
    ],
    'an opened mail'
  );
  await expectReadable(page, 'an opened mail');
  await opened.getByRole('button', { name: 'Reply', exact: true }).click();
  const reply = page.getByRole('region', { name: 'Reply' });
  await expect(reply.getByRole('textbox', { name: 'Reply' })).toBeVisible();
  await expectOperable(
    [
      reply.getByRole('button', { name: /Dana Reyes/ }),
      reply.getByRole('textbox', { name: 'Add To recipient' }),
      reply.getByRole('button', { name: 'Cc', exact: true }),
      reply.getByRole('button', { name: 'Bcc', exact: true }),
      reply.getByRole('button', { name: 'Cancel' })
    ],
    'the reply composer'
  );
  await reply.getByRole('button', { name: 'Cc', exact: true }).click();
  await expectOperable([reply.getByRole('textbox', { name: 'Add Cc recipient' })], 'the reply composer with its Cc row');
  await expectReadable(page, 'the reply composer');
  await shot(page, 'inbox-reply.png');
});

test('a list that failed to load shows its error once and never the text for having no data', async ({ openApp }) => {
  const app = await openNotch(
    openApp,
    workspaceScenario('owner', {
      home_calendar_google: { error: 'Calendar is unavailable right now' },
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/review/queue?status=proposed&limit=200' }, answer: { error: 'Review is unavailable right now' } },
          { args: { method: 'GET', path: '/v1/crm/deals' }, answer: { error: 'Deals are unavailable right now' } },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      }
    })
  );
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await expect(page.getByRole('heading', { name: /Good morning/ })).toBeVisible();
  await expectFailedOnce(page, 'Calendar is unavailable right now', ['Google Calendar is not connected.', 'No meetings today.', 'No remaining meetings.'], 'the calendar');
  await expectFailedOnce(page, 'Review is unavailable right now', ['Nothing waiting'], 'the Needs you lane');
  await workspaceTab(page, 'Review').click();
  await expect(page.getByText('Review could not load')).toBeVisible();
  await expectFailedOnce(page, 'Review is unavailable right now', ['Nothing needs your judgment.', 'Nothing waiting for approval.'], 'Review');
  await workspaceTab(page, 'Records').click();
  await expectFailedOnce(page, 'Deals are unavailable right now', ['No deals yet', '0 active'], 'the deals');
  await shot(page, 'deals-failed.png');
});

test('the admin team shows one outage once', async ({ openHarness }) => {
  const outage = { error: 'The team service is unavailable right now' };
  const app = await openHarness(
    'AdminView',
    { permissionRole: 'owner' },
    scenarioFromContracts(['voro_composio_connections#none'], {
      team_list_members: outage,
      team_list_invites: outage,
      team_list_teams: outage,
      crm_api: { byArgs: [{ args: { method: 'GET' }, answer: outage }] }
    }),
    dark
  );
  await expectFailedOnce(app.page, 'The team service is unavailable right now', ['0 teammates'], 'Admin > Team');
  await shot(app.page, 'admin-outage.png');
});

test('the onboarding window starts at its card, keeps the focus there at each stage and shows where it is', async ({ openApp }) => {
  const app = await openApp(
    '/onboarding',
    signedOut(),
    { viewport: { width: 900, height: 560 } }
  );
  const page = app.page;
  await expect(page.getByRole('button', { name: 'Continue with email' })).toBeFocused();
  // The window's own buttons stay reachable, before the card.
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await expect(page.getByRole('button', { name: 'Close' })).toBeFocused();
  const reached = await expectFocusVisibleAll(page, 'the sign-in window');
  expect(reached.slice(0, 3)).toEqual(['button "Close"', 'button "Minimise"', 'button "Continue with email"']);
  await page.getByRole('button', { name: 'Continue with email' }).focus();
  await page.keyboard.press('Enter');
  await expect(page.getByLabel('Email')).toBeFocused();
  await shot(page, 'onboarding-focus.png');
  await page.getByRole('button', { name: '← Back to options' }).click();
  await expect(page.getByRole('button', { name: 'Continue with email' })).toBeFocused();
});

test('the live call card shows where the keyboard focus is on the notch', async ({ openHarness }) => {
  const card = await openLiveCallCard(openHarness);
  await card.page.getByRole('tab', { name: 'My notes' }).click();
  await expectFocusVisibleAll(card.page, 'the live call card');
});

const overlaps = (a: { x: number; y: number; width: number; height: number }, b: { x: number; y: number; width: number; height: number }) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

test('the tab row reads clearly with its Review badge, and neither its hint nor the now label covers a text', async ({ openApp }) => {
  const app = await openNotch(
    openApp,
    workspaceScenario('owner', {
      home_calendar_google: {
        result: { connected: true, events: [{ id: 'evt-1', title: 'Focus time', startMs: MEETING_START, endMs: MEETING_START + 1_800_000, meetingUrl: null, attendeeCount: 0, attendees: [] }] }
      },
      team_list_members: { result: { members: [{ is_self: true, name: 'Ada Lovelace' }] } },
      crm_api: { byArgs: [...contractByArgs(['crm_api#review_queue']).byArgs, { args: { method: 'GET' }, answer: { result: [] } }] }
    }),
    new Date('2026-03-02T09:11:00Z')
  );
  const page = app.page;
  await push(app, 'notch-hover#entered');
  const heading = page.getByRole('heading', { name: 'Good morning, Ada' });
  await expect(heading).toBeVisible();
  const badge = workspaceTab(page, 'Review').locator('.badge');
  await expect(badge).toBeVisible();
  await expectReadable(page, 'the tab row with its Review badge');
  // The checker leaves the moving tabs' badge for a person to judge: its two solid colours are measured here.
  const badgeContrast = await badge.evaluate((node) => {
    const luminance = (colour: string) => {
      const [r, g, b] = colour.match(/[\d.]+/g)!.slice(0, 3).map((value) => ((value = `${Number(value) / 255}`), Number(value) <= 0.04045 ? Number(value) / 12.92 : ((Number(value) + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const style = getComputedStyle(node);
    const [text, back] = [luminance(style.color), luminance(style.backgroundColor)];
    return (Math.max(text, back) + 0.05) / (Math.min(text, back) + 0.05);
  });
  expect(badgeContrast, 'the Review badge against its lavender').toBeGreaterThanOrEqual(4.5);

  // The line's time label stands where the current hour's label would be: only one of them shows.
  const nowLabel = (await page.locator('.now-label').boundingBox())!;
  for (const hour of await page.locator('.hours li').all()) {
    if (!(await hour.isVisible())) continue;
    expect(overlaps((await hour.boundingBox())!, nowLabel), `the now label covers "${await hour.textContent()}"`).toBe(false);
  }

  const hint = page.getByRole('tooltip').filter({ hasText: 'Drag to reorder' });
  const header = page.locator('header.head');
  // The header's own parts: the product name and its buttons, which the hint must leave in sight.
  const headerParts = [header.getByText('Voro', { exact: true }), header.getByRole('button', { name: 'Pin workspace open' }), header.getByRole('button', { name: 'Settings' })];
  for (const tab of ['Home', 'Inbox', 'Admin']) {
    await workspaceTab(page, tab).hover();
    await expect(hint).toBeVisible();
    await expectPopoverInside(page, hint, 'the tab hint');
    const shown = (await hint.boundingBox())!;
    expect(overlaps(shown, (await heading.boundingBox())!), `the tab hint over ${tab} covers the page title`).toBe(false);
    for (const part of headerParts) expect(overlaps(shown, (await part.boundingBox())!), `the tab hint over ${tab} covers "${await part.getAttribute('aria-label') ?? await part.textContent()}"`).toBe(false);
  }
  await workspaceTab(page, 'Inbox').hover();
  await shot(page, 'tab-hint.png');
});

/** Whether the keyboard focus is inside an element matching `selector`. */
const focusIn = (page: Page, selector: string) => page.evaluate((around) => document.activeElement?.closest(around) != null, selector);

test('a notch card that asks for a decision takes the keyboard as it opens and shows where it is', async ({ openApp }) => {
  const app = await openNotch(
    openApp,
    workspaceScenario('owner', {
      get_enabled_features: contractAnswer('get_enabled_features#act_and_scheduling').answer,
      crm_fetch_contacts: contractAnswer('crm_fetch_contacts#two').answer,
      voro_act_plan: contractAnswer('voro_act_plan#calendar_drafts').answer,
      voro_act_cancel: { result: null }
    })
  );
  const page = app.page;
  await app.push('voro://open-chat');
  const input = page.getByRole('textbox', { name: 'Ask or tell Voro to do something' });
  await input.fill('Set up a demo and a pricing review with Acme');
  await input.press('Enter');
  await expect(page.getByRole('button', { name: 'Create all (2)' })).toBeVisible();
  const card = page.locator('.frame[data-state="confirm"]');
  await expect(card.locator('button, input').first()).toBeFocused();
  await expectKeyboardStaysIn(page, '.frame[data-state="confirm"]');
  await expectFocusVisibleAll(page, 'the calendar confirm card');
  await shot(page, 'confirm-card-focus.png');
});

test('an opened contact dossier takes the keyboard from the row that opened it', async ({ openApp }) => {
  const app = await openNotch(
    openApp,
    workspaceScenario('owner', {
      memory_contact_dossier: contractAnswer('memory_contact_dossier#every_kind').answer,
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/crm/contacts' }, answer: { result: [{ id: 'c/1', first_name: 'Dana', last_name: 'Reyes', email: 'dana@acme.io', stage: 'demo' }] } },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      }
    })
  );
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await workspaceTab(page, 'Records').click();
  const records = page.getByRole('region', { name: 'Records' });
  await records.getByRole('button', { name: 'Open Contacts' }).click();
  await records.getByRole('button', { name: 'Open Dana Reyes' }).click();
  await expect(page.getByRole('button', { name: 'Edit contact details' })).toBeVisible();
  await expect.poll(() => focusIn(page, '.records-panel')).toBe(true);
});
