import { describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeByArgs, type FakeScenario } from '../../../tests/fake-native';
import { contractAnswer, contractByArgs } from '../../../tests/contracts';
import { settle } from '../../../tests/settle';
import { CrmPanelModel, normalizeCrmSection } from './crmPanel.svelte';
import { DUE_INVALID, TITLE_REQUIRED, emptyTaskForm, isOverdue, minutesAndSeconds, readTasks, taskBody, type TaskForm } from './tasks';
import { boardEmptyText, boardGroups, groupTitle, mainActionDisabled, readReviewQueue, reviewBannerText, sourceTabFor, type UnlinkedCall } from './reviewBoard';

const answer = (reference: string) => contractAnswer(reference).answer;
const queue = () => readReviewQueue((answer('crm_api#crm_panel_review_queue') as { result: unknown }).result);
const NOW = Date.parse('2026-03-03T12:00:00Z');

const routes = (extra: FakeByArgs['byArgs'] = []): FakeByArgs => ({
  byArgs: [
    ...extra,
    ...contractByArgs(['crm_api#crm_tasks', 'crm_api#team_members', 'crm_api#contacts', 'crm_api#crm_panel_review_queue', 'crm_api#call_history_recent', 'crm_api#crm_call_notes']).byArgs
  ]
});

function panelWith(crm: FakeByArgs = routes(), commands: FakeScenario['commands'] = {}) {
  const fake = installFakeNative({
    commands: { crm_api: crm, crm_take_pending_review_queue_filter: answer('crm_take_pending_review_queue_filter#empty'), ...commands }
  });
  return { panel: new CrmPanelModel(() => NOW), fake };
}

const form = (fields: Partial<TaskForm>): TaskForm => ({ ...emptyTaskForm(NOW), title: 'Call Dana', ...fields });

describe('task rules', () => {
  it('starts a form three days out with seconds cleared', () => {
    const due = new Date(emptyTaskForm(Date.parse('2026-03-03T12:34:56.789Z')).due);
    expect(due.getTime()).toBe(Date.parse('2026-03-06T12:34:00Z'));
  });

  it('builds the task body and refuses a blank title or an unreadable due time', () => {
    const built = taskBody(form({ title: '  Send terms ', due: '2026-03-06T09:30', tags: 'pricing, , legal', note: '  ' }));
    expect(built).toEqual({
      body: {
        title: 'Send terms',
        due_at: new Date('2026-03-06T09:30').toISOString(),
        priority: 'normal',
        assigned_to_user_id: null,
        contact_id: null,
        company_id: null,
        deal_id: null,
        call_id: null,
        action_type: 'follow_up',
        note: null,
        tags: ['pricing', 'legal'],
        source: 'manual'
      }
    });
    expect([taskBody(form({ title: '   ' })), taskBody(form({ due: 'soon' })), taskBody(form({ due: '' }))]).toEqual([
      { error: TITLE_REQUIRED },
      { error: DUE_INVALID },
      { error: DUE_INVALID }
    ]);
  });

  it('marks a task due a minute ago as overdue, and reads lengths as m:ss', () => {
    const [task] = readTasks([{ id: 't', title: 'x', due_at: new Date(NOW - 60_000).toISOString() }]);
    expect([isOverdue(task, NOW), isOverdue({ ...task, due_at: new Date(NOW + 60_000).toISOString() }, NOW), isOverdue({ ...task, due_at: null }, NOW)]).toEqual([
      true,
      false,
      false
    ]);
    expect([minutesAndSeconds(1845), minutesAndSeconds(59), minutesAndSeconds(0)]).toEqual(['30:45', '0:59', '0:00']);
  });

  it('counts any other view as tasks', () => {
    expect(['tasks', 'meetings', 'notes', 'review', 'contacts', null].map(normalizeCrmSection)).toEqual(['tasks', 'meetings', 'notes', 'review', 'tasks', 'tasks']);
  });
});

