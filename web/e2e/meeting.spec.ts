import { test, expect, screenshotPath, type AppPage } from './fixtures';
import { contractAnswer, eventPayload, scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

const CALL_NOTES = '/v1/calls/c%2F1/notes';
/** A live note of a batch sent before the window listened, which only the call's detail still holds. */
const EARLIER_NOTE = { id: 'n-early', category: 'need', text: 'Wants a rollout plan for the whole team.', batch_sequence: 0, status: 'active' };
const detail = (contractAnswer('live_call_detail#with_participants').answer as { result: Record<string, unknown> }).result;

/** The window as it is built: `context` is what the native side holds for it when its page first loads. */
function meetingScenario(context = 'meeting_get_context#empty', heard = 'meeting_get_call_status#nothing_heard'): FakeScenario {
  return scenarioFromContracts(
    [
      heard,
      'get_enabled_features#with_drive',
      'get_auth_status#team_a',
      'get_update_status#never_checked',
      'team_pending_invites#none',
      'team_pending_invite#none',
      context,
      'meeting_crm_fetch_contacts#two',
      'crm_fetch_contacts#two',
      'crm_fetch_companies#acme',
      'meeting_request_end#ended',
      'meeting_open#opened'
    ],
    {
      live_call_detail: { result: { ...detail, insights: [EARLIER_NOTE] } },
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: CALL_NOTES }, answer: { result: { markdown: '', updated_at: null } } },
          { args: { method: 'PUT', path: CALL_NOTES }, answer: { result: { updated_at: '2026-03-02T09:21:00Z' } } },
          { args: { method: 'GET', path: '/v1/calls/c%2F1/insights' }, answer: { result: [] } },
          { args: { method: 'GET', path: '/v1/crm/deals' }, answer: { result: [{ id: 'd1', name: 'Acme expansion', company_id: 'co-acme' }] } }
        ]
      }
    }
  );
}

const push = (app: AppPage, reference: string) => {
  const { event, payload } = eventPayload(reference);
  return app.push(event, payload);
};

const emitted = async (app: AppPage, event: string) =>
  (await app.calls('plugin:event|emit')).filter((call) => call.args.event === event).map((call) => call.args.payload as Record<string, unknown>);

test('the meeting window follows a live call: transcript, Voro notes, synced notes, guest audio and End call', async ({ openApp }) => {
  const app = await openApp('/meeting', meetingScenario(), {
    viewport: { width: 440, height: 760 },
    clockAt: new Date('2026-03-02T09:20:00Z')
  });
  const page = app.page;
  await expect.poll(async () => (await app.calls('meeting_get_context')).length).toBe(1);
  await expect.poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event)).toContain('voro://transcript-segment');

  await push(app, 'meeting-context#live');
  await expect(page.getByLabel('Call title')).toHaveValue('Acme renewal');
  await expect.poll(async () => (await app.calls('live_call_detail')).length).toBe(1);

  await push(app, 'transcript-segment#two_speakers');
  // What the call detail holds from before the window listened comes first.
  const rows = page.locator('.transcript .line');
  await expect(rows).toHaveCount(3);
  await expect(rows.nth(0)).toContainText('Thanks for joining.');
  await expect(rows.nth(1)).toContainText('Hi there.');
  await expect(rows.nth(1)).toContainText('Dana Reyes');
  await expect(rows.nth(2)).toContainText('Yes.');
  await expect(rows.nth(2)).toContainText('Guest B');
  await page.screenshot({ path: screenshotPath('u1', 'meeting-transcript.png') });

  await page.getByRole('button', { name: 'Guest B' }).click();
  await expect(page.getByText('Who is Guest B?')).toBeVisible();
  await expect(page.getByRole('button', { name: /Sam Ode/ })).toBeVisible();
  await page.screenshot({ path: screenshotPath('u1', 'speaker-picker.png') });
  await page.getByRole('button', { name: 'Close speaker picker' }).click();

  await push(app, 'live-note-batch#one_goal');
  await page.getByRole('tab', { name: /Voro notes/ }).click();
  const objectives = page.locator('.section', { hasText: 'Objectives' });
  await expect(objectives.getByText('Cut onboarding time in half')).toBeVisible();
  // The note from before the window opened stays, though the stored list read at the start came back empty.
  await expect(page.getByText(EARLIER_NOTE.text)).toBeVisible();
  await page.screenshot({ path: screenshotPath('u1', 'meeting-voro-notes.png') });

  // Typing: each change goes to the other view at once, the save 900 ms of page clock after the last one.
  await page.getByRole('tab', { name: 'My notes' }).click();
  const notes = page.getByLabel('My notes');
  await notes.click();
  await page.clock.pauseAt(new Date('2026-03-02T09:25:00Z'));
  await page.keyboard.type('ab');
  const synced = await emitted(app, 'voro://call-notes-draft-sync');
  expect(synced.map((payload) => [payload.source, payload.source_revision, payload.markdown])).toEqual([
    ['meeting-window', 1, 'a'],
    ['meeting-window', 2, 'ab']
  ]);
  await page.clock.runFor(800);
  expect((await app.calls('crm_api')).filter((call) => call.args.method === 'PUT')).toEqual([]);
  await page.clock.runFor(150);
  const puts = (await app.calls('crm_api')).filter((call) => call.args.method === 'PUT');
  expect(puts.map((call) => call.args)).toEqual([{ method: 'PUT', path: CALL_NOTES, body: { markdown: 'ab' } }]);
  await page.clock.resume();

  await page.getByRole('button', { name: /Meeting details/ }).click();
  await expect(page.getByRole('heading', { name: 'Meeting details' })).toBeVisible();
  await expect(page.getByRole('button', { name: '+ Add to CRM' })).toBeVisible();
  await expect(page.getByText('Acme expansion')).toBeVisible();
  await page.screenshot({ path: screenshotPath('u1', 'meeting-details.png') });
  await page.getByRole('button', { name: 'Close meeting details' }).click();

  await push(app, 'call-audio-status#guest_capture_gap');
  const pill = page.getByRole('button', { name: 'Guest audio unavailable' });
  await expect(pill).toBeVisible();
  await pill.click();
  await expect(page.getByRole('dialog', { name: 'Recover guest audio' })).toBeVisible();
  await page.screenshot({ path: screenshotPath('u1', 'meeting-recovery-menu.png') });
  await pill.click();

  await notes.fill('ab and the end');
  await page.getByRole('button', { name: 'End call' }).click();
  await expect(page.getByRole('button', { name: 'Ending call' })).toBeDisabled();
  const order = (await app.calls())
    .map((call) => (call.command === 'crm_api' ? `${call.args.method} ${call.args.path}` : call.command))
    .filter((name) => name === `PUT ${CALL_NOTES}` || name === 'meeting_request_end');
  expect(order).toEqual([`PUT ${CALL_NOTES}`, `PUT ${CALL_NOTES}`, 'meeting_request_end']);
  expect(await app.calls('meeting_request_end')).toEqual([{ command: 'meeting_request_end', args: { callId: 'c/1', streamGeneration: 3 } }]);
  expect(app.problems).toEqual([]);
});

