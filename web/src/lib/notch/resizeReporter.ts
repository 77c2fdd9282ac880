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
  /** The pill state whose card the frame shows. */
  state?: string;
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

/** What each frame shown now and fitted to its content measured last, with the state it shows, newest frame last. */
const fits = new Map<object, { state: string | undefined; fit: CardFit }>();

export interface CardFit {
  height: number;
  width: number | null;
}

/**
 * The size of the compact card of `state` shown now, as last measured, or null when no shown frame of that state fits
 * its content: a tier asked for while it shows carries it, so the window never takes the tier's whole size first.
 * A frame of another state (the one a new state is about to replace) does not count.
 */
export function shownCardFit(state: string): CardFit | null {
  return [...fits.values()].findLast((shown) => shown.state === state)?.fit ?? null;
}

/**
 * A frame waits this long at most for the window to take its size before it shows anyway (a window the native side
 * does not size to cards, as the detached notch, or content beyond the tier).
 */
export const FIRST_FIT_LIMIT_MS = 400;

/** The window has the card's size, measured in it: drawn now, the card fills it exactly. */
const windowFits = (size: CardFit) => Math.abs(innerHeight - size.height) <= 1 && (size.width === null || Math.abs(innerWidth - size.width) <= 1);

/**
 * The window was given another size than the one reported (the page asked for its tier again): each frame shown
 * reports its size anew, even a size it reported before.
 */
export function reportSizesAgain(): void {
  for (const forget of live) forget();
}

/**
 * Reports the frame's size, and again after each change: `fitted` is called once the window has the frame's size
 * (or FIRST_FIT_LIMIT_MS passed), so the frame can stay unseen until then instead of being drawn at whatever size
 * the window had. A frame gone within the settling delay (a passing state) reports nothing.
 */
export function reportSize(element: HTMLElement, initial: ResizeReportOptions, fitted: () => void = () => {}): ResizeReporter {
  let options = initial;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let last: CardFit | null = null;
  const key = {};

  const report = (): void => {
    if (!options.enabled) {
      fits.delete(key);
      return;
    }
    const size = measure(element, options.fitWidth);
    fits.delete(key);
    fits.set(key, { state: options.state, fit: size });
    if (last && last.height === size.height && last.width === size.width) return;
    last = size;
    invoke('notch_resize', { tier: options.tier, height: size.height, width: size.width }).catch(() => {});
  };

  /** Ends the wait for the window to take the frame's size; the frame shows when `show`. */
  let stopWaiting: ((show: boolean) => void) | null = null;
  const awaitFirstFit = () => {
    schedule();
    if (!options.enabled || windowFits(measure(element, options.fitWidth))) {
      fitted();
      return;
    }
    const limit = setTimeout(() => stopWaiting?.(true), FIRST_FIT_LIMIT_MS);
    // Measured in each size the window takes: a card laid out in a narrower window than its own is taller there, and
    // the window takes that size before the card's own.
    const onResize = () => {
      if (windowFits(measure(element, options.fitWidth))) stopWaiting?.(true);
    };
    stopWaiting = (show) => {
      stopWaiting = null;
      clearTimeout(limit);
      removeEventListener('resize', onResize);
      if (show) fitted();
    };
    addEventListener('resize', onResize);
  };

  const schedule = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      report();
    }, RESIZE_SETTLE_MS);
  };

  const forget = () => {
    last = null;
    schedule();
  };
  live.add(forget);
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
  observer?.observe(element);
  awaitFirstFit();

  return {
    update(next) {
      options = next;
      if (!options.enabled) fits.delete(key);
      schedule();
    },
    destroy() {
      live.delete(forget);
      fits.delete(key);
      stopWaiting?.(false);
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
