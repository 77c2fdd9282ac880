import { test, expect, screenshotPath, type AppPage } from './fixtures';
import { eventPayload } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';
import { MEDIUM, notchScenario, quiet } from './notchScenario';

const push = (app: AppPage, reference: string) => {
  const { event, payload } = eventPayload(reference);
  return app.push(event, payload);
};

const listened = async (app: AppPage) => (await app.calls('plugin:event|listen')).map((call) => String(call.args.event));

/** The events the notch page itself listens to after its account listeners, in start-up order. */
const AFTER_ACCOUNT_LISTENERS = [
  'voro://call-audio-status',
  'voro://notch-detached',
  'voro://notch-drag',
  'voro://notch-hover',
  'voro://state',
  'voro://notch-panel',
  'voro://app-navigate',
  'voro://onboarding-step',
  'voro://dictation-start',
  'voro://dictation-stop',
  'voro://open-chat',
  'voro://notch-records-open',
  'voro://crm-review-queue',
  'voro://draft-reply',
  'voro://hotkey-armed',
  'voro://notch-tier',
  'voro://scheduling-reply',
  'voro://calendar-join-selected',
  'voro://signal',
  'voro://audio-activity',
  'voro://signals-preference',
  'voro://call-stream-ended',
  'voro://audio-devices-changed',
  'voro://call-started',
  'voro://meeting-returned-to-notch',
  'voro://call-ended',
  'voro://meeting-end-requested',
  'voro://meeting-pause-requested',
  'voro://meeting-resume-requested',
  'voro://meeting-customer-capture-retry-requested',
  'voro://meeting-capture-state-requested',
  'voro://meeting-customer-capture-settings-requested'
];
const STEP_THREE = ['voro://onboarding-handoff-pending', 'auth:account-boundary', 'auth:signed-out', 'auth:signed-in', 'voro://team-data-reset'];

async function openNotch(openApp: (path: string, scenario: FakeScenario, options?: object) => Promise<AppPage>, detected: 'none' | 'demo' = 'none') {
  const app = await openApp('/notch', notchScenario(detected), { viewport: MEDIUM });
  await expect.poll(() => listened(app), { timeout: 60_000 }).toContain(AFTER_ACCOUNT_LISTENERS.at(-1));
  return app;
}

test('the notch page starts in order, shows an error card and closes it', async ({ openApp }) => {
  const app = await openNotch(openApp);
  const events = await listened(app);
  expect(new Set(events).size).toBe(events.length);
  const order = AFTER_ACCOUNT_LISTENERS.map((event) => events.indexOf(event));
  expect(order).toEqual([...order].sort((a, b) => a - b));
  for (const event of STEP_THREE) expect(events.indexOf(event)).toBeLessThan(order[0]);
  await expect.poll(async () => (await app.calls('notch_collapse')).length).toBe(1);

  const root = app.page.locator('main.notch');
  await push(app, 'state#error');
  await expect(root).toHaveAttribute('data-state', 'error');
  await expect(app.page.getByText('Something went wrong')).toBeVisible();
  await expect.poll(async () => (await app.calls('notch_set_tier')).map((call) => call.args.tier)).toContain('medium');
  await expect.poll(async () => (await app.calls('notch_resize')).map((call) => call.args.tier)).toContain(2);
  await app.page.screenshot({ path: screenshotPath('u2a', 'error-card.png') });

  const before = (await app.calls()).length;
  await app.page.getByRole('button', { name: 'Close' }).click();
  await expect(root).toHaveAttribute('data-state', 'idle');
  const after = (await app.calls()).slice(before).map((call) => call.command);
  expect(after.filter((command) => command === 'notch_hotkey_input_end' || command === 'notch_collapse').slice(0, 2)).toEqual([
    'notch_hotkey_input_end',
    'notch_collapse'
  ]);
  expect(app.problems).toEqual([]);
});

