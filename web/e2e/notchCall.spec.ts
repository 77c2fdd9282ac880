import { expectFocusVisibleAll, expectKeyboardStaysIn } from './focusRing';
import { test, expect, screenshotPath, type AppPage } from './fixtures';
import { contractAnswer, eventPayload, speakingMicrophone } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';
import { MEDIUM, notchScenario, quiet } from './notchScenario';

// Chromium's own fake microphone stands in for a real one, without a permission prompt.
test.use({
  launchOptions: {
    executablePath: process.env.VORO_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required']
  }
});

const CALL = '6f1c2b9e-4d1a-4c53-9a8e-1f2b3c4d5e6f';
const answer = (reference: string) => contractAnswer(reference).answer;

// A summary that fills the close-the-loop card: long texts in every section it shows.
const finding = (text: string) => ({ value: `${text} ${'Dana walked through how her team works today and what it costs them. '.repeat(3)}`, source_segment_ids: [] });
const FULL_SUMMARY = {
  call_summary: `Dana agreed to a pilot. ${'She wants her AE team on it before the quarter closes and asked for pricing ahead of her budget review. '.repeat(6)}`,
  objectives: [finding('Roll Voro out to the AE team'), finding('Cut the time spent on call notes')],
  objections: [finding('Budget review first')],
  pain_points: [finding('Notes lost between calls'), finding('No shared view of the pipeline')]
};
const LARGE = { width: 720, height: 580 };

function callScenario(nativeMicrophone: 'active' | 'inactive'): FakeScenario {
  const base = notchScenario();
  return {
    commands: {
      ...base.commands,
      get_app_preferences: { result: { signals_enabled: true, microphone_device_id: null, speaker_device_id: null } },
      list_audio_input_devices: { result: [] },
      get_detected_call_snapshot: answer('get_detected_call_snapshot#none'),
      live_call_stream_status: answer('live_call_stream_status#idle'),
      notch_call_mode: quiet,
      notch_open_live_call_workspace: quiet,
      live_call_start: answer('live_call_start#registered'),
      live_call_confirm_consent: quiet,
      live_call_stream_start: answer('live_call_stream_start#started'),
      live_call_stream_set_processing_enabled: quiet,
      live_call_stream_wait_transcription_ready: quiet,
      live_call_stream_set_rep_sample_rate: quiet,
      live_call_stream_send_audio: quiet,
      live_call_stream_signal_feedback: quiet,
      start_native_microphone_capture: answer(`start_native_microphone_capture#${nativeMicrophone}`),
      stop_native_microphone_capture: quiet,
      start_page_microphone: speakingMicrophone(),
      stop_page_microphone: quiet,
      start_system_audio_capture: answer('start_system_audio_capture#capturing'),
      stop_system_audio_capture: quiet,
      meeting_prepare: quiet,
      meeting_close: quiet,
      live_call_stream_stop: quiet,
      live_call_finalize: answer('live_call_finalize#finalized'),
      notch_expand_call_log: quiet,
      product_event: quiet,
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: `/v1/calls/${CALL}` }, answer: { result: { call: { id: CALL, state: 'ready', duration_seconds: 600 }, summary: { payload: FULL_SUMMARY } } } },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      }
    }
  };
}

const push = (app: AppPage, reference: string) => {
  const { event, payload } = eventPayload(reference);
  return app.push(event, payload);
};

async function openNotch(openApp: (path: string, scenario: FakeScenario, options?: object) => Promise<AppPage>, nativeMicrophone: 'active' | 'inactive') {
  const app = await openApp('/notch', callScenario(nativeMicrophone), { viewport: MEDIUM, clockAt: new Date('2026-03-02T09:15:00Z') });
  await expect
    .poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event), { timeout: 60_000 })
    .toContain('voro://meeting-customer-capture-settings-requested');
  return app;
}

const userMediaCalls = (app: AppPage) => app.page.evaluate(() => (window as { __userMedia?: number }).__userMedia ?? 0);

