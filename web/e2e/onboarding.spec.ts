import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { test, expect } from './fixtures';
import { contractAnswer, scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

const SHOTS = join(import.meta.dirname, '..', '..', 'build', 'screenshots', 'u6a');
const HANDOFF = '3f1c9a52-7d4e-4b8a-9c61-0e2d5f7a8b90';

test.use({ viewport: { width: 900, height: 560 } });

const shell = ['get_enabled_features#defaults_only', 'get_auth_status#signed_out', 'get_update_status#never_checked', 'team_pending_invites#none', 'team_pending_invite#none'];

/** Whether the keyboard focus is in the current step's card, rather than on the window's buttons or nowhere. */
const focusInCard = (page: Page) => page.evaluate(() => document.activeElement?.closest('.sign-in, .screen-inner') != null);

const scenario = (references: string[], extra: FakeScenario['commands'] = {}) =>
  scenarioFromContracts([...shell, ...references], extra);

test('a new user signs in with e-mail, sets up and is handed to the notch', async ({ context, openApp }) => {
  await context.clock.install();
  const app = await openApp(
    '/onboarding',
    scenario([
      'get_onboarding_status#fresh',
      'refresh_auth_status#signed_out',
      'continue_with_email#needs_code',
      'verify_email_otp#invalid_otp',
      'verify_email_otp#signed_in',
      'persist_auth_session#ok',
      'continue_onboarding#to_step_2',
      'get_session_authorization#member',
      'team_list_teams#owner',
      'team_list_members#owner_alone',
      'voro_composio_connections#calendar',
      'voro_composio_connect#gmail_beside_calendar',
      'precall_dossier#one_person',
      'set_onboarding_step#step_3',
      'team_rename#ok',
      'set_onboarding_step#step_5',
      'get_permission_status#all_granted',
      'set_onboarding_step#finish_from_keyboard',
      'onboarding_handoff_peek#pending',
      'onboarding_handoff_publish_snapshot#ok'
    ])
  );
  const { page } = app;
  await expect(page.getByRole('heading', { name: 'Always be closing.' })).toBeVisible();
  await page.screenshot({ path: join(SHOTS, 'landing.png') });

  await page.getByRole('button', { name: 'Continue with email' }).click();
  await expect(page.getByLabel('Email')).toBeFocused();
  await page.getByLabel('Email').fill('typed@example.com');
  // A screen reader reads the password field's name once: no placeholder of its own repeats the label, and the one
  // drawn for the eye goes once the field has text.
  const password = page.getByLabel('Password', { exact: true });
  await expect(password).toHaveAccessibleName('Password');
  await expect(password).not.toHaveAttribute('placeholder');
  await expect(password).not.toHaveAttribute('aria-placeholder');
  await expect(page.locator('form').getByText('Password', { exact: true })).toHaveCount(2);
  await password.fill('correct horse');
  await expect(page.locator('form').getByText('Password', { exact: true })).toHaveCount(1);
  await page.screenshot({ path: join(SHOTS, 'credentials.png') });
  await page.getByRole('button', { name: 'Continue', exact: true }).click();

  // The code goes to the address the service answered.
  await expect(page.getByRole('heading', { name: 'Check your email' })).toBeVisible();
  await expect(page.getByText('ada@example.com')).toBeVisible();
  // Each stage hands the keyboard to its card, never back to the window's Close.
  await expect(page.getByLabel('Verification code')).toBeFocused();
  const verify = page.getByRole('button', { name: 'Verify email' });
  await page.getByLabel('Verification code').fill('000');
  await expect(verify).toBeDisabled();
  await page.getByLabel('Verification code').fill('000000');
  await verify.click();
  await expect(page.getByText('Invalid code')).toBeVisible();
  // The keyboard stays where the user was while the code is checked, and is there again for the next try.
  await expect(verify).toBeFocused();
  await page.screenshot({ path: join(SHOTS, 'code-stage-error.png') });

  await page.getByLabel('Verification code').fill('123456');
  await verify.click();
  await expect(page.getByRole('heading', { name: 'Connect your work' })).toBeVisible();
  await expect.poll(() => focusInCard(page)).toBe(true);
  expect((await app.calls()).map((call) => call.command)).toEqual(
    expect.arrayContaining(['persist_auth_session', 'continue_onboarding'])
  );
  expect(await app.calls('verify_email_otp')).toHaveLength(2);

  const tools = page.getByRole('list', { name: 'Connect your tools' });
  await expect(tools.getByText('Connected ✓')).toHaveCount(1);
  await page.screenshot({ path: join(SHOTS, 'step2-connect.png') });
  await tools.getByRole('listitem').filter({ hasText: 'Gmail' }).getByRole('button', { name: 'Connect' }).click();
  await expect(page.getByText('Reading your calendar and inbox…')).toBeVisible();
  await expect.poll(() => focusInCard(page)).toBe(true);
  await context.clock.runFor(700);

  // The dossier names a person: the team step follows by itself.
  await expect(page.getByRole('heading', { name: 'Name your company' })).toBeVisible();
  await expect(page.getByLabel('Company name')).toHaveValue('Acme');
  await expect.poll(() => focusInCard(page)).toBe(true);
  const teamContinue = page.getByRole('button', { name: 'Continue', exact: true });
  await expect(teamContinue).toBeDisabled();
  await page.getByRole('radio', { name: /Use Voro CRM starter/ }).click();
  await page.getByLabel('Company name').fill('Acme Robotics');
  await page.screenshot({ path: join(SHOTS, 'step3-manager.png') });
  await teamContinue.click();

  await expect(page.getByRole('heading', { name: 'Enable Voro on this computer' })).toBeVisible();
  expect(await app.calls('team_rename')).toEqual([{ command: 'team_rename', args: { name: 'Acme Robotics' } }]);
  const finish = page.getByRole('button', { name: 'Finish setup' });
  await expect(finish).toBeVisible();
  await page.screenshot({ path: join(SHOTS, 'step5-permissions.png') });

  const now = await page.evaluate(() => Date.now());
  await context.clock.pauseAt(now + 1_000);
  await finish.focus();
  await page.keyboard.press('Enter');
  await context.clock.runFor(200);
  await expect(page.getByText('Voro lives at the top of your screen ↑')).toBeVisible();
  await page.screenshot({ path: join(SHOTS, 'handoff-overlay.png') });
  expect((await app.calls('set_onboarding_step')).at(-1)?.args).toEqual({
    step: 5,
    completed: true,
    handoffRequiresExplicitDismiss: true
  });
  const dossier = contractAnswer('precall_dossier#one_person').answer;
  expect(await app.calls('onboarding_handoff_publish_snapshot')).toEqual([
    { command: 'onboarding_handoff_publish_snapshot', args: { handoffId: HANDOFF, dossier: 'result' in dossier ? dossier.result : null } }
  ]);

  await app.push('voro://onboarding-handoff-ready', { id: HANDOFF });
  await context.clock.runFor(200);
  expect(await app.calls('plugin:window|hide')).toEqual([]);
  await context.clock.runFor(400);
  await expect.poll(async () => (await app.calls('plugin:window|hide')).length).toBe(1);
  expect(app.problems).toEqual([]);
});

test('a continue that never answers gives up after 45 s', async ({ context, openApp }) => {
  await context.clock.install();
  const app = await openApp(
    '/onboarding',
    scenario(['get_onboarding_status#fresh', 'refresh_auth_status#signed_out'], {
      continue_with_email: { ...contractAnswer('continue_with_email#needs_code').answer, afterMs: 3_600_000 }
    })
  );
  const { page } = app;
  await page.getByRole('button', { name: 'Continue with email' }).click();
  await page.getByLabel('Email').fill('ada@example.com');
  await page.getByLabel('Password').fill('pw');
  await page.getByRole('button', { name: 'Continue', exact: true }).click();
  await expect(page.getByRole('button', { name: 'Continuing…' })).toBeVisible();
  await context.clock.runFor(45_000);
  await expect(page.getByText('Continue timed out — force-quit Voro and try again')).toBeVisible();
  expect(app.problems).toEqual([]);
});

test('a failed connect shows on the step it was asked on and not on the next', async ({ openApp }) => {
  const app = await openApp(
    '/onboarding',
    scenario([
      'get_onboarding_status#step_2',
      'refresh_auth_status#signed_in',
      'get_session_authorization#member',
      'team_list_teams#owner',
      'team_list_members#owner_alone',
      'sync_onboarding_permissions#step_2',
      'voro_composio_connections#none',
      'voro_composio_connect#timed_out',
      'set_onboarding_step#step_3'
    ])
  );
  const { page } = app;
  await expect(page.getByRole('heading', { name: 'Connect your work' })).toBeVisible();
  const tools = page.getByRole('list', { name: 'Connect your tools' });
  await tools.getByRole('listitem').filter({ hasText: 'Gmail' }).getByRole('button', { name: 'Connect' }).click();
  await expect(page.getByText('Composio sign-in timed out')).toBeVisible();

  await page.getByRole('button', { name: 'Skip for now' }).click();
  await expect(page.getByRole('heading', { name: 'Name your company' })).toBeVisible();
  await expect(page.getByText('Composio sign-in timed out')).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Continue', exact: true })).toBeInViewport();
  expect(app.problems).toEqual([]);
});

test('the signed-in screen and the rep joining a team', async ({ openApp }) => {
  const signedIn = await openApp(
    '/onboarding',
    scenario([
      'get_onboarding_status#fresh',
      'refresh_auth_status#signed_in',
      'get_session_authorization#member',
      'team_list_teams#rep',
      'team_list_members#rep_joining',
      'continue_onboarding#signed_out'
    ])
  );
  await expect(signedIn.page.getByRole('heading', { name: "You're signed in" })).toBeVisible();
  await expect(signedIn.page.getByRole('button', { name: 'Use a different account' })).toBeVisible();
  await signedIn.page.screenshot({ path: join(SHOTS, 'signed-in.png') });

  const rep = await openApp(
    '/onboarding',
    scenario([
      'get_onboarding_status#step_3',
      'refresh_auth_status#signed_in',
      'get_session_authorization#member',
      'team_list_teams#rep',
      'team_list_members#rep_joining',
      'sync_onboarding_permissions#step_3'
    ])
  );
  await expect(rep.page.getByRole('heading', { name: 'You’re joining Northwind' })).toBeVisible();
  await expect(rep.page.getByText('Invited by Dana Reyes (Owner)')).toBeVisible();
  await expect(rep.page.getByText('Join Northwind')).toBeVisible();
  await rep.page.screenshot({ path: join(SHOTS, 'step3-rep.png') });
  expect([...signedIn.problems, ...rep.problems]).toEqual([]);
});
