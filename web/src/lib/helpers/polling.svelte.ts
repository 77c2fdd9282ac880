import { untrack } from 'svelte';

/**
 * Calls `tick` every `everyMs` while `active()` holds, for as long as the component (or effect root) that calls this
 * lives. While it does not hold no timer runs at all: a workspace the user closed stays mounted, and a timer of its
 * would wake the page for nothing it shows. Coming back, a tick that fell due meanwhile runs at once.
 */
export function pollWhileActive(active: () => boolean, everyMs: number, tick: () => void): void {
  let last = Date.now();
  const run = () => {
    last = Date.now();
    tick();
  };
  $effect(() => {
    if (!active()) return;
    if (Date.now() - last >= everyMs) untrack(run);
    const timer = setInterval(run, everyMs);
    return () => clearInterval(timer);
  });
}
