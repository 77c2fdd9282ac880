import { test, expect, screenshotPath, type AppPage, type PageOptions } from './fixtures';
import { commandContract, contractAnswer, speakingMicrophone } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';
import { MEDIUM, notchScenario, quiet } from './notchScenario';

// The microphone is the native side's: its chunks come as events, never from the page's own device.

const answer = (reference: string) => contractAnswer(reference).answer;
const contractArgs = (reference: string) => {
  const [file, name] = reference.split('#');
  return commandContract(file).cases[name].args;
};

function dictationScenario(streamStart: 'works' | 'fails', delivery: 'pasted' | 'clipboard'): FakeScenario {
  const base = notchScenario();
  const crm = base.commands.crm_api as { byArgs: { args: Record<string, unknown>; answer: unknown }[] };
  return {
    commands: {
      ...base.commands,
      get_app_preferences: { result: { microphone_device_id: null } },
      get_detected_call_snapshot: quiet,
      start_page_microphone: speakingMicrophone(),
      stop_page_microphone: quiet,
      voro_dictation_begin: answer('voro_dictation_begin#slack'),
      voro_dictation_target: answer('voro_dictation_target#slack'),
      voro_dictation_stream_start: answer(streamStart === 'works' ? 'voro_dictation_stream_start#started' : 'voro_dictation_stream_start#unavailable'),
      voro_dictation_stream_send_audio: quiet,
      voro_dictation_selected_text: quiet,
      voro_dictation_stream_finish: answer('voro_dictation_stream_finish#spoken'),
      voro_dictation_stream_cancel: quiet,
      voro_dictation_cancel: quiet,
      voro_transcribe_dictation: answer('voro_transcribe_dictation#spoken'),
      voro_dictation_deliver: answer(`voro_dictation_deliver#${delivery}`),
      crm_api: {
        byArgs: [{ args: { method: 'POST', path: '/v1/dictation/transform' }, answer: { result: { text: 'Send the deck to Dana.' } } }, ...crm.byArgs] as never
      }
    }
  };
}

async function openNotch(openApp: (path: string, scenario: FakeScenario, options?: PageOptions) => Promise<AppPage>, scenario: FakeScenario) {
  const app = await openApp('/notch', scenario, { viewport: MEDIUM });
  await expect
    .poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event), { timeout: 60_000 })
    .toContain('voro://meeting-customer-capture-settings-requested');
  return app;
}

/**
 * Every status line the page shows from now on. A feedback line stays for a moment only, and on a busy machine a
 * look at the page can come after it went.
 */
async function watchStatuses(app: AppPage): Promise<() => Promise<string[]>> {
  await app.page.evaluate(() => {
    const shown: string[] = [];
    (window as { __statusesShown?: string[] }).__statusesShown = shown;
    new MutationObserver(() => {
      for (const status of document.querySelectorAll('[role="status"]')) {
        const text = status.textContent?.trim() ?? '';
        if (text !== '' && !shown.includes(text)) shown.push(text);
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => app.page.evaluate(() => (window as { __statusesShown?: string[] }).__statusesShown ?? []);
}

test('dictation streams 16 kHz audio and pastes the polished text', async ({ openApp }) => {
  const app = await openNotch(openApp, dictationScenario('works', 'pasted'));
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await expect(app.page.getByRole('img', { name: 'Dictating into Slack' })).toBeVisible();
  // Six chunks of 100 ms hold more than the 500 ms a dictation needs to count.
  await expect.poll(async () => (await app.calls('voro_dictation_stream_send_audio')).length, { timeout: 60_000 }).toBeGreaterThan(5);
  await app.page.screenshot({ path: screenshotPath('u3a', 'dictation-recording.png') });
  expect((await app.calls('voro_dictation_stream_start'))[0].args).toEqual({ sampleRateHz: 16_000 });
  const chunk = (await app.calls('voro_dictation_stream_send_audio'))[0].args;
  expect(chunk.sessionId).toBe('stream-1');
  expect(Buffer.from(chunk.audioBase64 as string, 'base64').length).toBe(1_600 * 2);

  await app.push('voro://dictation-stop');
  await expect.poll(async () => (await app.calls('voro_dictation_deliver')).map((call) => call.args), { timeout: 60_000 }).toEqual([
    { sessionId: 'dict-1', text: 'Send the deck to Dana.' }
  ]);
  const order = (await app.calls()).map((call) => call.command).filter((command) => ['voro_dictation_stream_finish', 'crm_api', 'voro_dictation_deliver'].includes(command));
  expect(order.slice(-3)).toEqual(['voro_dictation_stream_finish', 'crm_api', 'voro_dictation_deliver']);
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'idle');
  expect(app.problems).toEqual([]);
});

test('without a dictation stream the recording is transcribed as a WAV clip and copied', async ({ openApp }) => {
  const app = await openNotch(openApp, dictationScenario('fails', 'clipboard'));
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'recording');
  await expect.poll(async () => (await app.calls('set_mic_owner')).map((call) => call.args.owner), { timeout: 60_000 }).toContain('assistant');
  // Audio comes from the native microphone in real time: a recording needs 500 ms of it to count.
  await app.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 900)));
  const shown = await watchStatuses(app);
  await app.push('voro://dictation-stop');
  await expect.poll(async () => (await app.calls('voro_transcribe_dictation')).length, { timeout: 60_000 }).toBe(1);
  const audio = Buffer.from((await app.calls('voro_transcribe_dictation'))[0].args.audioBase64 as string, 'base64');
  expect(audio.subarray(0, 4).toString('latin1')).toBe('RIFF');
  expect(audio.subarray(8, 12).toString('latin1')).toBe('WAVE');
  // With why it was not pasted: another app was in front at delivery.
  await expect.poll(shown, { timeout: 60_000 }).toContain('Copied · Ctrl+V Another app was in front');
  await app.page.screenshot({ path: screenshotPath('u3a', 'feedback-clipboard.png') });
  expect(app.problems).toEqual([]);
});

