/**
 * A stand-in for the desktop shell's native side, injected where the shell would put its IPC channel.
 *
 * `installFakeNative` must stay self-contained (no imports, no outside names): the end-to-end tests hand its source
 * to the browser as an init script, and the unit tests call it on the test window.
 */

/** One scripted answer: a value, or a failure carrying the error as the native side would serialize it. */
export type FakeAnswer = { result: unknown } | { error: unknown };

export interface FakeScenario {
  /** Command name to its answer; a list is answered in order and its last entry repeats. */
  commands: Record<string, FakeAnswer | FakeAnswer[]>;
  /** What `plugin:app|version` answers. */
  appVersion?: string;
}

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeNative {
  calls: FakeCall[];
  listening: () => string[];
  /** Delivers an event as if the native side had sent it; answers whether this page was listening. */
  push: (event: string, payload?: unknown) => boolean;
  /** Replaces or adds scripted answers while the page runs. */
  script: (commands: FakeScenario['commands']) => void;
  callsOf: (command: string) => Record<string, unknown>[];
}

/** The Playwright side installs this binding to carry emitted events to the other pages. */
export type FakeRelay = (event: string, payload: unknown) => void;

export function installFakeNative(scenario: FakeScenario): FakeNative {
  const scope = globalThis as unknown as {
    __VORO_IPC__?: unknown;
    __voroFake?: FakeNative;
    __voroFakeRelay?: FakeRelay;
  };
  const commands: FakeScenario['commands'] = { ...scenario.commands };
  const served = new Map<string, number>();
  const listened = new Set<string>();
  const calls: FakeCall[] = [];
  let sink: ((event: string, payload: unknown) => void) | null = null;

  const deliver = (event: string, payload: unknown): boolean => {
    if (!listened.has(event) || !sink) return false;
    const target = sink;
    // Native events arrive on a later turn of the page's event loop, never inside the call that caused them.
    setTimeout(() => target(event, payload), 0);
    return true;
  };

  const scripted = (command: string): FakeAnswer | undefined => {
    const entry = commands[command];
    if (!Array.isArray(entry)) return entry;
    const index = served.get(command) ?? 0;
    served.set(command, index + 1);
    return entry[Math.min(index, entry.length - 1)];
  };

  const answer = (command: string, args: Record<string, unknown>): unknown => {
    if (command === 'plugin:event|listen') {
      listened.add(String(args.event));
      return null;
    }
    if (command === 'plugin:event|unlisten') {
      listened.delete(String(args.event));
      return null;
    }
    if (command === 'plugin:event|emit') {
      const event = String(args.event);
      deliver(event, args.payload);
      scope.__voroFakeRelay?.(event, args.payload);
      return null;
    }
    const reply = scripted(command);
    if (reply === undefined) {
      if (command === 'plugin:app|version') return scenario.appVersion ?? '0.1.59';
      if (command.startsWith('plugin:window|')) return null;
      throw `Command ${command} not found`;
    }
    if ('error' in reply) throw reply.error;
    return structuredClone(reply.result);
  };

  const fake: FakeNative = {
    calls,
    listening: () => [...listened],
    push: deliver,
    script: (more) => {
      for (const [name, reply] of Object.entries(more)) {
        commands[name] = reply;
        served.delete(name);
      }
    },
    callsOf: (command) => calls.filter((call) => call.command === command).map((call) => call.args)
  };

  scope.__VORO_IPC__ = {
    invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
      calls.push({ command, args: structuredClone(args ?? {}) });
      return new Promise((resolve, reject) => {
        setTimeout(() => {
          try {
            resolve(answer(command, args ?? {}));
          } catch (error) {
            reject(error);
          }
        }, 0);
      });
    },
    setEventSink(next: (event: string, payload: unknown) => void) {
      sink = next;
    }
  };
  scope.__voroFake = fake;
  return fake;
}

declare global {
  interface Window {
    __voroFake?: FakeNative;
  }
}
