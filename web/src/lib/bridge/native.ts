import { nativeTransport } from './transport';

/**
 * The only path from the pages to native code: named commands, events in both directions.
 * Event handlers receive the payload as sent; every payload is untrusted and read through the readers of events.ts.
 */

export type Args = Record<string, unknown>;
export type UnlistenFn = () => void;
type Handler = (payload: unknown) => void;

export function invoke<T = unknown>(command: string, args: Args = {}): Promise<T> {
  try {
    return nativeTransport().invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

const handlers = new Map<string, Set<Handler>>();
let sinkInstalled = false;

function deliver(event: string, payload: unknown): void {
  const set = handlers.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (error) {
      // One broken handler must not keep the event from the others.
      console.error(`handler for ${event} failed`, error);
    }
  }
}

/**
 * Subscribes to a named event. The native side is told about the first handler of a name and about the last one
 * going away; the returned function drops this handler and may be called more than once.
 */
export async function listen(event: string, handler: Handler): Promise<UnlistenFn> {
  const transport = nativeTransport();
  if (!sinkInstalled) {
    transport.setEventSink(deliver);
    sinkInstalled = true;
  }
  let set = handlers.get(event);
  const first = !set;
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  const own: Handler = (payload) => handler(payload);
  set.add(own);
  if (first) {
    try {
      await transport.invoke('plugin:event|listen', { event });
    } catch (error) {
      dropHandler(event, own, false);
      throw error;
    }
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    dropHandler(event, own, true);
  };
}

function dropHandler(event: string, handler: Handler, tellNative: boolean): void {
  const set = handlers.get(event);
  if (!set) return;
  set.delete(handler);
  if (set.size > 0) return;
  handlers.delete(event);
  if (tellNative) nativeTransport().invoke('plugin:event|unlisten', { event }).catch(() => {});
}

/** Sends an event to every window that listens to it, this one included. */
export function emit(event: string, payload: unknown = null): Promise<void> {
  return invoke<void>('plugin:event|emit', { event, payload });
}

/** Subscribes to several events at once; the answer drops them all. */
export async function listenAll(subscriptions: [string, (payload: unknown) => void][]): Promise<UnlistenFn> {
  const results = await Promise.allSettled(subscriptions.map(([event, handler]) => listen(event, handler)));
  const unlisteners = results.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []));
  const failure = results.find((result) => result.status === 'rejected');
  if (failure) {
    for (const unlisten of unlisteners) unlisten();
    throw (failure as PromiseRejectedResult).reason;
  }
  return () => {
    for (const unlisten of unlisteners) unlisten();
  };
}

/** Test seam: forgets every handler so each test starts from a fresh page. */
export function resetBridgeForTests(): void {
  handlers.clear();
  sinkInstalled = false;
}