test('the notch follows the tier the native side reports and resets on sign-out', async ({ openApp }) => {
  const app = await openNotch(openApp);
  const root = app.page.locator('main.notch');
  await push(app, 'notch-tier#large');
  await expect(root).toHaveAttribute('data-notch-tier', 'large');
  await app.push('voro://notch-tier', 'gigantic');
  await push(app, 'hotkey-armed#disarmed');
  await expect.poll(async () => (await app.calls('notch_camera_size')).length).toBe(2);
  await expect(root).toHaveAttribute('data-notch-tier', 'large');

  await app.push('auth:signed-out');
  await expect.poll(() => app.calls('set_mic_owner')).toContainEqual({ command: 'set_mic_owner', args: { owner: 'none' } });
  await push(app, 'team-data-reset#reset');
  expect(app.problems).toEqual([]);
});

test('a panel the tray opened stays open until the pointer has been into the notch and out again', async ({ openApp }) => {
  const app = await openApp('/notch', { commands: { ...notchScenario().commands, notch_open_workspace: quiet } }, { viewport: MEDIUM });
  await expect.poll(() => listened(app), { timeout: 60_000 }).toContain(AFTER_ACCOUNT_LISTENERS.at(-1));
  const root = app.page.locator('main.notch');
  await expect.poll(async () => (await app.calls('notch_collapse')).length).toBe(1);
  // The tray's open arrives while the pointer is elsewhere; a later event shows the page has handled it.
  await push(app, 'notch-panel#open');
  await push(app, 'notch-tier#large');
  await expect(root).toHaveAttribute('data-notch-tier', 'large');
  expect(await app.calls('notch_collapse')).toHaveLength(1);

  await push(app, 'notch-hover#entered');
  await push(app, 'notch-hover#left');
  await expect.poll(async () => (await app.calls('notch_collapse')).length).toBe(2);
  // Closed, the next open is a new request.
  await push(app, 'notch-panel#idle_pill');
  await push(app, 'notch-panel#open');
  await push(app, 'notch-tier#medium');
  await expect(root).toHaveAttribute('data-notch-tier', 'medium');
  expect(await app.calls('notch_collapse')).toHaveLength(2);
});

test('the idle pill carries the detected call and the active contact', async ({ openApp }) => {
  const app = await openNotch(openApp, 'demo');
  const pill = app.page.locator('.idle-pill.pill-on-call');
  await expect(pill).toContainText('● Demo');
  await expect(pill).toContainText('Dana · Acme');
  await expect.poll(() => app.calls('notch_set_tier')).toContainEqual({ command: 'notch_set_tier', args: { tier: 'medium', focus: false } });
  await app.page.screenshot({ path: screenshotPath('u2a', 'idle-pill-on-call.png') });
  expect(app.problems).toEqual([]);
});

