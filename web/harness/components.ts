import type { Component } from 'svelte';

/**
 * The components the harness can mount, by name, with the names of their callback props: the harness passes a
 * recorder for each, so a test sees what the component reported.
 */
export interface HarnessEntry {
  component: () => Promise<{ default: Component<any> }>;
  callbacks: string[];
}

export const components: Record<string, HarnessEntry> = {
  CrmPanel: { component: () => import('$lib/crm/CrmPanel.svelte'), callbacks: ['onOpenCall'] },
  ContactAvatar: { component: () => import('$lib/display/ContactAvatar.svelte'), callbacks: [] },
  AmbientSignalsPanel: { component: () => import('$lib/live-call/AmbientSignalsPanel.svelte'), callbacks: [] },
  InboxWorkspace: {
    component: () => import('$lib/inbox/InboxWorkspace.svelte'),
    callbacks: ['onAsk', 'onConnectIntegrations', 'onComposeOpenChange', 'onCalendarEvent', 'onComposeEmail']
  },
  EmailBodyView: { component: () => import('$lib/inbox/EmailBodyView.svelte'), callbacks: [] },
  SettingsPanel: { component: () => import('$lib/settings/panel/SettingsPanel.svelte'), callbacks: ['onOpenReview'] },
  LiveCallCard: { component: () => import('$lib/live-call/LiveCallCard.svelte'), callbacks: ['onEnded', 'onDetached'] },
  NotchPiece: {
    component: () => import('./NotchPiece.svelte'),
    callbacks: ['onAction', 'onCancel', 'onDismiss', 'onOpen', 'onAccept', 'onOpenDossier', 'onHoverEnter', 'onHoverLeave', 'onResume', 'onDone', 'onRetry', 'onStop', 'onSettings', 'onSelectSlot', 'onAlternative', 'onEdit', 'onNotYet', 'onBook']
  },
  DayCalendar: { component: () => import('$lib/workspace/DayCalendar.svelte'), callbacks: ['onCreateAt', 'onOpenEvent'] },
  NewEventEditor: { component: () => import('$lib/workspace/NewEventEditor.svelte'), callbacks: ['onCancel', 'onReview'] },
  NeedsYouPanel: {
    component: () => import('$lib/workspace/NeedsYouPanel.svelte'),
    callbacks: ['onOpenInbox', 'onAddCalendar', 'onDismissInbox', 'onOpenReview', 'onCompleteTask', 'onBack']
  },
  HeatList: { component: () => import('$lib/workspace/HeatList.svelte'), callbacks: ['onOpenContact', 'onOpenDraft'] },
  WorkspaceHelp: { component: () => import('$lib/workspace/WorkspaceHelp.svelte'), callbacks: [] },
  IntegrationsPanel: { component: () => import('./IntegrationsOwner.svelte'), callbacks: ['onConnectionsChange'] },
  MeetingPrepDossier: { component: () => import('./PrepOwner.svelte'), callbacks: ['onSaveContact'] },
  CustomFieldsEditor: { component: () => import('$lib/workspace/CustomFieldsEditor.svelte'), callbacks: [] },
  AccountsView: { component: () => import('$lib/workspace/AccountsView.svelte'), callbacks: ['onOpenContact', 'onNavigatePush'] },
  // Without a call page to open, a call row of the journal expands in place.
  RecordsPanel: {
    component: () => import('$lib/workspace/RecordsPanel.svelte'),
    callbacks: ['onOpenContact', 'onContactUpdated', 'onDeleted', 'onSignalDismiss']
  },
  AdminView: { component: () => import('$lib/workspace/AdminView.svelte'), callbacks: ['onOpenAsk', 'onOpenRecords', 'onManageConnections'] },
  CallsPane: { component: () => import('$lib/workspace/CallsPane.svelte'), callbacks: ['onFocusCallApplied', 'onNavigatePush', 'onOpenContact'] },
  DealsView: { component: () => import('$lib/workspace/DealsView.svelte'), callbacks: [] },
  SpeakerIdentityPicker: {
    component: () => import('$lib/live-call/SpeakerIdentityPicker.svelte'),
    callbacks: ['onParticipantsChange', 'onClose']
  }
};
