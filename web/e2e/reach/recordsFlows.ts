import { expect, type AppPage } from '../fixtures';
import { commandContract } from '../../tests/contracts';
import type { FakeByArgs, FakeScenario } from '../../tests/fake-native';
import { NOW, type Flow, click, everyContract, notchStarted, openWorkspaceTab, settled, contractResult, SALES_TEAM, inboxCase } from './kit';

/** CRM records, the inbox's row actions and the act cards the notch plans: each walked from the screen a user reaches it on. */

/** `crm_api` answering these reads first, and every contract case after them. */
const crmWith = (...answers: { path: string; result: unknown }[]): FakeScenario['commands'] => ({
  crm_api: {
    byArgs: [
      ...answers.map(({ path, result }) => ({ args: { path }, answer: { result } })),
      ...(everyContract().commands.crm_api as FakeByArgs).byArgs
    ]
  }
});

const endedCall = {
  id: 'c/1',
  title: 'Acme renewal',
  contact_name: 'Dana Reyes',
  state: 'ready',
  started_at: new Date(NOW.getTime() - 45 * 60_000).toISOString(),
  ended_at: new Date(NOW.getTime() - 15 * 60_000).toISOString()
};

const settingsStart = {
  app_take_pending_section: { result: null },
  crm_take_pending_call_page: { result: null },
  get_enabled_features: contractResult('get_enabled_features#act_and_scheduling')
};

const ACT_FEATURES = { get_enabled_features: { result: { features: ['ask', 'flow', 'act_tier2', 'act_tier3', 'cloud_stt', 'act_automation', 'scheduling_act'] } } };

/** `voro_act_plan` answering each request with the plan its contract gives for it. */
const plans = (...cases: string[]): FakeScenario['commands'] => ({
  ...ACT_FEATURES,
  voro_act_plan: {
    byArgs: cases.map((name) => ({ args: commandContract('voro_act_plan').cases[name].args ?? {}, answer: contractResult(`voro_act_plan#${name}`) }))
  }
});

/** What the user types into the notch's chat card. */
async function tellVoro(app: AppPage, request: string): Promise<void> {
  await notchStarted(app);
  await app.push('voro://open-chat', null);
  const input = app.page.getByRole('textbox', { name: 'Ask or tell Voro to do something' });
  await input.fill(request);
  await input.press('Enter');
}

