import { expect } from '../fixtures';
import { type Flow, click, notchStarted, openWorkspaceTab, settled, contractResult, event, SALES_TEAM } from './kit';

/** Joining a team, its policies and seats, leaving or resetting it, hand-offs, the first-run hand-off, and memory. */

const settingsWindow = {
  app_take_pending_section: { result: null },
  crm_take_pending_call_page: { result: null },
  get_enabled_features: contractResult('get_enabled_features#act_and_scheduling'),
  team_list_members: SALES_TEAM
};

/** Opens one section of the notch's settings. */
async function openSettings(app: Parameters<Flow['steps']>[0], section: RegExp): Promise<void> {
  await notchStarted(app);
  await app.push('voro://notch-hover', true);
  await click(app.page.getByRole('button', { name: 'Settings', exact: true }));
  await click(app.page.getByRole('navigation', { name: 'Settings' }).getByRole('button', { name: section }));
}

export const TEAM_FLOWS: Flow[] = [
  {
    name: 'A team invite joined from its card, then a held invite link confirmed after sign-in and replaced by a pasted one',
    route: '/notch',
    scenario: {
      team_pending_invites: contractResult('team_pending_invites#two'),
      team_pending_invite: contractResult('team_pending_invite#stored'),
      team_retry_pending_invite: contractResult('team_retry_pending_invite#nothing_kept'),
      team_accept_invite: contractResult('team_accept_invite#pasted_link')
    },
    steps: async (app) => {
      const { page } = app;
      await click(page.getByRole('button', { name: 'Join Northwind' }));
      await expect(page.getByRole('heading', { name: "You're in" })).toBeVisible();
      await click(page.getByRole('button', { name: 'Continue' }));
      await app.push('auth:signed-in');
      await expect(page.getByRole('heading', { name: 'Join a team?' })).toBeVisible();
      await click(page.getByRole('button', { name: 'Join', exact: true }));
      await expect(page.getByRole('heading', { name: 'No invite waiting' })).toBeVisible();
      await page.getByRole('textbox', { name: 'Invite link or token' }).fill('voro://invite/accept?token=tok-1');
      await click(page.getByRole('button', { name: 'Join', exact: true }));
      await expect(page.getByRole('heading', { name: "You're in" })).toBeVisible();
      expect((await app.calls('team_accept_invite')).map((call) => call.args.token)).toEqual(['voro://invite/accept?token=tok-1']);
    }
  },
  {
    name: "An owner's team settings: the follow-up level, the Drive rules, a teammate's sales role and a reset",
    route: '/notch',
    scenario: {
      get_enabled_features: contractResult('get_enabled_features#with_drive'),
      refresh_auth_status: contractResult('refresh_auth_status#signed_in'),
      team_list_teams: contractResult('team_list_teams#owner'),
      team_get_autopilot: contractResult('team_get_autopilot#suggest'),
      team_get_drive_policy: contractResult('team_get_drive_policy#one_rule'),
      team_list_members: contractResult('team_list_members#rep_joining'),
      team_reset_data: contractResult('team_reset_data#mail_queued_calendar_failed')
    },
    steps: async (app) => {
      const { page } = app;
      await openSettings(app, /^Playbook/);
      await click(page.getByRole('radiogroup', { name: 'CRM follow-up level' }).getByRole('radio', { name: 'Off' }));
      await expect.poll(async () => (await app.calls('team_patch_autopilot')).map((call) => call.args)).toEqual([{ autopilot: { autopilot: 'off' } }]);
      await expect(page.getByPlaceholder('/Playbook or Shared drives/Voro Playbook')).toHaveValue('/Playbook');
      await click(page.getByRole('button', { name: 'Save Drive settings' }));
      await expect(page.getByText('Saved — Drive linking rules apply on the next sync.')).toBeVisible();

      await click(page.getByRole('button', { name: 'Back to settings' }));
      await click(page.getByRole('navigation', { name: 'Settings' }).getByRole('button', { name: /^Advanced/ }));
      const reset = page.getByRole('region', { name: 'Reset and rebuild' });
      await click(reset.getByRole('button', { name: 'Reset and rebuild…' }));
      await reset.getByRole('textbox').fill('RESET');
      await click(reset.getByRole('button', { name: 'Reset and rebuild', exact: true }));
      await expect(reset.getByText('Voro data cleared')).toBeVisible();
      await click(page.getByRole('button', { name: 'Close settings' }));

      await click(page.getByRole('tab', { name: 'Admin' }));
      await page.getByRole('combobox', { name: 'Sales role for Ada Park' }).selectOption('ae');
      await expect(page.getByText('Ada Park is now AE.')).toBeVisible();
    }
  },
  {
    name: 'A rep in two teams switches to the other, then leaves the active one',
    route: '/notch',
    scenario: { refresh_auth_status: contractResult('refresh_auth_status#signed_in'), team_list_teams: contractResult('team_list_teams#rep') },
    steps: async (app) => {
      const { page } = app;
      await openSettings(app, /^Advanced/);
      await click(page.getByRole('region', { name: 'Teams' }).getByRole('button', { name: 'Switch' }));
      await expect.poll(async () => (await app.calls('team_switch_active')).map((call) => call.args.teamId)).toEqual(['team-old']);
      const leave = page.getByRole('region', { name: 'Leave team' });
      await click(leave.getByRole('button', { name: 'Leave team' }));
      await click(leave.getByRole('button', { name: 'Confirm leave' }));
      await expect.poll(async () => (await app.calls('team_leave')).length).toBe(1);
    }
  },
  {
    name: 'The settings window: a manager hands a declined account to another rep',
    route: '/settings',
    scenario: { ...settingsWindow, get_session_authorization: contractResult('get_session_authorization#owner') },
    steps: async (app) => {
      const team = app.page.getByRole('region', { name: 'Team hand-offs' });
      await expect(team.getByText('Reason: Not a fit for my book right now')).toBeVisible();
      await click(team.getByRole('button', { name: 'Hand off again' }));
      await team.getByRole('combobox', { name: 'Reassign to AE' }).selectOption({ label: 'Blake Ae' });
      // The form's confirm is the second button of that name, below the row's own.
      await click(team.getByRole('button', { name: 'Hand off again' }).last());
      await expect
        .poll(async () => (await app.calls('handoff_create')).map((call) => call.args))
        .toEqual([{ contactId: 'k-lee', dealId: null, toUserId: 'user-ae2', note: 'Manager reassignment' }]);
    }
  },
  {
    name: 'The settings window: a rep declines a hand-off with a reason',
    route: '/settings',
    scenario: { ...settingsWindow, get_session_authorization: contractResult('get_session_authorization#member') },
    steps: async (app) => {
      const incoming = app.page.getByRole('region', { name: 'Incoming hand-offs' });
      await click(incoming.getByRole('button', { name: 'Decline' }));
      await incoming.getByRole('textbox').fill('Not my territory');
      await click(incoming.getByRole('button', { name: 'Confirm decline' }));
      await expect(incoming.getByText('No pending hand-offs.')).toBeVisible();
      expect((await app.calls('handoff_decline')).map((call) => call.args)).toEqual([{ handoffId: 'h-in', reason: 'Not my territory' }]);
    }
  },
  {
    name: 'The first-run hand-off revealed after onboarding and dismissed with "Got it"',
    route: '/notch',
    // Nothing kept for the notch to open at start: the workspace is closed when the hand-off arrives.
    scenario: {
      notch_take_pending_records: { result: null },
      crm_take_pending_contact: { result: null },
      crm_take_pending_review_queue_filter: { result: null }
    },
    steps: async (app) => {
      await notchStarted(app);
      const pending = event('onboarding-handoff-pending#explicit_dismiss');
      await app.push(pending.event, pending.payload);
      await click(app.page.getByRole('button', { name: 'Got it' }));
      await expect.poll(async () => (await app.calls('onboarding_handoff_ack')).length).toBe(1);
      await settled(app);
    }
  },
  {
    name: "A drafted reply's suggested fact saved to the contact's profile",
    route: '/notch',
    steps: async (app) => {
      const { page } = app;
      await notchStarted(app);
      const draft = event('draft-reply#notch');
      await app.push(draft.event, draft.payload);
      await click(page.getByRole('button', { name: 'Renews in March' }));
      // A saved fact is no longer offered.
      await expect(page.getByRole('button', { name: 'Renews in March' })).toBeHidden();
      expect((await app.calls('memory_save_wiki_fact')).map((call) => call.args)).toEqual([
        { contactId: 'c-42', factKey: 'renewal_month', value: 'March', provenance: null }
      ]);
    }
  },
  {
    name: "A contact's dossier opened from Records",
    route: '/notch',
    steps: async (app) => {
      const { page } = app;
      await openWorkspaceTab(app, 'Records');
      await click(page.getByRole('button', { name: 'Open Contacts' }));
      await click(page.getByRole('button', { name: 'Open Dana Reyes' }));
      await expect.poll(async () => (await app.calls('memory_contact_dossier')).map((call) => call.args.contactId)).toEqual(['c/1']);
      await settled(app);
    }
  }
];
