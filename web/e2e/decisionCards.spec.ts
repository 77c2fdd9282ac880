import type { Locator, Page } from '@playwright/test';
import { test, expect, screenshotPath, type AppPage } from './fixtures';
import { commandContract } from '../tests/contracts';
import type { FakeByArgs, FakeScenario } from '../tests/fake-native';
import { FULL_HD, notchEventsAfter, notchTierSize, type Size } from './windowModel';
import {
  CALL_ID, NOW, REACH_BROWSER, click, contractResult, dictation, event, everyContract, inboxCase, notchStarted, openReply, openWorkspaceTab, PRECALL_NUDGE_ROUTE, precallCalendar, settled,
  unreachable, windowOf
} from './reach/kit';

/**
 * Every card of the notch that waits for the user's answer, each met by what can happen while it waits: a dictation
 * held and released, the native side giving the window another tier, and a call starting (and going). The window
 * follows every size the page asks for and hears the tier and panel events the native side sends after each, as the
 * program's does; after each event the card must be back whole at its own size, and the user must be able to leave it.
 */

test.use(REACH_BROWSER);

const LARGE = { width: 720, height: 580 };

interface Card {
  name: string;
  /** The pill state the card shows in (the root's data-state). */
  state: string;
  scenario?: FakeScenario['commands'];
  /** Brings the card up as a user or the native side would. */
  show: (app: AppPage) => Promise<void>;
  /** What must be inside the window for the card to count as whole. */
  parts: (page: Page) => Locator[];
  /** The control that leaves the card. */
  leave: (page: Page) => Locator;
  /** A call answers this card: the card it leaves in its place, to be whole and left instead. */
  afterCall?: Pick<Card, 'state' | 'parts' | 'leave'>;
  /** What the service answers once the user has left the card. */
  onceLeft?: FakeScenario['commands'];
}

/** The service answers these routes as given, every other route as the contracts do. */
function crmWith(...routes: FakeByArgs['byArgs']): FakeScenario['commands'] {
  const crm = everyContract().commands.crm_api as FakeByArgs;
  return { crm_api: { byArgs: [...routes, ...crm.byArgs] } };
}

const liveCall = (finalize: 'finalized' | 'refused'): FakeScenario['commands'] => ({
  ...dictation(),
  get_app_preferences: { result: { signals_enabled: true, microphone_device_id: null, speaker_device_id: null } },
  list_audio_input_devices: { result: [] },
  live_call_start: contractResult('live_call_start#registered'),
  live_call_stream_start: contractResult('live_call_stream_start#started'),
  start_native_microphone_capture: contractResult('start_native_microphone_capture#active'),
  start_system_audio_capture: contractResult('start_system_audio_capture#capturing'),
  live_call_finalize: finalize === 'finalized' ? contractResult('live_call_finalize#finalized') : { error: 'Voro could not save the call.' },
  live_call_detail: { error: 'Voro could not save the call.' },
  ...crmWith({
    args: { method: 'GET', path: `/v1/calls/${CALL_ID}` },
    answer: { result: { call: { id: CALL_ID, state: 'ready', duration_seconds: 600 }, summary: { payload: { call_summary: 'Pilot agreed.', next_steps: ['Send the pilot quote'] } } } }
  })
});

/** A call the detector reports, consented to and streaming, then ended by the detector. */
async function callThatEnds(app: AppPage): Promise<void> {
  await notchStarted(app);
  const started = event('call-started#zoom_untitled');
  await app.push(started.event, started.payload);
  await click(app.page.getByRole('button', { name: 'Start' }));
  await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', 'call_streaming', { timeout: 60_000 });
  await app.push('voro://call-ended', { detector_session_id: (started.payload as { detector_session_id: string }).detector_session_id });
}

