/**
 * A stand-in for the desktop shell's native side, injected where the shell would put its IPC channel.
 *
 * `installFakeNative` must stay self-contained (no imports, no outside names): the end-to-end tests hand its source
 * to the browser as an init script, and the unit tests call it on the test window.
 */

/**
 * Events a native capture sends once it started: `event` with `payload` every `everyMs` from the answer on, until
 * the page invokes `until`.
 */
export interface FakeStream {
  event: string;
  payload: unknown;
  everyMs: number;
  until: string;
}

/**
 * One scripted answer: a value, or a failure carrying the error as the native side would serialize it. With
 * `afterMs` the answer comes that long after the call (on the page's clock, so fake timers move it); with `stream`
 * a value starts the events of a native capture.
 */
export type FakeAnswer = ({ result: unknown } | { error: unknown }) & { afterMs?: number; stream?: FakeStream };

/** Answers in order; the last one repeats. */
export type FakeAnswers = FakeAnswer | FakeAnswer[];

/**
 * Answers chosen by the call's arguments: the first case whose `args` all equal the call's (compared as JSON; keys
 * the case leaves out are not compared) answers, e.g. `crm_api` by `method` and `path`. A call no case matches
 * fails as an unscripted command does, naming its arguments.
 */
export interface FakeByArgs {
  byArgs: { args: Record<string, unknown>; answer: FakeAnswers }[];
}

export type FakeCommand = FakeAnswers | FakeByArgs;

export interface FakeScenario {
  /** Command name to its answer (see FakeAnswers and FakeByArgs). */
  commands: Record<string, FakeCommand>;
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

/** A test that sizes the page as the native side sizes its window installs this binding to hear every command. */
export type FakeWindow = (command: string, args: Record<string, unknown>) => void;

export function installFakeNative(scenario: FakeScenario): FakeNative {
  const scope = globalThis as unknown as {
    __VORO_IPC__?: unknown;
    __voroFake?: FakeNative;
    __voroFakeRelay?: FakeRelay;
    __voroFakeWindow?: FakeWindow;
  };
  const commands: FakeScenario['commands'] = { ...scenario.commands };
  const served = new Map<string, number>();
  const listened = new Set<string>();
  const calls: FakeCall[] = [];
  let sink: ((event: string, payload: unknown) => void) | null = null;
  /** The running captures' timers, by the command that stops them. */
  const streams = new Map<string, ReturnType<typeof setInterval>[]>();

  const deliver = (event: string, payload: unknown): boolean => {
    if (!listened.has(event) || !sink) return false;
    const target = sink;
    // Native events arrive on a later turn of the page's event loop, never inside the call that caused them.
    setTimeout(() => target(event, payload), 0);
    return true;
  };

  const inTurn = (key: string, answers: FakeAnswers): FakeAnswer => {
    if (!Array.isArray(answers)) return answers;
    const index = served.get(key) ?? 0;
    served.set(key, index + 1);
    return answers[Math.min(index, answers.length - 1)];
  };

  const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

  const scripted = (command: string, args: Record<string, unknown>): FakeAnswer | undefined => {
    const entry = commands[command];
    if (entry === undefined) return undefined;
    if (Array.isArray(entry) || !('byArgs' in entry)) return inTurn(command, entry);
    const index = entry.byArgs.findIndex((choice) => Object.entries(choice.args).every(([key, value]) => same(args[key], value)));
    if (index < 0) throw `Command ${command} has no answer for ${JSON.stringify(args)}`;
    return inTurn(`${command}#${index}`, entry.byArgs[index].answer);
  };

  /** The answer to one call, and after how many milliseconds it comes. */
  const answer = (command: string, args: Record<string, unknown>): { reply: FakeAnswer; afterMs: number } => {
    const now = (result: unknown): { reply: FakeAnswer; afterMs: number } => ({ reply: { result }, afterMs: 0 });
    if (command === 'plugin:event|listen') {
      listened.add(String(args.event));
      return now(null);
    }
    if (command === 'plugin:event|unlisten') {
      listened.delete(String(args.event));
      return now(null);
    }
    if (command === 'plugin:event|emit') {
      const event = String(args.event);
      deliver(event, args.payload);
      scope.__voroFakeRelay?.(event, args.payload);
      return now(null);
    }
    for (const timer of streams.get(command) ?? []) clearInterval(timer);
    streams.delete(command);
    const reply = scripted(command, args);
    if (reply === undefined) {
      if (command === 'plugin:app|version') return now(scenario.appVersion ?? '0.1.59');
      if (command.startsWith('plugin:window|')) return now(null);
      throw `Command ${command} not found`;
    }
    return { reply, afterMs: reply.afterMs ?? 0 };
  };

  const fake: FakeNative = {
    calls,
    listening: () => [...listened],
    push: deliver,
    script: (more) => {
      for (const [name, reply] of Object.entries(more)) {
        commands[name] = reply;
        for (const key of [...served.keys()]) if (key === name || key.startsWith(`${name}#`)) served.delete(key);
      }
    },
    callsOf: (command) => calls.filter((call) => call.command === command).map((call) => call.args)
  };

  scope.__VORO_IPC__ = {
    invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
      // The shell's bridge writes the arguments as JSON, which reads a page's reactive proxies as plain values.
      const copy = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      calls.push({ command, args: copy });
      scope.__voroFakeWindow?.(command, copy);
      return new Promise((resolve, reject) => {
        setTimeout(() => {
          let chosen: { reply: FakeAnswer; afterMs: number };
          try {
            chosen = answer(command, args ?? {});
          } catch (error) {
            reject(error);
            return;
          }
          const { reply, afterMs } = chosen;
          const settleReply = () => {
            if ('error' in reply) {
              reject(reply.error);
              return;
            }
            const stream = reply.stream;
            if (stream) {
              const timer = setInterval(() => deliver(stream.event, stream.payload), stream.everyMs);
              streams.set(stream.until, [...(streams.get(stream.until) ?? []), timer]);
            }
            resolve(structuredClone(reply.result));
          };
          if (afterMs > 0) setTimeout(settleReply, afterMs);
          else settleReply();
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