test('a detected call asks for consent, starts both lanes on the compatibility microphone and ends in the close-the-loop card', async ({ openApp }) => {
  const app = await openNotch(openApp, 'inactive');
  const page = app.page;
  await push(app, 'call-started#zoom_untitled');
  await expect(page.getByRole('heading', { name: 'Start transcribing' })).toBeVisible();
  // A card that asks for a decision takes the keyboard, on its first and harmless choice.
  await expect(page.getByRole('button', { name: 'Skip' })).toBeFocused();
  await expectKeyboardStaysIn(page, '.frame[data-state="call_consent"]');
  await expectFocusVisibleAll(page, 'the consent card');
  await page.screenshot({ path: screenshotPath('u2b', 'consent.png') });

  await page.getByRole('button', { name: 'Start' }).click();
  await expect.poll(async () => (await app.calls('meeting_prepare')).length, { timeout: 60_000 }).toBe(1);
  const calls = await app.calls();
  const order = calls
    .slice(calls.findIndex((call) => call.command === 'live_call_confirm_consent'))
    .filter((call) => call.args.source !== 'rep')
    .map((call) => call.command)
    .filter((command) =>
      [
        'live_call_confirm_consent',
        'live_call_stream_status',
        'live_call_stream_start',
        'live_call_stream_set_processing_enabled',
        'live_call_stream_wait_transcription_ready',
        'start_system_audio_capture',
        'meeting_prepare'
      ].includes(command)
    );
  expect(order).toEqual([
    'live_call_confirm_consent',
    'live_call_stream_status',
    'live_call_stream_start',
    'live_call_stream_set_processing_enabled',
    'live_call_stream_wait_transcription_ready',
    'start_system_audio_capture',
    'meeting_prepare'
  ]);

  // The native rep capture is not offered: the page's microphone is recorded natively and its 100 ms chunks go on.
  await expect.poll(async () => (await app.calls('live_call_stream_send_audio')).length, { timeout: 60_000 }).toBeGreaterThan(0);
  expect((await app.calls('start_page_microphone')).map((call) => call.args)).toEqual([{ use: 'call', microphoneDeviceId: null }]);
  expect((await app.calls('live_call_stream_set_rep_sample_rate')).at(-1)?.args.sampleRate).toBe(16_000);
  const chunk = (await app.calls('live_call_stream_send_audio'))[0].args.audioBase64 as string;
  expect(Buffer.from(chunk, 'base64').length).toBe(1_600 * 2);
  await expect(page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming');
  await page.screenshot({ path: screenshotPath('u2b', 'listening-strip.png') });

  await push(app, 'signal#price_instant');
  await expect(page.getByRole('status').filter({ hasText: 'Why? · Price' })).toBeVisible();
  await page.screenshot({ path: screenshotPath('u2b', 'signal-bubble.png') });
  await page.clock.runFor(4_100);
  await expect.poll(async () => (await app.calls('live_call_stream_signal_feedback')).map((call) => call.args.outcome)).toEqual(['shown', 'expired']);

  await push(app, 'call-ended#detector');
  await expect(page.getByText("Close the loop while it's fresh.")).toBeVisible({ timeout: 60_000 });
  await expect(page.getByText(/^Dana agreed to a pilot\./)).toBeVisible();
  await expect.poll(() => page.evaluate(() => document.activeElement?.closest('.frame[data-state="call_log"]') != null)).toBe(true);
  // The card takes the large tier's window; however much the summary holds, its body scrolls and its actions stay
  // in the window.
  await page.setViewportSize(LARGE);
  for (const name of ['Dismiss', 'Done']) await expect(page.getByRole('button', { name })).toBeInViewport({ ratio: 1 });
  await expectKeyboardStaysIn(page, '.frame[data-state="call_log"]');
  await expectFocusVisibleAll(page, 'the close-the-loop card');
  await page.screenshot({ path: screenshotPath('u2b', 'close-the-loop.png') });
  await page.getByRole('button', { name: 'Done' }).click();
  await expect(page.locator('main.notch')).toHaveAttribute('data-state', 'idle');
  const dismissed = await page.evaluate(() => Object.entries(localStorage).find(([key]) => key.startsWith('voro-post-call-dismissed'))?.[1]);
  expect(JSON.parse(dismissed ?? '[]')).toContain(CALL);
  expect(app.problems).toEqual([]);
});

test('a signal taking the live card\'s place for a while leaves the tab the user chose', async ({ openApp }) => {
  const app = await openNotch(openApp, 'inactive');
  const page = app.page;
  await push(app, 'call-started#zoom_untitled');
  await page.getByRole('button', { name: 'Start' }).click();
  await expect(page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming');
  await push(app, 'notch-hover#entered');
  await page.getByRole('tab', { name: 'Voro notes' }).click();
  await expect(page.getByRole('tab', { name: 'Voro notes' })).toHaveAttribute('aria-selected', 'true');

  await push(app, 'signal#price_instant');
  const bubble = page.getByRole('status').filter({ hasText: 'Why? · Price' });
  await expect(bubble).toBeVisible();
  await expect(page.getByRole('tablist', { name: 'Live call workspace' })).toHaveCount(0);
  await page.clock.runFor(4_100);
  await expect(bubble).toHaveCount(0);
  await expect(page.getByRole('tab', { name: 'Voro notes' })).toHaveAttribute('aria-selected', 'true');
  expect(app.problems).toEqual([]);
});

test('with the native microphone the page never opens its own', async ({ openApp, context }) => {
  await context.addInitScript(() => {
    const original = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = (constraints) => {
      const scope = window as { __userMedia?: number };
      scope.__userMedia = (scope.__userMedia ?? 0) + 1;
      return original(constraints);
    };
  });
  const app = await openNotch(openApp, 'active');
  await push(app, 'call-started#zoom_untitled');
  await app.page.getByRole('button', { name: 'Start' }).click();
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming', { timeout: 60_000 });
  await expect.poll(async () => (await app.calls('start_native_microphone_capture')).length).toBe(1);
  expect(await userMediaCalls(app)).toBe(0);
  expect(app.problems).toEqual([]);
});

test('the call cards and the ambient panel', async ({ openApp, openHarness }) => {
  const app = await openNotch(openApp, 'active');
  await push(app, 'call-started#zoom_untitled');
  await app.page.getByRole('button', { name: 'Start' }).click();
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming', { timeout: 60_000 });
  await app.page.keyboard.down('Alt');
  // No contact was chosen or matched for this call, so the panel names it by its platform.
  await expect(app.page.getByRole('region', { name: 'Signals' })).toContainText('Zoom');
  await app.page.screenshot({ path: screenshotPath('u2b', 'ambient-panel.png') });
  await app.page.keyboard.up('Alt');
  expect(app.problems).toEqual([]);

  const cards: [string, string, Record<string, unknown>][] = [
    ['call-failed.png', 'CallFailedCard', { message: 'Microphone access denied. Allow Voro to use the microphone in the desktop’s settings.', showSettings: true }],
    ['call-paused.png', 'PausedCard', { title: 'Acme renewal', durationSeconds: 754 }],
    ['call-saving.png', 'SavingCard', {}]
  ];
  for (const [file, piece, pieceProps] of cards) {
    const harness = await openHarness('NotchPiece', { piece, pieceProps, fitContent: true }, { commands: { notch_resize: quiet } }, { viewport: MEDIUM });
    await expect(harness.page.locator('[data-state]').first()).toBeVisible();
    await harness.page.screenshot({ path: screenshotPath('u2b', file) });
    expect(harness.problems).toEqual([]);
  }
});

test('a page reloaded during a call takes the running stream back', async ({ openApp }) => {
  const base = callScenario('active');
  const detected = notchScenario('demo').commands;
  const scenario: FakeScenario = {
    commands: {
      ...base.commands,
      get_call_state: detected.get_call_state,
      live_call_stream_status: answer('live_call_stream_status#active'),
      live_call_detail: answer('live_call_detail#streaming'),
      meeting_get_context: answer('meeting_get_context#empty'),
      system_audio_capture_status: answer('system_audio_capture_status#active')
    }
  };
  const app = await openApp('/notch', scenario, { viewport: MEDIUM });
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming', { timeout: 60_000 });
  await expect.poll(async () => (await app.calls('start_native_microphone_capture')).map((call) => call.args.callId), { timeout: 60_000 }).toEqual([CALL]);
  expect(await app.calls('live_call_start')).toEqual([]);
  expect(await app.calls('live_call_stream_stop')).toEqual([]);
  expect(app.problems).toEqual([]);
});
