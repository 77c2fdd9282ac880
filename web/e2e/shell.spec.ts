import { test, expect } from './fixtures';
import { scenarioFromContracts } from '../tests/contracts';

const signedIn = () =>
  scenarioFromContracts([
    'get_enabled_features#with_drive',
    'get_auth_status#team_a',
    'get_update_status#never_checked',
    'team_pending_invites#none',
    'team_pending_invite#none'
  ]);

test('a path without a page shows the 404 page', async ({ openApp }) => {
  const app = await openApp('/x', signedIn());
  await expect(app.page.getByRole('heading', { name: '404' })).toBeVisible();
  await expect(app.page.getByText('Not found: /x')).toBeVisible();
  // On an error page the router asks the version file whether the bundle changed; the policy refuses that fetch,
  // which is harmless because the embedded bundle never changes under a running program.
  expect(app.problems.filter((problem) => !problem.includes('/_app/version.json'))).toEqual([]);
});

test('the notch page boots against the native side within the security policy', async ({ openApp }) => {
  const app = await openApp('/notch', signedIn());
  await expect.poll(async () => (await app.calls()).map((call) => call.command)).toEqual(
    expect.arrayContaining(['get_enabled_features', 'get_auth_status', 'get_update_status'])
  );
  expect((await app.calls('get_enabled_features')).length).toBe(1);
  await expect.poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event)).toEqual(
    expect.arrayContaining(['auth:signed-in', 'auth:signed-out', 'auth:features-updated', 'update-available', 'update-status'])
  );
  expect(app.problems).toEqual([]);
});

test('every route boots without a policy violation', async ({ openApp }) => {
  for (const path of ['/', '/onboarding', '/meeting', '/settings', '/chat', '/crm', '/buddy']) {
    const app = await openApp(path, signedIn());
    await expect.poll(async () => (await app.calls('get_enabled_features')).length).toBe(1);
    expect(app.problems, path).toEqual([]);
    await app.page.close();
  }
});

test('an event one window emits reaches the others', async ({ openApp }) => {
  const notch = await openApp('/notch', signedIn());
  const meeting = await openApp('/meeting', signedIn());
  await expect.poll(async () => (await meeting.calls('get_enabled_features')).length).toBe(1);
  await expect.poll(async () => (await notch.calls('get_update_status')).length).toBe(1);

  await meeting.page.evaluate(() => window.__VORO_IPC__?.invoke('plugin:event|emit', { event: 'auth:signed-in', payload: null }));

  // The notch window refreshes its flags and re-reads the team on sign-in (the page itself read it once at start).
  await expect.poll(async () => (await notch.calls('get_enabled_features')).length).toBe(2);
  await expect.poll(async () => (await notch.calls('get_auth_status')).length).toBe(3);
});

test('the notch offers a pending team invite and remembers "Not now"', async ({ openApp }) => {
  const scenario = scenarioFromContracts([
    'get_enabled_features#defaults_only',
    'get_auth_status#team_a',
    'get_update_status#never_checked',
    'team_pending_invites#two',
    'team_pending_invite#none'
  ]);
  const app = await openApp('/notch', scenario);
  const dialog = app.page.getByRole('alertdialog');
  await expect(dialog.getByRole('heading', { name: 'Join Northwind' })).toBeVisible();
  await dialog.getByRole('button', { name: 'Not now' }).click();
  await expect(dialog).toHaveCount(0);

  await app.push('auth:signed-in');
  await expect(dialog.getByRole('heading', { name: 'Join Contoso' })).toBeVisible();
  expect(app.problems).toEqual([]);
});
