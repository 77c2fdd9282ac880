import { getContext, setContext } from 'svelte';
import { invoke } from '$lib/bridge/native';

/**
 * Tells the native side how big a notch panel's content is, so the window fits it. Reports wait 60 ms after the
 * last change (a burst of layout changes sends one report) and a pair already reported is not sent again.
 */

export interface ResizeReportOptions {
  /** The native number of the expanded tier: 2 medium, 3 large. */
  tier: number;
  enabled: boolean;
  fitWidth: boolean;
}

export const RESIZE_SETTLE_MS = 60;

export interface ResizeReporter {
  update(options: ResizeReportOptions): void;
  destroy(): void;
}

function measure(element: HTMLElement, fitWidth: boolean): { height: number; width: number | null } {
  const box = element.getBoundingClientRect();
  return {
    height: Math.round(Math.max(box.height, element.scrollHeight, element.offsetHeight)),
    width: fitWidth ? Math.round(box.width) : null
  };
}

/** The reporters of the frames shown now, each able to forget what it last reported. */
const live = new Set<() => void>();

/**
 * The window was given another size than the one reported (the page asked for its tier again): each frame shown
 * reports its size anew, even a size it reported before.
 */
export function reportSizesAgain(): void {
  for (const forget of live) forget();
}

export function reportSize(element: HTMLElement, initial: ResizeReportOptions): ResizeReporter {
  let options = initial;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let last: { height: number; width: number | null } | null = null;

  const schedule = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      if (!options.enabled) return;
      const size = measure(element, options.fitWidth);
      if (last && last.height === size.height && last.width === size.width) return;
      last = size;
      invoke('notch_resize', { tier: options.tier, height: size.height, width: size.width }).catch(() => {});
    }, RESIZE_SETTLE_MS);
  };

  const forget = () => {
    last = null;
    schedule();
  };
  live.add(forget);
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
  observer?.observe(element);
  schedule();

  return {
    update(next) {
      options = next;
      schedule();
    },
    destroy() {
      live.delete(forget);
      observer?.disconnect();
      if (timer !== null) clearTimeout(timer);
      timer = null;
    }
  };
}

/** What a full frame tells the notch page: it is shown, so the window needs the large tier's size for it. */
export interface FullFrameSizing {
  fullFrameShown(): void;
}

const FULL_FRAME_SIZING = Symbol('full frame sizing');

/** Called by the page's component while it is created. */
export function provideFullFrameSizing(sizing: FullFrameSizing): void {
  setContext(FULL_FRAME_SIZING, sizing);
}

/** Called by a full frame while it is created: undefined outside the notch page. */
export function fullFrameSizing(): FullFrameSizing | undefined {
  return getContext<FullFrameSizing | undefined>(FULL_FRAME_SIZING);
}