describe('review board rules', () => {
  it('opens the tab of a known source and all for anything else', () => {
    expect(['call_extraction', 'email_sync', 'revival', 'playbook', null].map(sourceTabFor)).toEqual(['calls', 'email', 'revival', 'all', 'all']);
  });

  it('counts the banner in the singular and the plural', () => {
    const one = { updates: queue().updates.slice(0, 1), unlinkedCalls: [] };
    expect([reviewBannerText(one), reviewBannerText({ ...one, unlinkedCalls: queue().unlinkedCalls.slice(0, 1) }), reviewBannerText({ updates: [], unlinkedCalls: [] })]).toEqual([
      '⚡ 1 item to review',
      '⚡ 2 items to review',
      null
    ]);
  });

  it('says what an empty tab holds', () => {
    const calls = { updates: queue().updates.filter((update) => update.source === 'call_extraction'), unlinkedCalls: [] };
    expect(boardEmptyText(calls, 'email')).toBe('No email updates in this tab.');
    expect(boardEmptyText({ updates: [], unlinkedCalls: [] }, 'all')).toBe('Nothing waiting for review. Voro proposes updates after calls, email sync, and revival.');
    expect(boardEmptyText({ ...calls, unlinkedCalls: queue().unlinkedCalls }, 'email')).toBeNull();
  });

  it('orders groups needing linking, then without account, then by company', () => {
    expect(boardGroups(queue().updates, 'all', 'all').map(groupTitle)).toEqual(['Needs linking · Kim Ode', 'No account', 'Acme · Dana Reyes']);
    expect(boardGroups(queue().updates, 'email', 'all').map((group) => group.items.map((update) => update.id))).toEqual([['u-3'], ['u-2']]);
    expect(boardGroups(queue().updates, 'all', 'unlinked').map(groupTitle)).toEqual(['Needs linking · Kim Ode']);
  });

  it('disables "Create & link" without a name, suggestion or hint', () => {
    const bare: UnlinkedCall = { ...queue().unlinkedCalls[0], suggested_name: null, suggested_email: null, suggested_company: null, participant_hints: [] };
    expect([
      mainActionDisabled(bare, null),
      mainActionDisabled(bare, { name: '  ', email: '', company: '' }),
      mainActionDisabled(bare, { name: 'Kim', email: '', company: '' }),
      mainActionDisabled({ ...bare, participant_hints: [{ email: 'kim@globex.example' }] }, null),
      mainActionDisabled({ ...bare, caller_phone: '+1 555 0100' }, null)
    ]).toEqual([true, true, false, false, false]);
  });
});