/** One 100 ms chunk of the native microphone's capture 1. */
const tenth = { captureId: 1, audioBase64: Buffer.alloc(3_200, 1).toString('base64') };

test('a press shorter than 500 ms is not heard and cancels the session', async ({ openApp, openHarness }) => {
  // A microphone that sends three chunks only: however slowly the page runs, the press records 300 ms.
  const scenario = dictationScenario('works', 'pasted');
  scenario.commands.start_page_microphone = answer('start_page_microphone#started');
  const app = await openNotch(openApp, scenario);
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'recording');
  await expect.poll(async () => (await app.calls('voro_dictation_begin')).length).toBe(1);
  await expect.poll(async () => (await app.calls('start_page_microphone')).length).toBe(1);
  for (let chunk = 0; chunk < 3; chunk += 1) await app.push('voro://microphone-audio', tenth);
  const shown = await watchStatuses(app);
  await app.push('voro://dictation-stop');
  await expect.poll(shown, { timeout: 60_000 }).toContain('Couldn’t hear you');
  await expect.poll(() => app.calls('voro_dictation_cancel')).toContainEqual({ command: 'voro_dictation_cancel', args: { sessionId: 'dict-1' } });
  await app.page.screenshot({ path: screenshotPath('u3a', 'feedback-silent.png') });
  expect(app.problems).toEqual([]);

  const pills: [string, Record<string, unknown>][] = [
    ['dictation-processing.png', { target: { appName: 'Slack', appKind: 'slack' }, processing: true }],
    ['dictation-accessibility.png', { target: { appName: 'Slack', appKind: 'slack' }, needsAccessibility: true }]
  ];
  for (const [file, pieceProps] of pills) {
    const harness = await openHarness('NotchPiece', { piece: 'DictationPill', pieceProps, fitContent: true, fitWidth: true }, { commands: { notch_resize: quiet } }, { viewport: MEDIUM });
    await expect(harness.page.getByRole('img', { name: 'Dictating into Slack' })).toBeVisible();
    await harness.page.screenshot({ path: screenshotPath('u3a', file) });
  }
});

test('a microphone the sound server cannot open shows its line and the page never opens its own', async ({ openApp, context }) => {
  // The page's own microphone as a hung sound server leaves it: asked, it never answers.
  await context.addInitScript(() => {
    navigator.mediaDevices.getUserMedia = () => {
      (window as { __pageMicrophoneAsked?: boolean }).__pageMicrophoneAsked = true;
      return new Promise(() => {});
    };
  });
  const scenario = dictationScenario('works', 'pasted');
  scenario.commands.start_page_microphone = { ...answer('start_page_microphone#sound_server_silent'), afterMs: 4_000 };
  const app = await openNotch(openApp, scenario);
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await expect.poll(async () => (await app.calls('start_page_microphone')).length).toBe(1);
  await expect(app.page.getByText('Microphone unavailable — check the sound settings.')).toBeVisible({ timeout: 60_000 });
  expect(await app.page.evaluate(() => (window as { __pageMicrophoneAsked?: boolean }).__pageMicrophoneAsked ?? false)).toBe(false);
  await expect.poll(() => app.calls('voro_dictation_cancel')).toContainEqual({ command: 'voro_dictation_cancel', args: { sessionId: 'dict-1' } });
  expect(await app.calls('voro_dictation_stream_start')).toEqual([]);
  expect(app.problems).toEqual([]);
});