export const RECORDS_FLOWS: Flow[] = [
  {
    name: 'Settings window: the sidebar opens the review queue and a CRM resource, and a pushed "contacts" opens the notch records',
    route: '/settings',
    scenario: settingsStart,
    steps: async (app) => {
      const nav = app.page.getByRole('navigation', { name: 'Voro' });
      await click(nav.getByRole('button', { name: /Notifications/ }));
      await expect.poll(async () => (await app.calls('crm_open_review_queue')).map((call) => call.args.sourceFilter)).toEqual([null]);
      await click(nav.getByRole('button', { name: '☑ Tasks' }));
      await expect(nav.getByRole('button', { name: '☑ Tasks' })).toHaveAttribute('aria-current', 'page');
      await expect.poll(async () => (await app.calls('crm_clear_pending_review')).length).toBe(1);
      await app.push('voro://app-navigate', { section: 'contacts' });
      await expect.poll(async () => (await app.calls('notch_open_records')).map((call) => call.args)).toEqual([{ subTab: 'contacts', contactId: null }]);
    }
  },
  {
    name: 'Settings window: the call-ended card\'s "Pick" opens the call\'s review, and the call page\'s participant opens the contact',
    route: '/settings',
    scenario: {
      ...settingsStart,
      ...crmWith(
        { path: '/v1/calls/history?limit=5', result: { items: [endedCall] } },
        { path: '/v1/review/updates?call_id=c%2F1&status=proposed&limit=10', result: [{ id: 'u-1', summary: 'Stage → Proposal sent', status: 'proposed' }] }
      )
    },
    steps: async (app) => {
      const card = app.page.getByRole('region', { name: 'Call ended' });
      await expect(card.getByText('Voro filed 1 thing')).toBeVisible({ timeout: 30_000 });
      await click(card.getByRole('button', { name: 'Pick' }));
      await expect.poll(async () => (await app.calls('crm_open_call_review')).map((call) => call.args.callId)).toEqual(['c/1']);
      await app.push('voro://call-page-open', { call_id: 'c/1' });
      await click(app.page.getByRole('button', { name: 'Dana Reyes' }));
      await expect.poll(async () => (await app.calls('crm_open_contact')).map((call) => call.args.contactId)).toEqual(['k-dana']);
    }
  },
  {
    name: 'Settings window: an accepted hand-off\'s "Prep for call" readies the contact and opens the CRM',
    route: '/settings',
    scenario: {
      ...settingsStart,
      get_session_authorization: contractResult('get_session_authorization#member'),
      team_list_members: SALES_TEAM
    },
    steps: async (app) => {
      const incoming = app.page.getByRole('region', { name: 'Incoming hand-offs' });
      await click(incoming.getByRole('button', { name: 'Accept' }));
      await expect(app.page.getByText(/is yours\./)).toBeVisible();
      await click(app.page.getByRole('button', { name: 'Prep for call' }));
      await expect.poll(async () => (await app.calls('crm_open')).length).toBe(1);
      expect((await app.calls('crm_prep_for_call')).length).toBe(1);
    }
  },
  {
    name: 'Records: a new contact with its company opens in the dossier, and a question about records goes to Voro',
    route: '/notch',
    scenario: {
      notch_take_pending_records: { result: null },
      voro_ask_crm: { result: { content: 'Two deals have had no activity for three weeks.' } }
    },
    steps: async (app) => {
      await openWorkspaceTab(app, 'Records');
      await expect.poll(async () => (await app.calls('crm_take_pending_contact')).length).toBe(1);
      const records = app.page.getByRole('region', { name: 'Records' });
      await records.getByRole('textbox', { name: 'Ask Voro about CRM records' }).fill('Which deals are stalled?');
      await click(records.getByRole('button', { name: 'Send to Voro' }));
      await expect(app.page.getByText('Two deals have had no activity for three weeks.')).toBeVisible();
      expect((await app.calls('voro_ask_crm')).map((call) => call.args.question)).toEqual(['Which deals are stalled?']);
      await click(app.page.getByRole('button', { name: 'Back to Deals' }));
      await click(records.getByRole('button', { name: 'Open Contacts' }));
      await click(records.getByRole('button', { name: '+ Add contact' }));
      const form = records.getByRole('form', { name: 'New contact' });
      await form.getByLabel('Name *').fill('Kim Ode');
      await form.getByLabel('Email').fill('kim@globex.example');
      await form.getByLabel('Company').fill('Globex');
      await click(form.getByRole('button', { name: 'Create contact' }));
      await expect.poll(async () => (await app.calls('crm_create_contact')).map((call) => call.args.companyId)).toEqual(['co-globex']);
      expect((await app.calls('crm_create_company')).map((call) => call.args.name)).toEqual(['Globex']);
      await expect.poll(async () => (await app.calls('notch_expand_contact_detail')).length).toBe(1);
      await settled(app);
    }
  },
  {
    name: 'CRM window: "Load demo customer" seeds the demo records',
    route: '/crm',
    scenario: { crm_take_pending_review_queue_filter: { result: null } },
    steps: async (app) => {
      await click(app.page.getByRole('button', { name: 'Load demo customer' }));
      await expect.poll(async () => (await app.calls('crm_seed_demo')).length).toBe(1);
      await settled(app);
    }
  },
  {
    name: 'Inbox: "Compose" opens the e-mail card, where a file is attached and removed',
    route: '/notch',
    steps: async (app) => {
      await openWorkspaceTab(app, 'Inbox');
      await click(app.page.getByRole('region', { name: 'Inbox' }).getByRole('button', { name: 'Compose' }));
      const card = app.page.getByRole('region', { name: 'Send email' });
      await expect(card.getByRole('textbox', { name: 'Body' })).toBeVisible();
      expect((await app.calls('voro_inbox_compose_email')).length).toBe(1);
      await click(card.getByRole('button', { name: 'Attach file' }));
      await expect(card.getByText(/deck\.pdf/)).toBeVisible();
      await click(card.getByRole('button', { name: 'Remove attachment' }));
      await expect.poll(async () => (await app.calls('attachment_delete')).map((call) => call.args.attachmentToken)).toEqual(['att-1']);
    }
  },
  {
    name: 'Inbox: an opened e-mail\'s attachment downloaded, the e-mail marked unread, asked about and marked done',
    route: '/notch',
    scenario: {
      ...inboxCase('reply_with_decision'),
      inbox_download_attachment: { result: 'requirements.pdf' },
      inbox_mark_unread: { result: { provider_state: 'succeeded' } },
      inbox_ask: { result: { content: 'Dana wants the pilot quote by Friday.' } },
      inbox_attention_mark_done: { result: { status: 'done' } }
    },
    steps: async (app) => {
      await openWorkspaceTab(app, 'Inbox');
      const inbox = app.page.getByRole('region', { name: 'Inbox' });
      await click(inbox.getByRole('button', { name: 'Expand email' }));
      const thread = inbox.getByRole('region', { name: /Email from/ });
      await click(thread.getByRole('button', { name: /requirements\.pdf/ }));
      await expect(thread.getByText('requirements.pdf saved')).toBeVisible();
      expect((await app.calls('inbox_download_attachment')).map((call) => call.args)).toEqual([{ loopId: 'loop-reply', gmailMessageId: 'g-1', attachmentId: 'a-1' }]);
      await click(thread.getByRole('button', { name: 'Mark unread' }));
      await expect(app.page.getByText('Marked unread')).toBeVisible();
      await click(thread.getByRole('button', { name: 'More' }));
      await click(thread.getByRole('menuitem', { name: 'Ask Voro about this email' }));
      const ask = app.page.getByRole('region', { name: 'Ask Voro' });
      await ask.getByRole('textbox', { name: 'Ask Voro' }).fill('What did they ask for?');
      await click(ask.getByRole('button', { name: 'Send to Voro' }));
      await expect(ask.getByText('Dana wants the pilot quote by Friday.')).toBeVisible();
      expect((await app.calls('inbox_ask')).map((call) => call.args)).toEqual([{ loopId: 'loop-reply', question: 'What did they ask for?' }]);
      await click(ask.getByRole('button', { name: 'Back to Inbox' }));
      await click(inbox.getByRole('button', { name: 'Mark done' }));
      await expect.poll(async () => (await app.calls('inbox_attention_mark_done')).map((call) => call.args.decisionId)).toEqual(['d-1']);
    }
  },
  {
    name: 'Chat card: "cancel my meeting" shows the events, and one is deleted',
    route: '/notch',
    scenario: { ...plans('delete_acme'), voro_act_calendar_delete: { result: 'Cancelled Acme weekly sync.' } },
    steps: async (app) => {
      await tellVoro(app, 'cancel my meeting with Acme');
      const card = app.page.getByRole('region', { name: 'Cancel meeting' });
      await expect(card.getByText('Which event should I cancel?')).toBeVisible();
      await click(card.getByRole('button', { name: 'Delete' }).first());
      await expect(app.page.getByText('Cancelled Acme weekly sync.')).toBeVisible();
      expect((await app.calls('voro_act_calendar_delete')).map((call) => call.args)).toEqual([{ eventId: 'evt-1', title: 'Acme weekly sync' }]);
    }
  },
  {
    name: 'Chat card: "move my meeting" shows the meetings, and the one edited is saved',
    route: '/notch',
    scenario: { ...plans('update_two'), voro_act_calendar_update: { result: 'Moved Acme weekly sync.' } },
    steps: async (app) => {
      await tellVoro(app, 'Move my Acme meeting');
      await click(app.page.getByRole('region', { name: 'Update meeting' }).getByRole('button', { name: 'Edit' }).first());
      await click(app.page.getByRole('button', { name: 'Save changes' }));
      await expect(app.page.getByText('Moved Acme weekly sync.')).toBeVisible();
      expect((await app.calls('voro_act_calendar_update')).map((call) => call.args.eventId)).toEqual(['evt-1']);
    }
  },
  {
    name: 'Chat card: an e-mail to a name two people share asks who, and the one picked gets the draft',
    route: '/notch',
    scenario: {
      ...ACT_FEATURES,
      voro_act_plan: {
        result: {
          ...(contractResult('voro_act_plan#email') as { result: Record<string, unknown> }).result,
          summary: 'Email Dana',
          email: null,
          email_recipients: {
            base_intent: 'email Dana the pilot quote',
            candidates: [{ email: 'dana@acme.io', display_name: 'Dana Reyes' }, { email: 'dana@globex.example', display_name: 'Dana Ito' }]
          }
        }
      }
    },
    steps: async (app) => {
      await tellVoro(app, 'email Dana the pilot quote');
      await click(app.page.getByRole('region', { name: 'Who should receive this?' }).getByRole('button', { name: /Dana Reyes/ }));
      await expect(app.page.getByRole('region', { name: 'Send email' }).getByRole('textbox', { name: 'Body' })).toHaveValue(/Here is the pilot quote\./);
      expect((await app.calls('voro_act_pick_email_recipient')).map((call) => call.args)).toEqual([{ baseIntent: 'email Dana the pilot quote', email: 'dana@acme.io' }]);
    }
  },
  {
    name: 'Chat card: "find time with acme" asks who, then the proposed times are sent',
    route: '/notch',
    scenario: { ...plans('company_picker'), voro_act_scheduling_send: { result: 'Times sent to Dana Reyes.' } },
    steps: async (app) => {
      await tellVoro(app, 'find time with acme');
      const attendees = app.page.getByRole('region', { name: 'Who are you meeting?' });
      await attendees.getByRole('checkbox').first().check();
      await click(attendees.getByRole('button', { name: 'Continue' }));
      const card = app.page.getByRole('region', { name: 'Propose times' });
      await click(card.getByRole('button', { name: 'Send proposal' }));
      await expect(app.page.getByText('Times sent to Dana Reyes.')).toBeVisible();
      expect((await app.calls('voro_act_scheduling_continue')).map((call) => call.args.recipientEmail)).toEqual(['dana@acme.io']);
      const sent = await app.calls('voro_act_scheduling_send');
      expect(sent.length).toBe(1);
      // The native side takes each slot whole, its end included.
      const slots = sent[0].args.proposedSlots as { start_iso?: unknown; end_iso?: unknown }[];
      expect(slots.length).toBeGreaterThan(0);
      for (const slot of slots) expect([typeof slot.start_iso, typeof slot.end_iso, slot.end_iso !== '']).toEqual(['string', 'string', true]);
    }
  }
];
