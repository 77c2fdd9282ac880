import AxeBuilder from '@axe-core/playwright';
import type { Locator, Page } from '@playwright/test';
import { test, expect, screenshotPath, type AppPage } from './fixtures';
import { contractAnswer, eventPayload, scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';
import { openNotch, push, workspaceScenario } from './workspaceScenario';

/*
 * Every page a user reads, in its main states: each visible text and enabled control must stand out from what is
 * actually behind it (WCAG AA, judged by axe on the composited colours), and no popover or card may reach past its
 * window where nothing scrolls it back into view.
 */

test.use({ timezoneId: 'UTC' });

const shot = (page: Page, name: string) => page.screenshot({ path: screenshotPath('readability', name) });

async function expectReadable(page: Page, state: string): Promise<void> {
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
  await shot(page, 'home.png');

  await page.getByRole('button', { name: 'About Your sales command center' }).click();
  const help = page.getByRole('tooltip');
  await expectPopoverInside(page, help, 'the help popover');
  await expectReadable(page, 'the help popover');
  await shot(page, 'help-popover.png');
  await page.keyboard.press('Escape');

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
  await expect(page.getByText('Review is unavailable right now')).toHaveCount(1);
  await expectReadable(page, 'Review after a failed load');

  await workspaceTab(page, 'Records').click();
  await expect(page.getByText('No deals yet')).toBeVisible();
  await expectReadable(page, 'the empty Deals view');
  await shot(page, 'deals-empty.png');

  await workspaceTab(page, 'Home').click();
  await page.getByRole('button', { name: 'Open dictation dashboard' }).click();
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

test('the live call card reads clearly on the notch in each of its tabs', async ({ openHarness }) => {
  const scenario = scenarioFromContracts(
    ['get_enabled_features#with_drive', 'get_auth_status#team_a', 'get_update_status#never_checked', 'meeting_get_context#live', 'live_call_detail#with_participants', 'crm_fetch_contacts#two', 'crm_fetch_companies#acme'],
    { crm_api: { byArgs: [{ args: { method: 'GET' }, answer: { result: { markdown: '', updated_at: null } } }] } }
  );
  const card = await openHarness('LiveCallCard', { callId: 'c/1', streamGeneration: 3, title: 'Acme renewal', contactName: 'Dana Reyes', platform: 'zoom' }, scenario, dark);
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

test('the sign-in card with its error details open stays readable and reachable in the onboarding window', async ({ openApp }) => {
  const app = await openApp(
    '/onboarding',
    scenarioFromContracts(
      ['get_enabled_features#defaults_only', 'get_auth_status#signed_out', 'get_update_status#never_checked', 'team_pending_invites#none', 'team_pending_invite#none', 'get_onboarding_status#fresh', 'refresh_auth_status#signed_out'],
      { continue_with_email: { error: 'Server offline: cannot reach https://api.voro.example.' } }
    ),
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