const replied = (commandContract('scheduling_list_replied').cases.conflict as { result: Record<string, unknown>[] }).result[0];
const reply = {
  ...dictation(),
  ...inboxCase('answered_proposal'),
  ...openReply({ slot_index: null, selected_start_iso: null, calendar_conflict: false }),
  voro_scheduling_check_replies: { result: null },
  voro_scheduling_select_slot: { result: { ...replied, slot_index: 1, selected_start_iso: '2026-03-11T14:00:00Z', calendar_conflict: false } }
};
const replyCard = (page: Page) => page.getByRole('region', { name: 'Scheduling reply' });

async function openTheReply(app: AppPage): Promise<void> {
  await openWorkspaceTab(app, 'Inbox');
  await click(app.page.getByRole('button', { name: 'Review schedule' }));
  await expect(replyCard(app.page).getByText('They replied')).toBeVisible();
}

async function reviewEvent(app: AppPage): Promise<void> {
  await openWorkspaceTab(app, 'Home');
  await click(app.page.getByRole('button', { name: '+ Add event' }));
  const editor = app.page.getByRole('form', { name: 'New calendar event' });
  await editor.getByLabel('Event title').fill('Pilot review');
  await click(editor.getByRole('button', { name: 'Review event' }));
}

const noOffers = { handoff_list_inbox: contractResult('handoff_list_inbox#empty') };