test('the pill shows the recording at the key while the microphone is still opening', async ({ openApp }) => {
  const scenario = dictationScenario('works', 'pasted');
  // A microphone that does not answer within the test: its start is still under way throughout.
  scenario.commands.start_page_microphone = { ...answer('start_page_microphone#started'), afterMs: 600_000 };
  const app = await openNotch(openApp, scenario);
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await expect(app.page.getByRole('img', { name: 'Dictating into Slack' })).toBeVisible({ timeout: 60_000 });
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'recording');
  expect(await app.calls('start_page_microphone')).toHaveLength(1);
  expect(await app.calls('voro_dictation_stream_start')).toEqual([]);
  expect(app.problems).toEqual([]);
});

test('a microphone that goes away during the hold is said and nothing is pasted', async ({ openApp }) => {
  const scenario = dictationScenario('works', 'pasted');
  scenario.commands.start_page_microphone = answer('start_page_microphone#started');
  const app = await openNotch(openApp, scenario);
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await expect.poll(async () => (await app.calls('voro_dictation_stream_start')).length, { timeout: 60_000 }).toBe(1);
  for (let chunk = 0; chunk < 8; chunk += 1) await app.push('voro://microphone-audio', tenth);
  await expect.poll(async () => (await app.calls('voro_dictation_stream_send_audio')).length, { timeout: 60_000 }).toBe(8);
  await app.push('voro://microphone-ended', { captureId: 1 });
  await expect(app.page.getByText('Microphone was disconnected.')).toBeVisible({ timeout: 60_000 });
  await app.push('voro://dictation-stop');
  await expect.poll(() => app.calls('voro_dictation_cancel')).toContainEqual({ command: 'voro_dictation_cancel', args: { sessionId: 'dict-1' } });
  await expect.poll(() => app.calls('voro_dictation_stream_cancel')).toContainEqual({ command: 'voro_dictation_stream_cancel', args: { sessionId: 'stream-1' } });
  expect(await app.calls('stop_page_microphone')).toEqual([{ command: 'stop_page_microphone', args: { captureId: 1 } }]);
  expect(await app.calls('voro_dictation_stream_finish')).toEqual([]);
  expect(await app.calls('voro_dictation_deliver')).toEqual([]);
  expect(app.problems).toEqual([]);
});

test('a spoken question records without a dictation session and is asked through the chat', async ({ openApp }) => {
  const scenario = dictationScenario('works', 'pasted');
  scenario.commands.voro_ask = { result: { content: 'The deck went to Dana on Monday.' } };
  scenario.commands.notch_expand = quiet;
  const app = await openNotch(openApp, scenario);
  await app.push('voro://dictation-start', { purpose: 'ask' });
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'recording');
  await app.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 900)));
  await app.push('voro://dictation-stop');
  await expect(app.page.getByText('The deck went to Dana on Monday.')).toBeVisible({ timeout: 60_000 });
  expect((await app.calls('voro_ask')).map((call) => call.args)).toEqual([{ question: 'um send the deck to dana', history: [] }]);
  expect(await app.calls('voro_dictation_begin')).toEqual([]);
  expect(await app.calls('voro_dictation_deliver')).toEqual([]);
  expect(app.problems).toEqual([]);
});

/** Three GIF results drawn in place, so the picker shows without reaching the network. */
function gifResult(id: string, colour: string, alt: string) {
  const preview = `data:image/svg+xml,${encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120"><rect width="200" height="120" fill="${colour}"/></svg>`)}`;
  return { id, title: alt, alt_text: alt, preview_url: preview, content_url: `https://media.giphy.com/media/${id}/giphy.gif`, source_url: `https://giphy.com/gifs/${id}`, width: 200, height: 120, kind: 'gif' };
}

