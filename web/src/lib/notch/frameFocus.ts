import { keepFocus } from '$lib/display/focus';
import type { PillState } from './pillState';

/** The cards that ask the user to decide: each puts the keyboard on its first control as it opens. */
export const DECISION_STATES: ReadonlySet<string> = new Set<PillState>([
  'call_consent',
  'call_failed',
  'call_paused',
  'call_saved',
  'call_log',
  'confirm',
  'precall_nudge',
  'upcoming',
  'handoff',
  'mention'
]);

/**
 * A notch frame's keyboard: one that shows a decision keeps the focus on its card (`keepFocus`), on every Tab and
 * Shift+Tab too; others leave it.
 */
export function decisionFocus(frame: HTMLElement, stateName: string) {
  return DECISION_STATES.has(stateName) ? keepFocus(frame, { wrap: true }) : undefined;
}
