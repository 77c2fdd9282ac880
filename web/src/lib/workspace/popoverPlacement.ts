/** Where a popover goes beside its anchor so that all of it stays inside the window. */

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Placement {
  /** Offsets from the anchor's top-left corner. */
  top: number;
  left: number;
  /** Set when the popover is taller than either side has room for: it scrolls within this height. */
  maxHeight: number | null;
}

const GAP = 6;
const MARGIN = 8;

/**
 * Below the anchor when it fits there, else above when it fits there, else on the roomier side with a height it
 * can scroll in; moved left or right as far as the window's edges need.
 */
export function popoverPlacement(anchor: Box, popover: Pick<Box, 'width' | 'height'>, view: { width: number; height: number }): Placement {
  const below = view.height - MARGIN - (anchor.top + anchor.height + GAP);
  const above = anchor.top - GAP - MARGIN;
  const downward = popover.height <= below || (popover.height > above && below >= above);
  const room = Math.max(0, downward ? below : above);
  const height = Math.min(popover.height, room);
  const top = downward ? anchor.height + GAP : -(GAP + height);
  const widest = Math.max(MARGIN, view.width - MARGIN - popover.width);
  const left = Math.min(Math.max(anchor.left, MARGIN), widest) - anchor.left;
  return { top, left, maxHeight: popover.height > room ? room : null };
}
