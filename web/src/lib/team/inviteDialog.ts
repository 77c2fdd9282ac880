import { writable, type Readable } from 'svelte/store';
import { invoke, listenAll, type UnlistenFn } from '$lib/bridge/native';
import {
  AuthEvents,
  TeamInviteAcceptEvent,
  isRecord,
  readInviteOutcome,
  readPendingInvite,
  type InviteAcceptOutcome,
  type PendingInvite
} from '$lib/bridge/events';

/** The invitation to join a team that the notch and onboarding pages offer, and the outcome of accepting one. */

export interface InviteDialogState {
  outcome: InviteAcceptOutcome | null;
  pendingInvite: PendingInvite | null;
  busy: boolean;
}

function failedOutcome(error: unknown, detail: string): InviteAcceptOutcome {
  return {
    ok: false,
    state: 'failed',
    title: 'We could not join you to the team',
    detail: typeof error === 'string' ? error : detail,
    previousTeam: null
  };
}

/**
 * What the native side answers for an invite link opened while signed in, and what this dialog shows when a held
 * link token is found after sign-in: the user joins only by confirming.
 */
export const CONFIRM_JOIN: InviteAcceptOutcome = {
  ok: false,
  state: 'confirm_join',
  title: 'Join a team?',
  detail: 'An invite link was opened. Join only if you expected an invite from a teammate.',
  previousTeam: null
};

const SALES_ROLE_LABELS: Record<string, string> = {
  sdr: 'Sales development',
  ae: 'Account executive',
  cs: 'Customer success',
  manager: 'Sales manager'
};

export function inviteSalesRoleLabel(role: string | null | undefined): string {
  return (role && Object.hasOwn(SALES_ROLE_LABELS, role) && SALES_ROLE_LABELS[role]) || 'Sales rep';
}

export interface InviteDialog extends Readable<InviteDialogState> {
  start(): Promise<UnlistenFn>;
  loadPendingInvite(): Promise<void>;
  accept(invite: PendingInvite): Promise<void>;
  retry(): Promise<void>;
  acceptPasted(link: string): Promise<void>;
  notNow(invite: PendingInvite): void;
  useDifferentAccount(): Promise<void>;
  close(): void;
}

export function createInviteDialog(): InviteDialog {
  let current: InviteDialogState = { outcome: null, pendingInvite: null, busy: false };
  const state = writable(current);
  const update = (change: Partial<InviteDialogState>) => {
    current = { ...current, ...change };
    state.set(current);
  };
  const dismissed = new Set<string>();

  const loadPendingInvite = async () => {
    try {
      const result = await invoke('team_pending_invites');
      const invites = isRecord(result) && Array.isArray(result.invites) ? result.invites : [];
      const invite = invites.map(readPendingInvite).find((candidate) => candidate && !dismissed.has(candidate.id)) ?? null;
      update({ pendingInvite: invite });
    } catch {
      // Nothing to offer; the dialog stays closed.
    }
  };

  // Only one accept, retry or sign-out runs at a time; a second press while busy does nothing.
  const whileIdle = async (work: () => Promise<void>) => {
    if (current.busy) return;
    update({ busy: true });
    try {
      await work();
    } finally {
      update({ busy: false });
    }
  };

  const retry = () =>
    whileIdle(async () => {
      try {
        update({ outcome: readInviteOutcome(await invoke('team_retry_pending_invite')) });
      } catch (error) {
        update({ outcome: failedOutcome(error, 'Try your invite link again.') });
      }
    });

  const onSignedIn = async () => {
    let stored: unknown = null;
    try {
      stored = await invoke('team_pending_invite');
    } catch {
      stored = null;
    }
    if (typeof stored === 'string' && stored !== '') update({ outcome: CONFIRM_JOIN });
    else await loadPendingInvite();
  };

  return {
    subscribe: state.subscribe,
    loadPendingInvite,
    retry,
    async start() {
      const unlisten = await listenAll([
        [
          TeamInviteAcceptEvent,
          (payload) => {
            const outcome = readInviteOutcome(payload);
            if (outcome) update({ outcome });
          }
        ],
        [AuthEvents.signedIn, () => void onSignedIn()]
      ]);
      await loadPendingInvite();
      return unlisten;
    },
    accept: (invite) =>
      whileIdle(async () => {
        try {
          const outcome = readInviteOutcome(
            await invoke('team_accept_pending_invite', { inviteId: invite.id })
          );
          update({ outcome, ...(outcome?.ok ? { pendingInvite: null } : {}) });
        } catch (error) {
          update({ outcome: failedOutcome(error, 'Try again in a moment.') });
        }
      }),
    acceptPasted: (link) =>
      whileIdle(async () => {
        try {
          update({ outcome: readInviteOutcome(await invoke('team_accept_invite', { token: link })) });
        } catch (error) {
          update({ outcome: failedOutcome(error, 'Try your invite link again.') });
        }
      }),
    notNow(invite) {
      dismissed.add(invite.id);
      update({ pendingInvite: null });
    },
    useDifferentAccount: () =>
      whileIdle(async () => {
        try {
          await invoke('sign_out');
          update({ outcome: null });
        } catch {
          // The user stays signed in and the card stays as it is.
        }
      }),
    close: () => update({ outcome: null })
  };
}