// The window is built on its first open, mid-call: guest audio failed before its page existed, so the page only
// knows it from the context it reads as it loads.
test('a meeting window first opened after guest audio failed shows the failure and holds back Voro notes', async ({ openApp }) => {
  const app = await openApp('/meeting', meetingScenario('meeting_get_context#after_guest_capture_failure'), {
    viewport: { width: 440, height: 760 },
    clockAt: new Date('2026-03-02T09:20:00Z')
  });
  const page = app.page;
  await expect(page.getByLabel('Call title')).toHaveValue('Acme renewal');
  await expect(page.getByRole('button', { name: 'Guest audio unavailable' })).toBeVisible();
  await expect.poll(async () => (await app.calls('live_call_detail')).length).toBe(1);
  const voroNotes = page.getByRole('tab', { name: /Voro notes/ });
  await expect(voroNotes).toHaveText('Voro notes');
  await voroNotes.click();
  await expect(page.getByText('Working notes unavailable for this call')).toBeVisible();
  await expect(page.getByText(EARLIER_NOTE.text)).toHaveCount(0);
  await page.getByRole('button', { name: 'Return to My notes' }).click();
  await expect(page.getByLabel('My notes')).toBeFocused();
  // The notch is asked for the capture state it published before the page listened.
  expect(await emitted(app, 'voro://meeting-capture-state-requested')).toEqual([{ call_id: 'c/1', stream_generation: 3 }]);
});

// The sound server stopped mid-call, before the window was first opened: the context's guest-audio flag is not set
// (the notch page had not reported it yet), but the native side heard the captures and the working notes fail.
test('a meeting window first opened after the captures failed reads what the call went through before it loaded', async ({ openApp }) => {
  const app = await openApp('/meeting', meetingScenario('meeting_get_context#live', 'meeting_get_call_status#after_capture_failure'), {
    viewport: { width: 440, height: 760 },
    clockAt: new Date('2026-03-02T09:20:00Z')
  });
  const page = app.page;
  await expect(page.getByLabel('Call title')).toHaveValue('Acme renewal');
  await expect(page.getByRole('button', { name: 'Guest audio unavailable' })).toBeVisible();
  const voroNotes = page.getByRole('tab', { name: /Voro notes/ });
  await expect(voroNotes).toHaveText('Voro notes');
  await voroNotes.click();
  await expect(page.getByText('Working notes unavailable for this call')).toBeVisible();
  expect(app.problems).toEqual([]);
});
