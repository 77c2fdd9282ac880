import { test, expect } from './fixtures';
import { everyContract, windowOf, NOW, openWorkspaceTab, unreachable, REACH_BROWSER } from './reach/kit';
import { SMALL_SCREEN } from './windowModel';
import { CORE_FLOWS } from './reach/coreFlows';
import { SETTINGS_FLOWS } from './reach/settingsFlows';
import { CALL_FLOWS } from './reach/callFlows';
import { RECORDS_FLOWS } from './reach/recordsFlows';

/**
 * A 1920x1080 screen at a scale of 2 leaves 960x540 logical pixels, less than some windows and cards ask for: the
 * program fits every window to the screen and the page scrolls inside. The reach flows that show each card and
 * window walk again on that screen, every click held to a target the user can reach inside the window.
 */

const CARDS_AND_WINDOWS = new Set([
  'Home: "+ Add event", then "Review event", shows the confirmation card',
  'Inbox: "Review schedule" opens the reply; a slot is chosen and the invite sent',
  'Inbox: "Review schedule", then "Draft reply", opens the drafted e-mail',
  'Inbox: "Compose" opens the e-mail card, where a file is attached and removed',
  'Chat card: "find time with acme" asks who, then the proposed times are sent',
  'Chat card: "cancel my meeting" shows the events, and one is deleted',
  'Onboarding: e-mail sign-in, a connection, the company and the finish',
  'A detected call: consent, Start, the live card opening the meeting window and ending it, and the follow-up the call offers',
  'The meeting window: a speaker named, Return to notch, End call',
  'The settings sections of the workspace'
]);

const FLOWS = [...CORE_FLOWS, ...SETTINGS_FLOWS, ...CALL_FLOWS, ...RECORDS_FLOWS].filter((flow) => CARDS_AND_WINDOWS.has(flow.name));

test.use(REACH_BROWSER);

test.describe('at 960x540 every card and window keeps what the user presses on screen', () => {
  test('the table names only flows that exist', () => {
    expect(FLOWS.map((flow) => flow.name).sort()).toEqual([...CARDS_AND_WINDOWS].sort());
  });

  test('the workspace keeps its footer on screen', async ({ openApp }) => {
    test.setTimeout(180_000);
    const app = await openApp('/notch', everyContract(), { ...windowOf('/notch', SMALL_SCREEN), clockAt: NOW });
    await openWorkspaceTab(app, 'Home');
    for (const name of ['Add or manage integrations', 'Open dictation dashboard', /^About /]) {
      await expect.poll(() => unreachable(app.page.getByRole('button', { name })), { message: String(name), timeout: 30_000 }).toBeNull();
    }
  });

  for (const flow of FLOWS) {
    test(flow.name, async ({ openApp }) => {
      test.setTimeout(180_000);
      const app = await openApp(flow.route, everyContract(flow.scenario), { ...windowOf(flow.route, SMALL_SCREEN), clockAt: NOW });
      await flow.steps(app);
    });
  }
});