describe('CRM panel', () => {
  it('starts with the contacts and the queue, and lists the tasks', async () => {
    const { panel, fake } = panelWith();
    await panel.start();
    panel.showSection('tasks');
    await settle();
    expect(panel.tasks.map((task) => task.id)).toEqual(['t-legal', 't-pricing']);
    expect(panel.members.map((member) => member.user_id)).toEqual(['user-ada', 'user-dana']);
    expect([panel.contacts.length, panel.queue.updates.length, panel.queue.unlinkedCalls.length]).toEqual([2, 4, 2]);
    expect(fake.callsOf('crm_take_pending_review_queue_filter')).toEqual([{}]);
    panel.tearDown();
  });

  it('opens the board on the pending source and on the event', async () => {
    const { panel, fake } = panelWith(routes(), { crm_take_pending_review_queue_filter: answer('crm_take_pending_review_queue_filter#revival') });
    await panel.start();
    expect([panel.boardOpen, panel.sourceTab, panel.section]).toEqual([true, 'revival', 'review']);
    fake.push('voro://crm-review-queue', { source_filter: 'email_sync' });
    await settle();
    expect(panel.sourceTab).toBe('email');
    panel.tearDown();
  });

  it('creates a task, keeps the list sorted by due time and empties the form', async () => {
    const { panel, fake } = panelWith(routes(contractByArgs(['crm_api#create_task']).byArgs));
    panel.showSection('tasks');
    await settle();
    panel.form = form({ title: 'Send the security questionnaire', due: '2026-03-06T10:00', customer: 'c/1', tags: 'security, legal' });
    await panel.saveTask();
    const post = fake.callsOf('crm_api').find((call) => call.method === 'POST');
    expect(post?.body).toMatchObject({ due_at: new Date('2026-03-06T10:00').toISOString(), tags: ['security', 'legal'], source: 'manual', contact_id: 'c/1' });
    expect(panel.tasks.map((task) => task.id)).toEqual(['t-legal', 't-new', 't-pricing']);
    expect([panel.form.title, panel.editingId, panel.formError]).toEqual(['', null, '']);
  });

  it('deleting a call takes its notes out of the list at once', async () => {
    const { panel } = panelWith(routes([{ args: { method: 'DELETE', path: '/v1/calls/c%2F1' }, answer: { result: null } }]));
    panel.showSection('notes');
    await settle();
    panel.openDeleteDialog('c/1', 'Acme renewal');
    const deleting = panel.deleteCall();
    expect(panel.deleteDialog?.deleting).toBe(true);
    await deleting;
    expect([panel.deleteDialog, panel.notes.map((note) => note.id)]).toEqual([null, ['n-2']]);
  });

  it('keeps an update whose action failed and drops one that was applied', async () => {
    const { panel } = panelWith(
      routes([
        { args: { method: 'POST', path: '/v1/review/updates/u%2F1/apply' }, answer: { result: { ...queue().updates[0], status: 'applied' } } },
        { args: { method: 'POST', path: '/v1/review/updates/u-2/dismiss' }, answer: { error: 'service down' } }
      ])
    );
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await panel.loadQueue();
    const [first, second] = panel.queue.updates;
    await panel.actOnUpdate(second, 'dismiss');
    await panel.actOnUpdate(first, 'apply');
    expect(panel.queue.updates.map((update) => update.id)).toEqual(['u-2', 'u-3', 'u-4']);
    expect(warned).toHaveBeenCalledWith('record update action failed', expect.anything());
  });

  it('disqualifies with "not_icp" unless a reason was chosen', async () => {
    const { panel, fake } = panelWith(routes([{ args: { method: 'POST', path: '/v1/crm/contacts/k-prov/lifecycle' }, answer: { result: null } }]));
    await panel.loadQueue();
    const caller = panel.queue.unlinkedCalls[1];
    await panel.transition(caller, 'disqualified');
    panel.disqualifyReasons = { 'k-prov': 'spam' };
    await panel.transition(caller, 'disqualified');
    const bodies = fake.callsOf('crm_api').filter((call) => String(call.path).endsWith('/lifecycle')).map((call) => call.body);
    expect(bodies).toEqual([
      { action: 'disqualified', reason: 'not_icp', merge_into_contact_id: null },
      { action: 'disqualified', reason: 'spam', merge_into_contact_id: null }
    ]);
  });

  it('never shows a list the previous account asked for', async () => {
    vi.useFakeTimers();
    const slow = { ...answer('crm_api#crm_tasks'), afterMs: 40 };
    const { panel, fake } = panelWith(routes([{ args: { method: 'GET', path: '/v1/crm/actions' }, answer: slow }]));
    const started = panel.start();
    await vi.advanceTimersByTimeAsync(5);
    await started;
    panel.showSection('tasks');
    await vi.advanceTimersByTimeAsync(5);
    fake.push('auth:signed-out', null);
    await vi.advanceTimersByTimeAsync(5);
    fake.push('auth:signed-in', null);
    await vi.advanceTimersByTimeAsync(100);
    expect([panel.tasks, panel.loading, panel.section]).toEqual([[], false, 'tasks']);
    expect(panel.contacts.length).toBe(2);
    panel.tearDown();
    vi.useRealTimers();
  });
});
