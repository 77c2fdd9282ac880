import { test, expect, screenshotPath, HELD_ANSWER_MS, type AppPage } from './fixtures';
import { notchScenario, quiet } from './notchScenario';
import { answer, NOW, openNotch, push, realProblems, WORKSPACE, workspaceScenario } from './workspaceScenario';

const tabNames = (app: AppPage) => app.page.getByRole('tablist', { name: 'Workspace navigation. Drag tabs to reorder.' }).getByRole('tab');

test('hover opens the workspace on the Inbox fixtures; a dragged tab order survives a reload', async ({ openApp }) => {
  const app = await openNotch(openApp, workspaceScenario());
  const page = app.page;
  await push(app, 'notch-hover#entered');
  await expect.poll(async () => (await app.calls('notch_open_workspace')).length).toBe(1);
  await expect(tabNames(app)).toHaveText(['Home', 'Inbox', 'Calls', 'Review', 'Records', 'Admin']);
  await page.getByRole('tab', { name: 'Inbox' }).click();
  await expect(page.getByRole('group', { name: 'Inbox action type' })).toBeVisible();
  await page.screenshot({ path: screenshotPath('u4b', 'workspace-inbox.png') });

  const calls = page.getByRole('tab', { name: 'Calls' });
  const review = page.getByRole('tab', { name: 'Review' });
  const from = (await calls.boundingBox())!;
  const to = (await review.boundingBox())!;
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 10, from.y + from.height / 2, { steps: 2 });
  await page.mouse.move(to.x + to.width - 2, to.y + to.height / 2, { steps: 4 });
  await page.mouse.up();
  await expect(tabNames(app)).toHaveText(['Home', 'Inbox', 'Review', 'Calls', 'Records', 'Admin']);
  await expect(page.getByText('Calls moved to position 4 of 6.')).toBeAttached();

  await page.reload();
  await expect.poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event), { timeout: 60_000 }).toContain('voro://notch-hover');
  await push(app, 'notch-hover#entered');
  await expect(tabNames(app)).toHaveText(['Home', 'Inbox', 'Review', 'Calls', 'Records', 'Admin']);
  expect(realProblems(app)).toEqual([]);
});

test('a rep never sees Admin', async ({ openApp }) => {
  const app = await openNotch(openApp, workspaceScenario('rep'));
  await push(app, 'notch-hover#entered');
  await expect(tabNames(app)).toHaveText(['Home', 'Inbox', 'Calls', 'Review', 'Records']);
});

test('navigation opens Home; "/" on the Inbox opens the Ask conversation and shows the answer', async ({ openApp }) => {
  const app = await openNotch(openApp, workspaceScenario());
  const page = app.page;
  const inbox = async () => {
    await page.getByRole('tab', { name: 'Inbox' }).click();
    await expect(page.getByRole('group', { name: 'Inbox action type' })).toBeVisible();
  };
  // Away from Home first, so Home's tab shows the navigation done (a click before then could be overridden).
  await push(app, 'notch-hover#entered');
  await inbox();
  await app.push('voro://app-navigate', { section: ' Brief ' });
  await expect(page.getByRole('tab', { name: 'Home' })).toHaveAttribute('aria-selected', 'true');

  await inbox();
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press('/');
  const composer = page.getByRole('textbox', { name: 'Ask Voro' });
  await expect(composer).toBeFocused();
  await composer.fill('What does Dana want?');
  await composer.press('Enter');
  await expect(page.locator('strong', { hasText: 'Q3 quote' })).toBeVisible();
  expect((await app.calls('voro_ask')).map((call) => call.args)).toEqual([{ question: 'What does Dana want?', history: [] }]);
  await page.screenshot({ path: screenshotPath('u4b', 'ask-conversation.png') });
  expect(realProblems(app)).toEqual([]);
});

