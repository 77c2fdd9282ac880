import { listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents } from '$lib/bridge/events';

/**
 * Counts account changes in this page so that an answer to a request started under another account is dropped:
 * take `current()` before the request and check `isCurrent(taken)` when it answers.
 */
export interface AccountGeneration {
  current(): number;
  isCurrent(generation: number): boolean;
  stop: UnlistenFn;
}

export async function trackAccountGeneration(onChange: (generation: number) => void = () => {}): Promise<AccountGeneration> {
  let generation = 0;
  const bump = () => {
    generation += 1;
    onChange(generation);
  };
  const stop = await listenAll([
    [AuthEvents.signedIn, bump],
    [AuthEvents.signedOut, bump],
    [AuthEvents.accountBoundary, bump]
  ]);
  return { current: () => generation, isCurrent: (taken) => taken === generation, stop };
}
