import { describe, expect, it } from 'vitest';
import { eventPayload } from '../../../tests/contracts';
import { pointerPhaseOf } from './pointerPhase';

describe('pointer phase', () => {
  it('flies on start, lands on arrived, rests on anything else', () => {
    const phases = ['start', 'arrived', 'end'].map((name) => pointerPhaseOf(eventPayload(`guide#${name}`).payload));
    expect(phases).toEqual(['flying', 'arrived', 'idle']);
    expect([pointerPhaseOf({ phase: 'hover' }), pointerPhaseOf(null), pointerPhaseOf({ phase: 3 })]).toEqual(['idle', 'idle', 'idle']);
  });
});