test('a detached workspace resizes from its north-west corner keeping the bottom-right corner', async ({ openApp }) => {
  const app = await openNotch(openApp, workspaceScenario());
  const page = app.page;
  await push(app, 'notch-detached#floating');
  const handle = page.getByRole('separator', { name: 'Resize workspace northwest' });
  await expect(page.getByRole('separator', { name: /^Resize workspace / })).toHaveCount(8);
  await page.screenshot({ path: screenshotPath('u4b', 'detached-resize-handles.png') });

  const box = (await handle.boundingBox())!;
  await page.mouse.move(box.x + 4, box.y + 4);
  await page.mouse.down();
  await expect.poll(async () => (await app.calls('plugin:window|current_monitor')).length).toBeGreaterThan(0);
  await page.mouse.move(box.x + 4 + 100, box.y + 4 + 50, { steps: 1 });
  await page.mouse.up();
  await expect.poll(async () => (await app.calls('plugin:window|set_size')).at(-1)?.args).toEqual({ size: { width: 700, height: 550 } });
  // The right edge stays at 400 + 800 and the bottom at 300 + 600.
  expect((await app.calls('plugin:window|set_position')).at(-1)?.args).toEqual({ position: { x: 500, y: 350 } });
  expect(realProblems(app)).toEqual([]);
});

test('a resize pressed, dragged and released before the window answers with its bounds ends where it was released', async ({ openApp }) => {
  const scenario = workspaceScenario();
  const monitor = scenario.commands['plugin:window|current_monitor'];
  scenario.commands['plugin:window|current_monitor'] = { ...(monitor as object), afterMs: HELD_ANSWER_MS } as typeof monitor;
  const app = await openNotch(openApp, scenario);
  const page = app.page;
  await push(app, 'notch-detached#floating');
  const box = (await page.getByRole('separator', { name: 'Resize workspace northwest' }).boundingBox())!;
  await page.mouse.move(box.x + 4, box.y + 4);
  await page.mouse.down();
  await expect.poll(async () => (await app.calls('plugin:window|current_monitor')).length).toBeGreaterThan(0);
  await page.mouse.move(box.x + 4 + 100, box.y + 4 + 50, { steps: 1 });
  await page.mouse.up();
  await page.clock.runFor(HELD_ANSWER_MS + 100);
  await expect.poll(async () => (await app.calls('plugin:window|set_size')).map((call) => call.args)).toEqual([{ size: { width: 700, height: 550 } }]);
  // The resize ended with the release: the pointer moving on afterwards resizes nothing.
  await page.mouse.move(box.x + 300, box.y + 300, { steps: 2 });
  expect(await app.calls('plugin:window|set_size')).toHaveLength(1);
  expect(realProblems(app)).toEqual([]);
});

test('after onboarding the notch reveals the workspace and onboarding hides once it is told', async ({ context, openApp }) => {
  await context.clock.install({ time: NOW });
  const onboarding = await openApp(
    '/onboarding',
    {
      commands: {
        ...notchScenario().commands,
        ...workspaceScenario().commands,
        get_onboarding_status: answer('get_onboarding_status#step_5'),
        refresh_auth_status: answer('refresh_auth_status#signed_in'),
        sync_onboarding_permissions: answer('sync_onboarding_permissions#step_5'),
        team_list_teams: answer('team_list_teams#owner'),
        get_permission_status: answer('get_permission_status#all_granted'),
        set_onboarding_step: answer('set_onboarding_step#finish_from_keyboard'),
        onboarding_handoff_peek: answer('onboarding_handoff_peek#pending'),
        onboarding_handoff_publish_snapshot: answer('onboarding_handoff_publish_snapshot#ok'),
        'plugin:window|hide': quiet
      }
    },
    { viewport: WORKSPACE }
  );
  const notch = await openNotch(
    openApp,
    workspaceScenario('owner', {
      get_onboarding_status: answer('get_onboarding_status#step_5'),
      start_voro_command: quiet,
      onboarding_handoff_snapshot_peek: answer('precall_dossier#one_person'),
      onboarding_handoff_ack: quiet,
      'plugin:window|set_focus': quiet
    }),
    undefined
  );
  const finish = onboarding.page.getByRole('button', { name: 'Finish setup' });
  await expect(finish).toBeVisible();
  const before = await onboarding.page.evaluate(() => Date.now());
  await context.clock.pauseAt(before + 10_000);
  await finish.focus();
  await onboarding.page.keyboard.press('Enter');
  await context.clock.runFor(100);
  await expect.poll(async () => (await onboarding.calls('set_onboarding_step')).length).toBe(1);

  // The native side does not react to commands here: the test sends what the finish would.
  await push(notch, 'onboarding-step#completed');
  await push(notch, 'onboarding-handoff-pending#explicit_dismiss');
  await context.clock.runFor(100);
  await expect.poll(async () => (await notch.calls('notch_open_workspace')).length).toBe(1);
  await context.clock.runFor(100);
  await expect(notch.page.getByRole('tab', { name: 'Home' })).toHaveAttribute('aria-selected', 'true');
  await expect
    .poll(async () => (await notch.calls('plugin:event|emit')).map((call) => call.args))
    .toContainEqual({ event: 'voro://onboarding-handoff-ready', payload: { id: '3f1c9a52-7d4e-4b8a-9c61-0e2d5f7a8b90' } });
  expect(await onboarding.calls('plugin:window|hide')).toEqual([]);
  await context.clock.runFor(700);
  await expect.poll(async () => (await onboarding.calls('plugin:window|hide')).length).toBe(1);
  await notch.page.screenshot({ path: screenshotPath('u4b', 'first-run-reveal.png') });
  expect(realProblems(notch)).toEqual([]);
  expect(realProblems(onboarding)).toEqual([]);
});

