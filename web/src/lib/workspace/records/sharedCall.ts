import { productEvent } from '$lib/helpers/session';
import type { LatestCallCard } from '$lib/workspace/postCall';

/**
 * The Contacts sub-tab's card for Home's latest call when that one call touched several records: it points the user
 * at the call's review instead of at each contact in turn.
 */

export interface SharedCall {
  callId: string;
  title: string;
  line: string;
  recordsLabel: string;
  /** The retention metric recorded when the user opens the call's review from here. */
  metric: 'retention_follow_up_review_opened' | 'retention_crm_review_opened';
}

export function sharedCall(card: LatestCallCard | null): SharedCall | null {
  if (!card || card.linkedRecordCount <= 1) return null;
  const records = `${card.linkedRecordCount} records`;
  const names = card.participants.filter((participant) => participant.linked).map((participant) => participant.name);
  return {
    callId: card.callId,
    title: card.title,
    line: `One call · linked to ${names.length > 0 ? names.join(', ') : records}`,
    recordsLabel: `${records} ›`,
    metric: card.hasFollowUpDraft ? 'retention_follow_up_review_opened' : 'retention_crm_review_opened'
  };
}

export function openSharedCall(call: SharedCall, onOpenCallReview: ((callId: string) => void) | undefined): void {
  productEvent(call.metric, 'notch');
  onOpenCallReview?.(call.callId);
}
