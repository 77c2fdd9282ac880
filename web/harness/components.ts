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
  SpeakerIdentityPicker: {
    component: () => import('$lib/live-call/SpeakerIdentityPicker.svelte'),
    callbacks: ['onParticipantsChange', 'onClose']
  }
};