test('a dossier opened from Records, new or listed, leads back to the workspace tabs with one click', async ({ openApp }) => {
  const dana = { id: 'ct-1', first_name: 'Dana', last_name: 'Reyes', email: 'dana@acme.example', title: null, company_id: null, company_name: 'Acme', stage: 'qualified' };
  const app = await openNotch(
    openApp,
    workspaceScenario('owner', {
      crm_create_contact: { result: { id: 'k-kim', first_name: 'Kim' } },
      memory_contact_dossier: answer('memory_contact_dossier#every_kind'),
      notch_expand_contact_detail: quiet,
      crm_api: { byArgs: [{ args: { method: 'GET', path: '/v1/crm/contacts' }, answer: { result: [dana] } }, { args: { method: 'GET' }, answer: { result: [] } }] }
    })
  );
  const page = app.page;
  const tabs = page.getByRole('tablist', { name: 'Workspace navigation. Drag tabs to reorder.' });
  const records = page.getByRole('region', { name: 'Records' });
  // Reachable as a user sees it: inside the window and not covered where a click would land.
  const reachable = async () => {
    await expect(tabs).toBeVisible();
    const box = (await tabs.boundingBox())!;
    const view = page.viewportSize()!;
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.y + box.height).toBeLessThanOrEqual(view.height);
    const hit = await tabs.evaluate((list, [x, y]) => list.contains(document.elementFromPoint(x, y)), [box.x + box.width / 2, box.y + box.height / 2]);
    expect(hit).toBe(true);
  };
  const back = async () => {
    await expect(page.getByRole('region', { name: 'Brief' })).toBeVisible();
    await expect(tabs).toBeHidden();
    await page.getByRole('button', { name: 'Back to workspace' }).click();
    await reachable();
    await expect(page.getByRole('tab', { name: 'Records' })).toHaveAttribute('aria-selected', 'true');
  };

  await push(app, 'notch-hover#entered');
  await page.getByRole('tab', { name: 'Records' }).click();
  await records.getByRole('button', { name: 'Open Contacts' }).click();
  await records.getByRole('button', { name: '+ Add contact' }).click();
  const form = records.getByRole('form', { name: 'New contact' });
  await form.getByLabel('Name *').fill('Kim Ode');
  await form.getByLabel('Email').fill('kim@globex.example');
  await form.getByRole('button', { name: 'Create contact' }).click();
  await back();

  await records.getByRole('button', { name: 'Open Dana Reyes' }).click();
  await back();
  expect((await app.calls('memory_contact_dossier')).map((call) => call.args.contactId)).toEqual(['k-kim', 'ct-1']);
  expect(realProblems(app)).toEqual([]);
});
