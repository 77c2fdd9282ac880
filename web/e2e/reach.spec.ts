import { test, expect } from './fixtures';
import { commandContract, contractFiles } from '../tests/contracts';
import { everyContract, windowOf, NOW, REACH_BROWSER } from './reach/kit';
import { CORE_FLOWS } from './reach/coreFlows';
import { SETTINGS_FLOWS } from './reach/settingsFlows';
import { TEAM_FLOWS } from './reach/teamFlows';
import { CALL_FLOWS } from './reach/callFlows';
import { RECORDS_FLOWS } from './reach/recordsFlows';

/**
 * Every command a page invokes is reached from something the user does: each flow of the tables in reach/ starts a
 * route with the fake native side recording invocations and clicks and types through it, in a window of the size
 * the program gives that page (the notch's follows every size its page asks for), each click landing only where the
 * user sees its target. The last test names each contract command no flow reached. A command a page calls by itself
 * on load or on an event counts as reached by that load or event.
 */

const FLOWS = [...CORE_FLOWS, ...SETTINGS_FLOWS, ...TEAM_FLOWS, ...CALL_FLOWS, ...RECORDS_FLOWS];

/** Commands with a contract that no page invokes, each with why. */
const NOT_FROM_A_PAGE: Record<string, string> = {
  // The program answers it, but no page asks: the call's microphone lane learns what the capture does from the
  // start and stop answers and the audio status events; voro-ipc and the native tests ask it.
  native_microphone_capture_status: 'asked by voro-ipc and the native tests, by no page'
};

const commandOf = (file: string) => commandContract(file.replace(/\.json$/, '')).command;
const CONTRACT_COMMANDS = contractFiles('commands').map(commandOf).sort();

test.use(REACH_BROWSER);

const reached = new Set<string>();

test.describe('every page command is reached from a user action', () => {
  test.describe.configure({ mode: 'serial' });

  for (const flow of FLOWS) {
    test(flow.name, async ({ openApp }) => {
      // A flow walks many screens, each waited on until it has asked what it asks.
      test.setTimeout(180_000);
      const app = await openApp(flow.route, everyContract(flow.scenario), { ...windowOf(flow.route), clockAt: NOW });
      try {
        await flow.steps(app);
      } finally {
        for (const call of await app.calls()) reached.add(call.command);
      }
    });
  }

  test('no contract command is left unreached', () => {
    const unreached = CONTRACT_COMMANDS.filter((command) => !reached.has(command) && !Object.hasOwn(NOT_FROM_A_PAGE, command));
    expect(unreached, 'page commands no flow reaches').toEqual([]);
    expect(Object.keys(NOT_FROM_A_PAGE).filter((command) => reached.has(command)), 'reached by a page after all').toEqual([]);
  });
});