test.describe('notch pieces', () => {
  const pieces: [string, string, Record<string, unknown>, { width: number; height: number }][] = [
    ['signal-bubble.png', 'SignalBubble', { signal: { text: 'Why? · Price', tier: 'instant' } }, MEDIUM],
    ['listening-strip.png', 'CallListeningStrip', { systemAudioWarning: 'Guest audio is not reaching Voro.' }, { width: 240, height: 42 }],
    ['dictation-pill.png', 'DictationPill', { target: { appName: 'Slack', appKind: 'slack' }, needsAccessibility: true }, MEDIUM],
    ['dictation-pill-processing.png', 'DictationPill', { target: { appName: 'Gmail', appKind: 'gmail' }, processing: true }, MEDIUM],
    ['precall-card.png', 'PrecallCard', { contactName: 'Dana Reyes', line1: 'Dana Reyes · Acme in 5 min', line2: 'Renewal: pricing still open' }, MEDIUM],
    ['handoff-card.png', 'HandoffCard', { contactName: 'Dana Reyes', companyName: 'Acme', fromName: 'Sam', headline: 'Renewal at risk', nextAction: '  ' }, MEDIUM],
    ['mention-card.png', 'MentionCard', { authorName: 'Sam Ode', subjectLabel: 'Acme renewal', body: '@you can you join Thursday?' }, MEDIUM]
  ];
  for (const [file, piece, pieceProps, viewport] of pieces) {
    test(file, async ({ openHarness }) => {
      const harness = await openHarness('NotchPiece', { piece, pieceProps }, { commands: {} }, { viewport });
      await expect(harness.page.locator('[data-component="NotchPiece"] > *').first()).toBeVisible();
      await harness.page.screenshot({ path: screenshotPath('u2a', file) });
      expect(harness.problems).toEqual([]);
    });
  }

  test('the pre-call reminder cuts a long name, never the time', async ({ openHarness }) => {
    const name = 'Alexandra Konstantinopoulou-Wetherington of Acme Industrial Holdings';
    const harness = await openHarness(
      'NotchPiece',
      { piece: 'PrecallCard', pieceProps: { contactName: name, line1: `${name} in 5 min`, line2: 'asked for the Q3 quote.' } },
      { commands: {} },
      { viewport: { width: 420, height: 120 } }
    );
    const card = harness.page.getByRole('region', { name: `Pre-call reminder for ${name}` });
    await expect(card).toBeVisible();
    // The time is drawn whole inside the card, and the name is what gives way.
    const shown = await card.evaluate((section) => {
      const box = section.getBoundingClientRect();
      const time = [...section.querySelectorAll('span')].find((span) => span.textContent?.trim() === 'in 5 min');
      const who = [...section.querySelectorAll('span')].find((span) => span.textContent === section.getAttribute('aria-label')?.replace('Pre-call reminder for ', ''));
      if (!time || !who) return 'no separate time';
      const at = time.getBoundingClientRect();
      return { timeWhole: time.scrollWidth <= time.clientWidth + 1 && at.right <= box.right + 0.5, nameCut: who.scrollWidth > who.clientWidth };
    });
    expect(shown).toEqual({ timeWhole: true, nameCut: true });
    await harness.page.screenshot({ path: screenshotPath('u2a', 'precall-card-long-name.png') });
  });

  test('what the pieces show and report', async ({ openHarness }) => {
    const bubble = await openHarness('NotchPiece', { piece: 'SignalBubble', pieceProps: { signal: { text: 'Why? · Price', tier: 'instant' } } }, { commands: {} });
    await expect(bubble.page.getByRole('status')).toContainText('Why? · Price');
    await bubble.page.getByRole('button', { name: 'Dismiss Signal' }).click();
    expect(await bubble.reported('onDismiss')).toHaveLength(1);

    const handoff = await openHarness(
      'NotchPiece',
      { piece: 'HandoffCard', pieceProps: { contactName: 'Dana Reyes', fromName: 'Sam', headline: 'Renewal at risk', nextAction: ' ' } },
      { commands: {} }
    );
    const card = handoff.page.getByRole('region', { name: 'Hand-off from Sam for Dana Reyes' });
    await expect(card).toContainText('Renewal at risk');
    await expect(card.locator('.first')).toHaveText('Dana Reyes');

    const pill = await openHarness(
      'NotchPiece',
      { piece: 'DictationPill', pieceProps: { target: { appName: 'Gmail', appKind: 'gmail', appIconDataUrl: 'data:image/gif;base64,R0lGODlhAQABAAAAACw=' } } },
      { commands: {} }
    );
    await expect(pill.page.getByRole('img', { name: 'Dictating into Gmail' }).locator('img')).toHaveAttribute('src', /^data:image\/gif/);
    await expect(pill.page.getByRole('img', { name: 'Listening' })).toBeVisible();
  });

  test('compact-frame.png: the compact frame reports its size while fitting, not while collapsing', async ({ openHarness }) => {
    const props = { title: 'Start transcribing', dotColor: 'amber', body: 'Voro will transcribe this call for you.', actionLabel: 'Start', cancelLabel: 'Skip' };
    const fitting = await openHarness('NotchPiece', { piece: 'Panel', pieceProps: props, fitContent: true }, { commands: { notch_resize: quiet } }, { viewport: MEDIUM });
    await expect.poll(() => fitting.calls('notch_resize')).toHaveLength(1);
    const [report] = await fitting.calls('notch_resize');
    expect(report.args).toMatchObject({ tier: 2, width: null });
    expect(report.args.height).toBeGreaterThan(40);
    await fitting.page.screenshot({ path: screenshotPath('u2a', 'compact-frame.png') });

    const collapsing = await openHarness(
      'NotchPiece',
      { piece: 'Panel', pieceProps: props, fitContent: true, collapsing: true },
      { commands: { notch_resize: quiet } },
      { clockAt: new Date('2026-03-02T09:00:00Z') }
    );
    await expect(collapsing.page.getByRole('button', { name: 'Start' })).toBeVisible();
    await collapsing.page.clock.runFor(1_000);
    expect(await collapsing.calls('notch_resize')).toEqual([]);
  });
});
