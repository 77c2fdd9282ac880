/** Every local-storage key the interface uses. Team data lives under keys that end in "." and the team id. */
export const StorageKey = {
  dictationMetrics: 'voro.dictation.metrics',
  inboxDraftPrefix: 'voro-inbox-draft:',
  premeetingNotes: 'voro.premeeting.notes',
  meetingNotes: 'voro.meeting.notes',
  inboxSnapshot: 'voro-inbox-command-stack-snapshot-v2',
  legacyInboxSnapshot: 'voro-inbox-command-stack-snapshot',
  postCallDismissed: 'voro-post-call-dismissed',
  schedulingBooked: 'voro-scheduling-booked',
  crmRecent: 'voro.crm.recent',
  morningBriefDismissed: 'voro.morningBriefDismissed',
  workspaceTabOrder: 'voro.workspaceTabOrder.v1',
  pipelineView: 'voro.pipelineView.v1',
  firstSessionMs: 'voro-first-session-ms',
  day2ReturnEmitted: 'voro-day2-return-emitted'
} as const;

/** In-page window events (not native events). */
export const WindowEvent = {
  dictationUpdated: 'voro-dictation-updated',
  crmRecent: 'voro-crm-recent'
} as const;

export const inboxDraftKey = (loopId: string) => `${StorageKey.inboxDraftPrefix}${loopId}`;
export const premeetingNotesKey = (meetingId: string) => `${StorageKey.premeetingNotes}.${meetingId}`;
export const meetingNotesKey = (callId: string) => `${StorageKey.meetingNotes}.${callId}`;
export const inboxSnapshotKey = (segment: string) => `${StorageKey.inboxSnapshot}:${segment}`;
export const inboxDismissalsKey = () => `${StorageKey.inboxSnapshot}:dismissed`;

export const WORKSPACE_TABS = ['now', 'inbox', 'calls', 'review', 'records', 'admin'] as const;
export type WorkspaceTab = (typeof WORKSPACE_TABS)[number];

/** Reads a stored tab order: unknown and repeated ids dropped, missing ones appended in the default order. */
export function normalizeTabOrder(stored: unknown): WorkspaceTab[] {
  const known = new Set<string>(WORKSPACE_TABS);
  const order: WorkspaceTab[] = [];
  if (Array.isArray(stored)) {
    for (const id of stored) {
      if (typeof id === 'string' && known.has(id) && !order.includes(id as WorkspaceTab)) order.push(id as WorkspaceTab);
    }
  }
  for (const id of WORKSPACE_TABS) if (!order.includes(id)) order.push(id);
  return order;
}

export type PipelineView = 'table' | 'pipeline';

export function readPipelineView(stored: string | null): PipelineView | null {
  return stored === 'table' || stored === 'pipeline' ? stored : null;
}
