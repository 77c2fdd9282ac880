import { describe, expect, it } from 'vitest';
import { popoverPlacement } from './popoverPlacement';

const WINDOW = { width: 720, height: 580 };
const POPOVER = { width: 300, height: 200 };

describe('help popover placement', () => {
  it.each([
    ['opens below an anchor with room under it', { left: 20, top: 40 }, { top: 26, left: 0, maxHeight: null }],
    ['opens above an anchor in the footer', { left: 20, top: 550 }, { top: -206, left: 0, maxHeight: null }],
    ['moves left of an anchor at the right edge', { left: 690, top: 550 }, { top: -206, left: -278, maxHeight: null }],
    ['keeps off the left edge', { left: 2, top: 40 }, { top: 26, left: 6, maxHeight: null }]
  ])('%s', (_case, at, placement) => {
    expect(popoverPlacement({ ...at, width: 20, height: 20 }, POPOVER, WINDOW)).toEqual(placement);
  });

  it('scrolls within the roomier side when neither side holds it', () => {
    const placement = popoverPlacement({ left: 20, top: 100, width: 20, height: 20 }, { width: 300, height: 700 }, WINDOW);
    expect(placement).toEqual({ top: 26, left: 0, maxHeight: 580 - 8 - 126 });
  });
});