function mediaScenario(): FakeScenario {
  const base = dictationScenario('works', 'pasted');
  const crm = base.commands.crm_api as { byArgs: { args: Record<string, unknown>; answer: unknown }[] };
  const unshared = { id: 'drive-7', name: 'Acme pricing deck', kind: 'presentation', folder_path: 'Sales/Decks/Acme', modified_at: '2026-03-01T10:00:00Z', shared: false, web_view_link: 'https://docs.example/d/7' };
  return {
    commands: {
      ...base.commands,
      voro_dictation_deliver_media: answer('voro_dictation_deliver_media#pasted'),
      voro_dictation_deliver_voice_note: answer('voro_dictation_deliver_voice_note#attached'),
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/dictation/media/favorites' }, answer: { result: { favorites: [] } } },
          {
            args: { method: 'POST', path: '/v1/dictation/media/search' },
            answer: { result: { results: [gifResult('g1', '#7c5cff', 'Fireworks at night'), gifResult('g2', '#ff7a45', 'Fireworks over the city'), gifResult('g3', '#2fb380', 'Sparklers')], kind: 'gif', attribution: 'Powered by GIPHY' } }
          },
          { args: { method: 'POST', path: '/v1/drive/search' }, answer: { result: { results: [unshared] } } },
          ...crm.byArgs
        ] as never
      }
    }
  };
}

/** One press of the dictation key during which the service hears `text`. */
async function say(app: AppPage, text: string) {
  await app.page.evaluate((spoken) => window.__voroFake?.script({ voro_dictation_stream_finish: { result: { text: spoken } } }), text);
  const finished = (await app.calls('voro_dictation_stream_finish')).length;
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'recording');
  await app.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 900)));
  await app.push('voro://dictation-stop');
  await expect.poll(async () => (await app.calls('voro_dictation_stream_finish')).length, { timeout: 60_000 }).toBe(finished + 1);
}

test('a spoken GIF request opens the picker and the spoken choice "two" delivers the second result', async ({ openApp }) => {
  const app = await openNotch(openApp, mediaScenario());
  await say(app, 'Deal closed! send a gif of fireworks');
  const picker = app.page.getByRole('region', { name: 'GIF results for fireworks' });
  await expect(picker.getByRole('button', { name: '2. Fireworks over the city' })).toBeVisible({ timeout: 60_000 });
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'media_picker');
  await app.page.screenshot({ path: screenshotPath('u3a', 'gif-picker.png') });

  await say(app, 'Two.');
  await expect.poll(async () => (await app.calls('voro_dictation_deliver_media')).map((call) => call.args), { timeout: 60_000 }).toEqual([
    contractArgs('voro_dictation_deliver_media#pasted')
  ]);
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'idle');
  expect(await app.calls('voro_dictation_cancel')).toEqual([]);
  expect(app.problems).toEqual([]);
});

test('emoji, Drive and voice-note requests open their pickers', async ({ openApp }) => {
  test.slow();
  // The voice note is the recorded WAV clip.
  const app = await openNotch(openApp, mediaScenario());
  await say(app, 'Congrats on the deal! send a party emoji');
  await expect(app.page.getByRole('region', { name: 'Emoji choices for party' }).getByRole('button', { name: '1. Celebrate' })).toBeVisible({ timeout: 60_000 });
  await expect(app.page.getByText('Click one, or hold Super+` and say one, two, or three.')).toBeVisible();
  await app.page.screenshot({ path: screenshotPath('u3a', 'emoji-picker.png') });
  await app.page.keyboard.press('Escape');
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'idle');

  await say(app, 'Hi Dana, attached is the pricing deck.');
  const drive = app.page.getByRole('region', { name: 'Files matching pricing deck' });
  await drive.getByRole('button', { name: /Acme pricing deck/ }).click({ timeout: 60_000 });
  await expect(drive.getByRole('group', { name: 'Confirm sharing' })).toContainText('Only you can open this');
  await app.page.screenshot({ path: screenshotPath('u3a', 'drive-picker-pending-share.png') });
  await drive.getByRole('button', { name: 'Cancel file picker' }).click();

  await say(app, 'Record a voice note.');
  await expect(app.page.getByRole('region', { name: 'Voice note ready' })).toContainText('Hold Super+` and record. Voro will attach the audio with a transcript.', { timeout: 60_000 });
  await app.page.screenshot({ path: screenshotPath('u3a', 'voice-note-prompt.png') });
  const shown = await watchStatuses(app);
  await say(app, 'Quick update on pricing.');
  await expect.poll(shown, { timeout: 60_000 }).toContain('Voice note attached');
  const note = (await app.calls('voro_dictation_deliver_voice_note'))[0].args;
  expect([note.sessionId, note.contentType, note.transcript]).toEqual(['dict-1', 'audio/wav', 'Quick update on pricing.']);
  expect(Buffer.from(note.audioBase64 as string, 'base64').subarray(0, 4).toString('latin1')).toBe('RIFF');
  expect(await app.calls('voro_dictation_deliver_picker_text')).toEqual([]);
  expect(app.problems).toEqual([]);
});
