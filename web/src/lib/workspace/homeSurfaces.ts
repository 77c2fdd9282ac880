import { inboxActionKind, isEventRegistration, primaryActionLabel, rowEyebrow, rowReason, splitNeedsYou } from '$lib/inbox/loopModel';
import type { InboxRow } from './inbox';

/** Heat list entries (GET /v1/insights/heat). */
export interface HeatContact {
  contact_id: string;
  contact_name: string;
  company_name: string | null;
  heat: number | null;
  heat_reason: string | null;
  on_todays_schedule: boolean;
  has_pending_draft: boolean;
}

/** The "What needs you" queue: inbox decisions, proposals to review, tasks and calls to link, as cards. */

export interface ReviewProposal {
  id: string;
  kind: string;
  company_name?: string | null;
  contact_name?: string | null;
  summary?: string | null;
}

export interface NeedsYouTask {
  id: string;
  title: string;
  priority: string;
  due_at: string | null;
}

const LOCALE = 'en-US';

export function needsYouHeadline(count: number): string {
  if (count === 0) return 'Nothing is waiting on you.';
  return `${count} ${count === 1 ? 'decision is' : 'decisions are'} waiting. Nothing here is informational mail.`;
}

export const needsYouInboxRows = <R extends InboxRow>(rows: R[], now: number = Date.now()) => splitNeedsYou(rows, now).needsYou;

export interface InboxCardText {
  tone: string;
  eyebrow: string;
  title: string;
  summary: string;
  reason: string;
  approvalNote: boolean;
  primary: string;
  isRegistration: boolean;
  secondary: string;
}

export function inboxCardText(row: InboxRow, busy: boolean, calendarConnected: boolean, now: number = Date.now()): InboxCardText {
  const kind = inboxActionKind(row, now);
  const isRegistration = kind === 'calendar' && isEventRegistration(row);
  const text = (key: string) => (typeof row[key] === 'string' ? (row[key] as string).trim() : '');
  return {
    tone: kind,
    eyebrow: rowEyebrow(row, now),
    title: text('subject') || text('summary'),
    summary: text('summary'),
    reason: rowReason(row, now),
    approvalNote: kind === 'approval',
    primary: busy ? 'Working…' : isRegistration && !calendarConnected ? 'Connect Calendar' : primaryActionLabel(row, now),
    isRegistration,
    secondary: kind === 'calendar' ? 'Dismiss' : 'Mark done'
  };
}

const REVIEW_KINDS: Record<string, { eyebrow: string; button: string }> = {
  email_draft: { eyebrow: 'Approval · email', button: 'Review email' },
  deal_stage: { eyebrow: 'Approval · deal stage', button: 'Review stage' },
  task: { eyebrow: 'Approval · task', button: 'Review task' }
};

export function reviewCardText(review: ReviewProposal) {
  const kind = REVIEW_KINDS[review.kind] ?? { eyebrow: 'Approval · CRM', button: 'Review change' };
  const contact = (review.contact_name ?? '').trim();
  return {
    ...kind,
    title: (review.company_name ?? '').trim() || contact || 'Proposed change',
    summary: (review.summary ?? '').trim(),
    note: `${contact ? `For ${contact}. ` : ''}Voro prepared this; you decide whether it is applied.`
  };
}

export function taskDueLine(dueAt: string | null, now: number = Date.now()): string {
  const due = dueAt ? new Date(dueAt) : null;
  if (!due || Number.isNaN(due.getTime())) return 'Due date unavailable';
  const date = due.toLocaleDateString(LOCALE, { month: 'short', day: 'numeric' });
  const time = due.toLocaleTimeString(LOCALE, { hour: 'numeric', minute: '2-digit' });
  return `${due.getTime() < now ? 'Overdue' : 'Due'} ${date} at ${time}`;
}

// ---- workspace help -----------------------------------------------------------------------------------------------

export interface HelpContent {
  title: string;
  body: string;
  items: [string, string][];
}

const RECORD_ITEMS: [string, string][] = [
  ['Contact journal', "Each call appears on every participant's record as an entry in that relationship history."],
  ['Shared source', 'Opening an entry returns to the same call, notes, and transcript.']
];

const RECORDS_BODIES: Record<string, string> = {
  pipeline: 'Pipeline groups accounts by real sales stage and shows what must happen before each one advances.',
  contacts: 'Contacts keeps the people, roles, relationship context, and next actions Voro uses during conversations.',
  accounts: 'Accounts rolls people, deals, calls, and shared relationship memory up to the company.',
  heat: 'Heat ranks relationships by evidence-based warmth so you see who is cooling before they go quiet.'
};

const HELP: Record<string, HelpContent> = {
  home: {
    title: 'Your sales command center',
    body: 'Home keeps the next move, next conversation, and anything requiring your judgment in one place.',
    items: [
      ['Needs you', 'Approvals and replies Voro cannot complete without you.'],
      ['Losing momentum', 'Relationships that have gone quiet long enough to risk the deal.'],
      ['Voro handled', 'Recent additive work Voro logged with an audit trail.']
    ]
  },
  inbox: {
    title: 'Inbox',
    body: 'Sales conversations are grouped by the next action, so you can reply, schedule, snooze, or clear them without triaging every message.',
    items: []
  },
  calls: {
    title: 'Calls',
    body: "Finished calls live here. Search by person, account, topic, or a phrase from the conversation, then open the call's notes and transcript.",
    items: [
      ['Call document', 'Your notes and Voro notes stay separate until you choose to review a merge.'],
      ['Linked records', "One shared call can appear in every participant's contact journal without duplicating it."]
    ]
  },
  review: {
    title: 'Review',
    body: 'Outbound messages and durable CRM changes wait here for your approval. Additive notes can auto-log and remain undoable.',
    items: []
  }
};

/** What the help popover says about a tab (the Records tab by its current view); null for a tab without help. */
export function workspaceHelp(tab: string, recordsView = 'pipeline'): HelpContent | null {
  if (tab === 'records') {
    return { title: 'Records', body: RECORDS_BODIES[recordsView] ?? RECORDS_BODIES.pipeline, items: RECORD_ITEMS };
  }
  return Object.hasOwn(HELP, tab) ? HELP[tab] : null;
}

// ---- integrations -------------------------------------------------------------------------------------------------

export interface IntegrationCategory {
  id: string;
  label: string;
  summary: string;
  detail: string;
  providers: string[];
}

export const INTEGRATION_CATEGORIES: IntegrationCategory[] = [
  { id: 'connectivity', label: 'Connectivity', summary: 'Email', detail: 'Email providers', providers: ['gmail', 'outlook'] },
  {
    id: 'productivity',
    label: 'Productivity',
    summary: 'Calendar & documents',
    detail: 'Calendar and document tools',
    providers: ['google_calendar', 'google_drive']
  },
  { id: 'crm', label: 'CRM', summary: 'Pipeline & records', detail: 'Customer relationship tools', providers: ['hubspot'] }
];

export const MAIL_PROVIDERS = ['gmail', 'outlook'];

/** The categories with their visible providers, in the table's order; a category without one is left out. */
export function visibleCategories<P extends { id: string }>(providers: P[]) {
  return INTEGRATION_CATEGORIES.map((category) => ({
    ...category,
    visible: category.providers.map((id) => providers.find((provider) => provider.id === id)).filter((provider): provider is P => Boolean(provider))
  })).filter((category) => category.visible.length > 0);
}

export const appCount = (count: number) => `${count} ${count === 1 ? 'app' : 'apps'}`;
