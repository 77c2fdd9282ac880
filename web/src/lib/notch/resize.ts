/**
 * Resizing the detached notch window from one of its eight edges and corners. Everything is in physical pixels:
 * the pointer's screen movement is scaled by the monitor's scale factor, and the minimum size is given in logical
 * points and scaled the same way, so the window never shrinks below what the workspace can lay out.
 */

export const RESIZE_DIRECTIONS = ['North', 'NorthEast', 'East', 'SouthEast', 'South', 'SouthWest', 'West', 'NorthWest'] as const;
export type ResizeDirection = (typeof RESIZE_DIRECTIONS)[number];

export const MIN_WIDTH_POINTS = 520;
export const MIN_HEIGHT_POINTS = 420;

export interface Bounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The window's bounds after the pointer moved (screenDx, screenDy) logical pixels since the press. */
export function resizedBounds(start: Bounds, direction: ResizeDirection, screenDx: number, screenDy: number, scale: number): Bounds {
  const dx = Math.round(screenDx * scale);
  const dy = Math.round(screenDy * scale);
  const minWidth = Math.round(MIN_WIDTH_POINTS * scale);
  const minHeight = Math.round(MIN_HEIGHT_POINTS * scale);
  const next = { ...start };
  if (direction.includes('West')) {
    next.width = Math.max(minWidth, start.width - dx);
    next.x = start.x + start.width - next.width;
  } else if (direction.includes('East')) {
    next.width = Math.max(minWidth, start.width + dx);
  }
  if (direction.startsWith('North')) {
    next.height = Math.max(minHeight, start.height - dy);
    next.y = start.y + start.height - next.height;
  } else if (direction.startsWith('South')) {
    next.height = Math.max(minHeight, start.height + dy);
  }
  return next;
}

/** A scale factor to trust: a positive finite number, else none. */
export function usableScale(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;
}
