/**
 * What the notch's flows ask of the expanded workspace once it is mounted. The workspace installs its handle on
 * the page (`NotchPage.workspace`); until then every operation fails with WORKSPACE_UNAVAILABLE.
 */

export const WORKSPACE_UNAVAILABLE = 'Notch workspace is unavailable.';

export interface CalendarCreated {
  message: string;
  title: string;
  startMs: number;
  endMs: number;
}

export interface NotchWorkspaceHandle {
  showCalendarCreated(created: CalendarCreated): void;
  openPrecallDossier(eventId: string): void;
  openFirstRunHandoff(snapshot: unknown): void;
  focusFirstRunDismiss(): void;
  openRecords(section: 'contacts', id?: string): void;
  refreshReview(): void;
}

/** The handle, or the failure the flows report when the workspace is not there. */
export function requireWorkspace(handle: NotchWorkspaceHandle | null): NotchWorkspaceHandle {
  if (!handle) throw new Error(WORKSPACE_UNAVAILABLE);
  return handle;
}