const CARDS: Card[] = [
  {
    name: 'the pre-call reminder',
    state: 'precall_nudge',
    scenario: {
      ...dictation(),
      ...precallCalendar(),
      ...crmWith(PRECALL_NUDGE_ROUTE)
    },
    show: async (app) => {
      await notchStarted(app);
      await expect(app.page.getByText('Dana Reyes in 5 min')).toBeVisible({ timeout: 60_000 });
    },
    parts: (page) => [page.getByText('Dana Reyes in 5 min'), page.getByRole('button', { name: 'Dossier →' })],
    leave: (page) => page.getByRole('region', { name: 'Pre-call reminder for Dana Reyes' }).getByRole('button', { name: 'Dismiss' }),
    // The call is the meeting it reminded of: the meeting's own card stands once the call is over.
    afterCall: {
      state: 'upcoming',
      parts: (page) => [page.getByRole('button', { name: 'Brief me' })],
      leave: (page) => page.getByRole('region', { name: 'Upcoming meeting Acme pricing' }).getByRole('button', { name: 'Dismiss' })
    }
  },
  {
    name: 'the hand-off',
    state: 'handoff',
    scenario: {
      ...dictation(),
      handoff_list_inbox: contractResult('handoff_list_inbox#with_briefs'),
      get_enabled_features: { result: { features: ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt', 'handoff_workflows'] } }
    },
    show: async (app) => {
      await notchStarted(app);
      await expect(app.page.getByRole('region', { name: /^Hand-off from / })).toBeVisible({ timeout: 60_000 });
    },
    parts: (page) => [page.getByRole('button', { name: 'Brief →' }), page.getByRole('button', { name: 'Accept' })],
    leave: (page) => page.getByRole('region', { name: /^Hand-off from / }).getByRole('button', { name: 'Dismiss' })
  },
  {
    name: 'the mention',
    state: 'mention',
    scenario: {
      ...dictation(),
      ...noOffers,
      ...crmWith({
        args: { method: 'GET', path: '/v1/records/mentions' },
        answer: { result: { mentions: [{ note_id: 'note-1', author: { name: 'Sam Ode' }, subject_label: 'Dana Reyes', subject_type: 'contact', subject_id: 'k-dana', body: 'Dana wants the pilot quote by Friday.' }] } }
      })
    },
    show: async (app) => {
      await notchStarted(app);
      await expect(app.page.getByRole('region', { name: 'Mention from Sam Ode' })).toBeVisible({ timeout: 60_000 });
    },
    parts: (page) => [page.getByText('Dana wants the pilot quote by Friday.'), page.getByRole('button', { name: 'Open →' })],
    leave: (page) => page.getByRole('region', { name: 'Mention from Sam Ode' }).getByRole('button', { name: 'Dismiss' }),
    // Marked seen, the mention is no longer listed.
    onceLeft: crmWith()
  },
  {
    name: 'the close-the-loop card',
    state: 'call_log',
    scenario: { ...noOffers, ...liveCall('finalized') },
    show: async (app) => {
      await callThatEnds(app);
      await expect(app.page.getByText("Close the loop while it's fresh.")).toBeVisible({ timeout: 60_000 });
    },
    parts: (page) => [page.getByText("Close the loop while it's fresh."), page.getByRole('button', { name: 'Dismiss' })],
    leave: (page) => page.getByRole('button', { name: 'Dismiss' })
  },
  {
    name: 'the call that could not be saved',
    state: 'call_saved',
    scenario: { ...noOffers, ...liveCall('refused') },
    show: async (app) => {
      await callThatEnds(app);
      await expect(app.page.getByText("Couldn't save call")).toBeVisible({ timeout: 60_000 });
    },
    parts: (page) => [page.getByRole('button', { name: 'Retry save' }), page.getByRole('button', { name: 'Open call' })],
    leave: (page) => page.getByRole('button', { name: 'Dismiss save issue' })
  },
  {
    name: 'the reply, before a time is picked',
    state: 'confirm',
    scenario: { ...noOffers, ...reply },
    show: openTheReply,
    parts: (page) => [replyCard(page).getByText('They replied'), replyCard(page).getByRole('button', { name: 'Wed, Mar 11, 2:00 PM' })],
    leave: (page) => replyCard(page).getByRole('button', { name: 'Dismiss' })
  },
  {
    name: 'the reply with its time picked',
    state: 'confirm',
    scenario: { ...noOffers, ...reply },
    show: async (app) => {
      await openTheReply(app);
      await click(replyCard(app.page).getByRole('button', { name: 'Wed, Mar 11, 2:00 PM' }));
      await expect(replyCard(app.page).getByText('Wed, Mar 11, 2:00 PM · 30 min')).toBeVisible();
    },
    parts: (page) => [replyCard(page).getByText('Wed, Mar 11, 2:00 PM · 30 min'), replyCard(page).getByRole('button', { name: 'Send invite' })],
    leave: (page) => replyCard(page).getByRole('button', { name: 'Not yet' })
  },
  {
    name: "the reply's edit form",
    state: 'confirm',
    scenario: { ...noOffers, ...reply },
    show: async (app) => {
      await openTheReply(app);
      await click(replyCard(app.page).getByRole('button', { name: 'Wed, Mar 11, 2:00 PM' }));
      await click(replyCard(app.page).getByRole('button', { name: 'Edit' }));
    },
    parts: (page) => [/^Title/, /^When/, /^Length/, /^Video/].map((name) => replyCard(page).getByLabel(name)),
    leave: (page) => replyCard(page).getByRole('button', { name: 'Not yet' })
  },
  {
    name: 'the confirmation of a new event',
    state: 'confirm',
    scenario: { ...noOffers, ...dictation() },
    show: reviewEvent,
    parts: (page) => [page.getByRole('region', { name: 'Calendar call' }).getByRole('textbox', { name: 'Title' }), page.getByRole('button', { name: 'Create meeting' })],
    leave: (page) => page.getByRole('region', { name: 'Calendar call' }).getByRole('button', { name: 'Cancel' }).last()
  }
];

/** What the user sees of the card now: the state shown, the window's size, and what keeps each part from them. */
async function look(app: AppPage, card: Card): Promise<{ state: string | null; size: unknown; hidden: (string | null)[] }> {
  const { page } = app;
  const hidden: (string | null)[] = [];
  for (const part of [...card.parts(page), card.leave(page)]) hidden.push((await part.count()) === 0 ? 'not shown' : await unreachable(part.first()));
  return { state: await page.locator('main.notch').getAttribute('data-state'), size: page.viewportSize(), hidden };
}

/** The card, once the window has settled, with every part in reach, at the size it had when it came up. */
async function expectWhole(app: AppPage, card: Card, size: unknown, after: string): Promise<void> {
  const whole = { state: card.state, size, hidden: [...card.parts(app.page), card.leave(app.page)].map(() => null) };
  await expect.poll(() => look(app, card), { message: `${card.name} after ${after}`, timeout: 30_000 }).toEqual(whole);
}

/**
 * The size a card asked for once the window settled: the same over a second of readings, since on a busy machine
 * the native side's answer to a card's first size may still be on its way when the page has gone quiet.
 */
async function fittedSize(app: AppPage): Promise<unknown> {
  await settled(app);
  const readings: string[] = [];
  for (let round = 0; round < 40 && (readings.length < 4 || new Set(readings.slice(-4)).size > 1); round += 1) {
    readings.push(JSON.stringify(app.page.viewportSize()));
    await app.page.waitForTimeout(300);
  }
  return app.page.viewportSize();
}

/**
 * Watches every frame the browser draws for the card's compact frame showing in a window bigger than the card: a
 * card back from what lay over it, drawn at a bigger size before it fits again, flashes there.
 */
async function watchForFlashes(app: AppPage, card: Card, size: unknown): Promise<void> {
  await app.page.evaluate(
    ({ state, own }) => {
      const seen: string[] = [];
      (window as unknown as { __cardFlashes: string[] }).__cardFlashes = seen;
      const look = () => {
        const frame = document.querySelector(`.frame.compact[data-state="${state}"]`);
        const bigger = innerHeight > own.height + 1 || innerWidth > own.width + 1;
        if (frame && bigger && Number(getComputedStyle(frame).opacity) > 0) seen.push(`${innerWidth}x${innerHeight}`);
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    },
    { state: card.state, own: size as Size }
  );
}

async function expectNoFlash(app: AppPage, card: Card, after: string): Promise<void> {
  const seen = await app.page.evaluate(() => (window as unknown as { __cardFlashes: string[] }).__cardFlashes.splice(0));
  expect([...new Set(seen)], `${card.name} (its own size ${JSON.stringify(app.page.viewportSize())}) drawn in a bigger window after ${after}`).toEqual([]);
}

/** The native side gives the window a tier of its own accord (the tray, a shortcut): its size, then its events. */
async function nativeTier(app: AppPage, tier: 'small' | 'medium' | 'large'): Promise<void> {
  await app.page.setViewportSize(notchTierSize(tier, FULL_HD));
  await app.push('voro://notch-tier', tier);
  await app.push('voro://notch-panel', tier !== 'small');
}

/** The dictation shortcut held into another application's field, as the native side sends it, then released. */
async function holdDictation(app: AppPage): Promise<void> {
  const sent = async () => (await app.calls('voro_dictation_stream_send_audio')).length;
  const delivered = async () => (await app.calls('voro_dictation_deliver')).length;
  const [before, deliveries] = [await sent(), await delivered()];
  await app.push('voro://dictation-start', { purpose: 'paste' });
  await nativeTier(app, 'medium');
  await expect(app.page.getByRole('img', { name: 'Dictating into Slack' })).toBeVisible({ timeout: 30_000 });
  await expect.poll(sent, { timeout: 60_000 }).toBeGreaterThan(before + 8);
  await app.push('voro://dictation-stop');
  await expect.poll(delivered, { timeout: 60_000 }).toBe(deliveries + 1);
}

/** A call the detector reports while the card is up; its consent card skipped, the call ends. */
async function callComesAndGoes(app: AppPage): Promise<void> {
  const started = event('call-started#zoom_untitled');
  const payload = { ...(started.payload as Record<string, unknown>), detector_session_id: 'det-while-card' };
  await app.push(started.event, payload);
  await settled(app);
  const skip = app.page.getByRole('button', { name: 'Skip' });
  if ((await skip.count()) > 0) await click(skip);
  await app.push('voro://call-ended', { detector_session_id: 'det-while-card' });
}

/** The chat's shortcut, as the native side sends it: the event, then the medium panel it opens. */
async function chatKey(app: AppPage): Promise<void> {
  await app.push('voro://open-chat');
  await nativeTier(app, 'medium');
  const input = app.page.getByRole('textbox', { name: 'Ask or tell Voro to do something' });
  await expect(input).toBeFocused({ timeout: 30_000 });
  // Shown, not only focused: the chat lies over the card inside the window.
  await expect.poll(() => unreachable(input), { message: 'the chat over the card', timeout: 30_000 }).toBeNull();
}

/** The chat's shortcut over what is shown, then Escape: the chat shows over it and goes again. */
async function chatKeyThenEscape(app: AppPage): Promise<void> {
  await chatKey(app);
  await app.page.keyboard.press('Escape');
}

const MENTION_ROUTE = {
  args: { method: 'GET', path: '/v1/records/mentions' },
  answer: { result: { mentions: [{ note_id: 'note-2', author: { name: 'Rae Lin' }, subject_label: 'Acme', subject_type: 'account', subject_id: 'a-1', body: 'Acme asked for a security review.' }] } }
};

/** A teammate's mention arrives at the next minute tick, while the service keeps answering the rest as before. */
async function offerArrives(app: AppPage, scenario: FakeScenario['commands'] = {}): Promise<void> {
  const own = (scenario.crm_api as FakeByArgs | undefined)?.byArgs ?? [];
  // A card's own routes come first: a mention card keeps its own list.
  await app.page.evaluate((commands) => window.__voroFake?.script(commands), crmWith(...own, MENTION_ROUTE));
  await app.page.clock.runFor(61_000);
  await settled(app);
}

/** The next call after the card was left: the detector reports it, and its consent card asks, whole. */
async function nextCallOffered(app: AppPage, after: string): Promise<void> {
  // Past the guard that keeps the end of the last call from starting it again.
  await app.page.clock.runFor(13_000);
  const started = event('call-started#zoom_untitled');
  await app.push(started.event, { ...(started.payload as Record<string, unknown>), detector_session_id: 'det-next', meeting_url: 'https://zoom.us/j/next' });
  await expect(app.page.locator('main.notch'), `a call after ${after}`).toHaveAttribute('data-state', 'call_consent', { timeout: 30_000 });
  await expect.poll(() => unreachable(app.page.getByRole('button', { name: 'Start' })), { message: `the consent card after ${after}`, timeout: 30_000 }).toBeNull();
}

test.describe('a card that waits for the user comes back whole, and can be left', () => {
  for (const card of CARDS) {
    test(card.name, async ({ openApp }) => {
      test.setTimeout(240_000);
      const app = await openApp('/notch', everyContract(card.scenario), { ...windowOf('/notch'), eventsAfter: notchEventsAfter, clockAt: NOW });
      await card.show(app);
      await expect(app.page.locator('main.notch')).toHaveAttribute('data-state', card.state, { timeout: 60_000 });
      const size = await fittedSize(app);
      await expectWhole(app, card, size, 'it came up');

      await watchForFlashes(app, card, size);
      await holdDictation(app);
      await expectWhole(app, card, size, 'a dictation');
      await expectNoFlash(app, card, 'a dictation');
      await chatKeyThenEscape(app);
      await expectWhole(app, card, size, "the chat's shortcut and Escape");
      await expectNoFlash(app, card, "the chat's shortcut and Escape");
      await app.page.keyboard.press('Escape');
      await expectWhole(app, card, size, 'Escape');
      await nativeTier(app, card.state === 'confirm' || card.state === 'call_log' ? 'medium' : 'large');
      await expectWhole(app, card, size, 'a tier the native side chose');
      await app.push('voro://notch-hover', true);
      await app.push('voro://notch-hover', false);
      await expectWhole(app, card, size, 'the pointer passing over it');
      await callComesAndGoes(app);
      const standing = { ...card, ...card.afterCall };
      const standingSize = card.afterCall ? await fittedSize(app) : size;
      await expectWhole(app, standing, standingSize, 'a call that came and went');
      await offerArrives(app, card.scenario);
      await expectWhole(app, standing, standingSize, 'an offer arriving');
      await app.page.screenshot({ path: screenshotPath('decision-cards', `${card.name.replace(/\W+/g, '-')}.png`) });

      if (card.onceLeft) await app.page.evaluate((commands) => window.__voroFake?.script(commands), card.onceLeft);
      await click(standing.leave(app.page));
      await expect(app.page.locator('main.notch')).not.toHaveAttribute('data-state', standing.state);
      await nextCallOffered(app, `${card.name} was left`);
    });
  }

  test('the event just created, shown in the workspace', async ({ openApp }) => {
    test.setTimeout(240_000);
    // A day with no meeting close enough for Home to open its prep in place of the event.
    const freeDay = { home_calendar_google: { result: { connected: true, events: [] } } };
    const app = await openApp('/notch', everyContract({ ...noOffers, ...dictation(), ...freeDay }), { ...windowOf('/notch'), eventsAfter: notchEventsAfter, clockAt: NOW });
    await reviewEvent(app);
    await click(app.page.getByRole('button', { name: 'Create meeting' }));
    await expect(app.page.getByText(/^Pilot review · /)).toBeVisible();
    // The workspace goes while the key is held or a call's card is up; the pointer brings it back whole.
    const comesBack = async (after: string) => {
      await app.push('voro://notch-hover', true);
      const reach = (name: string) => unreachable(app.page.getByRole('button', { name, exact: true }));
      await expect
        .poll(async () => ({ size: app.page.viewportSize(), addEvent: await reach('+ Add event'), pin: await reach('Pin workspace open') }), {
          message: `the workspace after ${after}`,
          timeout: 30_000
        })
        .toEqual({ size: LARGE, addEvent: null, pin: null });
    };
    await comesBack('the event was created');
    await holdDictation(app);
    await comesBack('a dictation');
    await nativeTier(app, 'medium');
    await comesBack('a tier the native side chose');
    await callComesAndGoes(app);
    await comesBack('a call that came and went');
    await chatKeyThenEscape(app);
    await comesBack("the chat's shortcut and Escape");
    await app.page.keyboard.press('Escape');
    await comesBack('Escape');
    // An offer waits while the user works in the workspace, then shows whole once the workspace closes.
    await offerArrives(app);
    await comesBack('an offer arriving');
    await app.push('voro://notch-hover', false);
    const mention = app.page.getByRole('region', { name: 'Mention from Rae Lin' });
    await expect.poll(() => unreachable(mention.getByRole('button', { name: 'Dismiss' })), { timeout: 30_000 }).toBeNull();
    await expect.poll(() => (app.page.viewportSize()?.height ?? LARGE.height) < LARGE.height).toBe(true);
    await app.page.evaluate((commands) => window.__voroFake?.script(commands), crmWith());
    await click(mention.getByRole('button', { name: 'Dismiss' }));
    await expect.poll(() => app.page.viewportSize()).toEqual({ width: 200, height: 34 });
    await nextCallOffered(app, 'the workspace');
  });

  test('the reply\'s edit form takes the large window the program gives it', async ({ openApp }) => {
    const app = await openApp('/notch', everyContract({ ...noOffers, ...reply }), { ...windowOf('/notch'), eventsAfter: notchEventsAfter, clockAt: NOW });
    await openTheReply(app);
    await click(replyCard(app.page).getByRole('button', { name: 'Wed, Mar 11, 2:00 PM' }));
    await settled(app);
    const compact = app.page.viewportSize();
    expect(compact?.height).toBeLessThan(LARGE.height);
    await click(replyCard(app.page).getByRole('button', { name: 'Edit' }));
    await expect.poll(() => app.page.viewportSize()).toEqual(LARGE);
    // The form stands whole in the window: nothing in the card needs scrolling to reach a field.
    const scrolled = await replyCard(app.page).evaluate((root) =>
      [root, ...root.querySelectorAll('*')].filter((element) => element.scrollHeight > element.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(element).overflowY)).length
    );
    expect(scrolled).toBe(0);
    for (const name of [/^Title/, /^When/, /^Length/, /^Video/]) expect(await unreachable(replyCard(app.page).getByLabel(name))).toBeNull();
    await app.page.screenshot({ path: screenshotPath('decision-cards', 'reply-edit-form.png') });
  });
});
