/**
 * Turns a horizontal two-finger swipe or Escape into one "back" or "forward" step, without fighting a list that
 * scrolls sideways or a field the user types in.
 */

export type GestureDirection = 'back' | 'forward';

export const SWIPE_THRESHOLD_PX = 36;
export const SWIPE_IDLE_RESET_MS = 160;
export const SWIPE_COOLDOWN_MS = 500;

export interface BackGestureState {
  distance: number;
  direction: GestureDirection | null;
  lastWheelMs: number;
  lastTriggerMs: number;
}

export function createBackGestureState(): BackGestureState {
  return { distance: 0, direction: null, lastWheelMs: 0, lastTriggerMs: 0 };
}

export function gestureDirection(dx: number, dy: number): GestureDirection | null {
  if (Math.abs(dx) <= Math.abs(dy)) return null;
  return dx < 0 ? 'back' : dx > 0 ? 'forward' : null;
}

export function isEditableTarget(target: EventTarget | null): boolean {
  let node = target instanceof Element ? target : null;
  while (node) {
    const tag = node.tagName.toLowerCase();
    if (tag === 'input' || tag === 'textarea' || tag === 'select') return true;
    if (node.getAttribute('contenteditable') === 'true' || node.getAttribute('role') === 'textbox') return true;
    node = node.parentElement;
  }
  return false;
}

export function canScrollHorizontally(element: Element, dx: number): boolean {
  if (element.scrollWidth - element.clientWidth <= 1) return false;
  const overflow = getComputedStyle(element).overflowX;
  if (overflow !== 'auto' && overflow !== 'scroll' && overflow !== 'overlay') return false;
  if (dx < 0) return element.scrollLeft > 0;
  return element.scrollLeft + element.clientWidth < element.scrollWidth - 1;
}

export function targetScrolls(target: EventTarget | null, dx: number): boolean {
  let element: Element | null = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  while (element) {
    if (canScrollHorizontally(element, dx)) return true;
    element = element.parentElement;
  }
  return false;
}

/** Feeds one wheel event; answers the direction when the swipe is complete. */
export function handleWheel(
  state: BackGestureState,
  dx: number,
  dy: number,
  target: EventTarget | null,
  now: number
): GestureDirection | null {
  if (now - state.lastWheelMs > SWIPE_IDLE_RESET_MS) {
    state.distance = 0;
    state.direction = null;
  }
  state.lastWheelMs = now;
  const direction = gestureDirection(dx, dy);
  if (!direction || targetScrolls(target, dx) || now - state.lastTriggerMs < SWIPE_COOLDOWN_MS) {
    state.distance = 0;
    state.direction = null;
    return null;
  }
  if (direction !== state.direction) state.distance = 0;
  state.direction = direction;
  state.distance += Math.abs(dx);
  if (state.distance < SWIPE_THRESHOLD_PX) return null;
  state.distance = 0;
  state.direction = null;
  state.lastTriggerMs = now;
  return direction;
}

/** Escape goes back unless the user is typing or a step just happened; answers the new last trigger time. */
export function handleBackKey(key: string, target: EventTarget | null, now: number, lastTriggerMs: number): number {
  if (key !== 'Escape' || isEditableTarget(target) || now - lastTriggerMs < SWIPE_COOLDOWN_MS) return lastTriggerMs;
  return now;
}
