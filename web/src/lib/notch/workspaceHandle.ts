/**
 * What the notch page and its flows ask of the expanded workspace once it is mounted. The workspace installs its
 * handle on the page (`NotchPage.workspace`) when it mounts and removes it when it goes; until then the flows that
 * need it fail with WORKSPACE_UNAVAILABLE and navigation is a no-op.
 */

export const WORKSPACE_UNAVAILABLE = 'Notch workspace is unavailable.';

export interface CalendarCreated {
  message: string;
  title: string;
  startMs: number;
  endMs: number;
}

export type WorkspaceTabTarget = 'now' | 'inbox' | 'calls' | 'review';
export type RecordsSubTab = 'contacts' | 'accounts' | 'pipeline';

export interface NotchWorkspaceHandle {
  openTab(tab: WorkspaceTabTarget): void;
  openRecords(subTab: RecordsSubTab, contactId?: string | null, companyId?: string | null): void;
  openCall(callId: string): void;
  openSettings(section: string): void;
  openReview(sourceFilter: string | null): void;
  openContact(contactId: string): void;
  openPrecallDossier(eventId: string): void;
  openFirstRunHandoff(snapshot: unknown): void;
  focusFirstRunDismiss(): void;
  clearContactDetail(): void;
  refreshReview(): void;
  refreshPipeline(): void;
  showCalendarCreated(created: CalendarCreated): void;
}

/** The handle, or the failure the flows report when the workspace is not there. */
export function requireWorkspace(handle: NotchWorkspaceHandle | null): NotchWorkspaceHandle {
  if (!handle) throw new Error(WORKSPACE_UNAVAILABLE);
  return handle;
}
