import { isRecord } from '$lib/bridge/events';

/** The guide tells the pointer page where each flight stands; the page only changes the pointer's look. */
export const GuideEvent = 'voro://guide';

export type PointerPhase = 'idle' | 'flying' | 'arrived';

/** "start" flies, "arrived" lands; anything else (the guide's "end", an unknown or missing phase) rests. */
export function pointerPhaseOf(payload: unknown): PointerPhase {
  const phase = isRecord(payload) ? payload.phase : null;
  if (phase === 'start') return 'flying';
  if (phase === 'arrived') return 'arrived';
  return 'idle';
}
