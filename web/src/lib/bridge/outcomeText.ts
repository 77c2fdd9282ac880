/**
 * What the native side's outcome sentences say of a provider's answer. A send or a calendar step the provider took
 * but has not confirmed answers a sentence holding one of these words (the native side writes them, and
 * tests/contracts/outcome_texts.json holds them for both sides); any other answer is done. A page shows a pending
 * outcome as pending, never as done.
 */
export const PENDING_MARKS = ['email queued', 'send status pending', 'finishing send', 'retry send', "hasn't confirmed"];

/** Whether an outcome sentence says the action is not yet confirmed. */
export const isPendingOutcome = (outcome: string) => {
  const lowered = outcome.toLowerCase();
  return PENDING_MARKS.some((mark) => lowered.includes(mark));
};
