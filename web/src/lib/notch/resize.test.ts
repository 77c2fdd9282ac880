import { describe, expect, it } from 'vitest';
import { resizedBounds, type ResizeDirection } from './resize';

const START = { x: 1000, y: 400, width: 1200, height: 900 };

describe('detached window resize', () => {
  // The pointer moves +50/+30 logical pixels; at scale 2 that is +100/+60 physical pixels.
  const cases: [ResizeDirection, number, { x: number; y: number; width: number; height: number }][] = [
    ['North', 1, { x: 1000, y: 430, width: 1200, height: 870 }],
    ['NorthEast', 1, { x: 1000, y: 430, width: 1250, height: 870 }],
    ['East', 1, { x: 1000, y: 400, width: 1250, height: 900 }],
    ['SouthEast', 1, { x: 1000, y: 400, width: 1250, height: 930 }],
    ['South', 1, { x: 1000, y: 400, width: 1200, height: 930 }],
    ['SouthWest', 1, { x: 1050, y: 400, width: 1150, height: 930 }],
    ['West', 1, { x: 1050, y: 400, width: 1150, height: 900 }],
    ['NorthWest', 1, { x: 1050, y: 430, width: 1150, height: 870 }],
    ['North', 2, { x: 1000, y: 460, width: 1200, height: 840 }],
    ['NorthEast', 2, { x: 1000, y: 460, width: 1300, height: 840 }],
    ['East', 2, { x: 1000, y: 400, width: 1300, height: 900 }],
    ['SouthEast', 2, { x: 1000, y: 400, width: 1300, height: 960 }],
    ['South', 2, { x: 1000, y: 400, width: 1200, height: 960 }],
    ['SouthWest', 2, { x: 1100, y: 400, width: 1100, height: 960 }],
    ['West', 2, { x: 1100, y: 400, width: 1100, height: 900 }],
    ['NorthWest', 2, { x: 1100, y: 460, width: 1100, height: 840 }]
  ];
  it.each(cases)('%s at scale %d', (direction, scale, expected) => {
    expect(resizedBounds(START, direction, 50, 30, scale)).toEqual(expected);
  });

  it('never shrinks below 520 × 420 points and keeps the opposite corner where it was', () => {
    for (const scale of [1, 2]) {
      const next = resizedBounds(START, 'NorthWest', 5_000, 5_000, scale);
      expect(next).toEqual({ x: START.x + START.width - 520 * scale, y: START.y + START.height - 420 * scale, width: 520 * scale, height: 420 * scale });
      expect(next.x + next.width).toBe(START.x + START.width);
      expect(next.y + next.height).toBe(START.y + START.height);
    }
    expect(resizedBounds(START, 'SouthEast', -5_000, -5_000, 1.5)).toMatchObject({ width: 780, height: 630 });
  });
});
