import { invoke, listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents, isRecord } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';
import {
  contactLifecycle,
  createContactAndLink,
  createProvisionalContact,
  dismissCallLinking,
  linkCallToContact,
  suggestedIdentity
} from '$lib/review/callRecords';
import { crmRequest, pathId } from '$lib/workspace/crm';
import {
  emptyTaskForm,
  readContacts,
  readMeetings,
  readMembers,
  readNotes,
  readTask,
  readTasks,
  sortByDue,
  taskBody,
  taskFormFrom,
  type CallNote,
  type CrmContact,
  type CrmTask,
  type Meeting,
  type TaskForm,
  type TeamMember
} from './tasks';
import {
  EMPTY_QUEUE,
  callIdentity,
  isProvisionalWithContact,
  readRecordUpdate,
  readReviewQueue,
  sourceTabFor,
  type CallForm,
  type Grouping,
  type RecordUpdate,
  type ReviewQueue,
  type SourceTab,
  type UnlinkedCall
} from './reviewBoard';

/**
 * The CRM panel's state and operations: open tasks, meetings and call notes on the left, the task editor on the
 * right, and the review board of proposed updates and unlinked calls. Sign-in and sign-out reset everything; every
 * answer is checked against the reset generation taken before its request, so nothing loaded for one account can
 * land in the lists of the next.
 */

export type CrmSection = 'tasks' | 'meetings' | 'notes' | 'review';
const SECTIONS: readonly CrmSection[] = ['tasks', 'meetings', 'notes', 'review'];

export const CrmReviewQueueEvent = 'voro://crm-review-queue';

export const normalizeCrmSection = (view: unknown): CrmSection => (SECTIONS.includes(view as CrmSection) ? (view as CrmSection) : 'tasks');

export const DEMO_READY = 'Demo customer Jane Doe is ready.';

export interface DeleteDialog {
  callId: string;
  name: string;
  deleting: boolean;
  error: string;
}

const warn = (message: string, error: unknown) => console.warn(message, error);

export class CrmPanelModel {
  section = $state<CrmSection>('tasks');
  boardOpen = $state(false);
  loading = $state(false);
  listError = $state('');

  tasks = $state<CrmTask[]>([]);
  members = $state<TeamMember[]>([]);
  meetings = $state<Meeting[]>([]);
  notes = $state<CallNote[]>([]);
  contacts = $state<CrmContact[]>([]);

  form = $state<TaskForm>(emptyTaskForm(Date.now()));
  editingId = $state<string | null>(null);
  formError = $state('');
  saving = $state(false);
  completingId = $state<string | null>(null);

  queue = $state<ReviewQueue>(EMPTY_QUEUE);
  sourceTab = $state<SourceTab>('all');
  grouping = $state<Grouping>('all');
  actingUpdateId = $state<string | null>(null);
  actingCallId = $state<string | null>(null);
  formCallId = $state<string | null>(null);
  callForm = $state<CallForm>({ name: '', email: '', company: '' });
  disqualifyReasons = $state<Record<string, string>>({});
  mergeTargets = $state<Record<string, string>>({});

  deleteDialog = $state<DeleteDialog | null>(null);
  demoMessage = $state('');
  demoLoading = $state(false);

  private generation = 0;
  private unlisten: UnlistenFn | null = null;
  private tornDown = false;

  constructor(private readonly now: () => number = Date.now) {
    this.form = emptyTaskForm(now());
  }

  async start(): Promise<void> {
    const stop = await listenAll([
      [
        AuthEvents.signedIn,
        () => {
          this.reset();
          void this.loadContacts();
          void this.loadQueue();
        }
      ],
      [AuthEvents.signedOut, () => this.reset()],
      [CrmReviewQueueEvent, (payload) => this.openBoard(sourceTabFor(isRecord(payload) ? payload.source_filter : null))]
    ]);
    if (this.tornDown) {
      stop();
      return;
    }
    this.unlisten = stop;
    const generation = this.generation;
    try {
      const pending = await invoke<unknown>('crm_take_pending_review_queue_filter');
      if (generation === this.generation && typeof pending === 'string' && pending !== '') this.openBoard(sourceTabFor(pending));
    } catch {
      // Nothing was asked for while no view was open.
    }
    void this.loadContacts();
    void this.loadQueue();
  }

  tearDown(): void {
    this.tornDown = true;
    this.generation += 1;
    this.unlisten?.();
    this.unlisten = null;
  }

  private current(generation: number): boolean {
    return !this.tornDown && generation === this.generation;
  }

  reset(): void {
    this.generation += 1;
    this.tasks = [];
    this.members = [];
    this.meetings = [];
    this.notes = [];
    this.contacts = [];
    this.queue = EMPTY_QUEUE;
    this.demoMessage = '';
    this.demoLoading = false;
    this.deleteDialog = null;
    this.sourceTab = 'all';
    this.grouping = 'all';
    this.boardOpen = false;
    this.section = 'tasks';
    this.loading = false;
    this.listError = '';
    this.saving = false;
    this.completingId = null;
    this.actingUpdateId = null;
    this.actingCallId = null;
    this.formCallId = null;
    this.disqualifyReasons = {};
    this.mergeTargets = {};
    this.newTask();
  }

  showSection(view: unknown): void {
    const section = normalizeCrmSection(view);
    if (section === 'review') {
      this.openBoard(this.sourceTab);
      return;
    }
    this.boardOpen = false;
    this.section = section;
    void this.loadSection(section);
  }

  openBoard(tab: SourceTab): void {
    this.sourceTab = tab;
    this.section = 'review';
    this.boardOpen = true;
    void this.loadQueue();
  }

  closeBoard(): void {
    this.boardOpen = false;
    void this.loadQueue();
  }

  async loadSection(section: CrmSection): Promise<void> {
    const generation = this.generation;
    this.loading = true;
    this.listError = '';
    try {
      if (section === 'tasks') {
        const [tasks, members] = await Promise.all([
          crmRequest('GET', '/v1/crm/actions'),
          crmRequest('GET', '/v1/team/members').catch(() => null)
        ]);
        if (!this.current(generation)) return;
        this.tasks = readTasks(tasks);
        this.members = readMembers(members);
      } else if (section === 'meetings') {
        const history = await crmRequest('GET', '/v1/calls/history?limit=50');
        if (!this.current(generation)) return;
        this.meetings = readMeetings(history);
      } else if (section === 'notes') {
        const notes = await crmRequest('GET', '/v1/crm/call-notes');
        if (!this.current(generation)) return;
        this.notes = readNotes(notes);
      }
    } catch (error) {
      if (this.current(generation)) this.listError = errorMessageOf(error);
    } finally {
      if (this.current(generation)) this.loading = false;
    }
  }

  async loadContacts(): Promise<void> {
    const generation = this.generation;
    let contacts: CrmContact[] = [];
    try {
      contacts = readContacts(await crmRequest('GET', '/v1/crm/contacts'));
    } catch {
      // The lists that name contacts fall back to their generic words.
    }
    if (this.current(generation)) this.contacts = contacts;
  }

  async loadQueue(): Promise<void> {
    const generation = this.generation;
    let queue = EMPTY_QUEUE;
    try {
      queue = readReviewQueue(await crmRequest('GET', '/v1/review/queue?status=proposed&limit=100'));
    } catch {
      // An unreadable queue shows as an empty one.
    }
    if (this.current(generation)) this.queue = queue;
  }

  newTask(): void {
    this.form = emptyTaskForm(this.now());
    this.editingId = null;
    this.formError = '';
  }

  openTask(task: CrmTask): void {
    this.form = taskFormFrom(task);
    this.editingId = task.id;
    this.formError = '';
  }

  async saveTask(): Promise<void> {
    if (this.saving) return;
    const built = taskBody(this.form);
    if ('error' in built) {
      this.formError = built.error;
      return;
    }
    const generation = this.generation;
    const editing = this.editingId;
    this.saving = true;
    this.formError = '';
    try {
      const answer = editing
        ? await crmRequest('PATCH', `/v1/crm/actions/${pathId(editing)}`, built.body)
        : await crmRequest('POST', '/v1/crm/actions', built.body);
      if (!this.current(generation)) return;
      const task = readTask(answer);
      if (task && editing) this.tasks = this.tasks.map((existing) => (existing.id === editing ? task : existing));
      else if (task) this.tasks = sortByDue([...this.tasks, task]);
      this.newTask();
    } catch (error) {
      if (this.current(generation)) this.formError = errorMessageOf(error);
    } finally {
      if (this.current(generation)) this.saving = false;
    }
  }

  async completeTask(task: CrmTask): Promise<void> {
    if (this.completingId !== null) return;
    const generation = this.generation;
    this.completingId = task.id;
    try {
      await crmRequest('POST', `/v1/crm/actions/${pathId(task.id)}/complete`);
      if (!this.current(generation)) return;
      this.tasks = this.tasks.filter((existing) => existing.id !== task.id);
      if (this.editingId === task.id) this.newTask();
    } catch (error) {
      warn('complete action failed', error);
    } finally {
      if (this.current(generation)) this.completingId = null;
    }
  }

  openDeleteDialog(callId: string, name: string): void {
    this.deleteDialog = { callId, name, deleting: false, error: '' };
  }

  closeDeleteDialog(): void {
    if (this.deleteDialog?.deleting) return;
    this.deleteDialog = null;
  }

  async deleteCall(): Promise<void> {
    const dialog = this.deleteDialog;
    if (!dialog || dialog.deleting) return;
    const generation = this.generation;
    dialog.deleting = true;
    dialog.error = '';
    try {
      await crmRequest('DELETE', `/v1/calls/${pathId(dialog.callId)}`);
      if (!this.current(generation)) return;
      const callId = dialog.callId;
      this.deleteDialog = null;
      this.meetings = this.meetings.filter((meeting) => meeting.id !== callId);
      this.notes = this.notes.filter((note) => note.call_id !== callId);
      this.queue = { ...this.queue, unlinkedCalls: this.queue.unlinkedCalls.filter((call) => call.id !== callId) };
      if (!this.boardOpen && (this.section === 'meetings' || this.section === 'notes')) void this.loadSection(this.section);
    } catch (error) {
      if (this.current(generation) && this.deleteDialog === dialog) {
        dialog.error = errorMessageOf(error);
        dialog.deleting = false;
      }
    }
  }

  async seedDemo(): Promise<void> {
    if (this.demoLoading) return;
    const generation = this.generation;
    this.demoLoading = true;
    this.demoMessage = '';
    try {
      await invoke('crm_seed_demo');
      if (!this.current(generation)) return;
      await this.loadContacts();
      if (this.current(generation)) this.demoMessage = DEMO_READY;
    } catch (error) {
      if (this.current(generation)) this.demoMessage = errorMessageOf(error);
    } finally {
      if (this.current(generation)) this.demoLoading = false;
    }
  }

  async actOnUpdate(update: RecordUpdate, action: 'apply' | 'dismiss'): Promise<void> {
    if (this.actingUpdateId !== null) return;
    const generation = this.generation;
    this.actingUpdateId = update.id;
    try {
      const answer = readRecordUpdate(await crmRequest('POST', `/v1/review/updates/${pathId(update.id)}/${action}`));
      if (!this.current(generation)) return;
      const updates = this.queue.updates.flatMap((existing) => {
        if (existing.id !== update.id) return [existing];
        if (answer && answer.status === 'proposed') return [answer];
        return [];
      });
      this.queue = { ...this.queue, updates };
      if (answer?.status === 'applied') void this.loadContacts();
    } catch (error) {
      warn('record update action failed', error);
    } finally {
      if (this.current(generation)) this.actingUpdateId = null;
    }
  }

  openCallForm(call: UnlinkedCall): void {
    const suggested = suggestedIdentity(call);
    this.formCallId = call.id;
    this.callForm = { name: suggested.name, email: suggested.email, company: suggested.company };
  }

  private formOf(call: UnlinkedCall): CallForm | null {
    return this.formCallId === call.id ? this.callForm : null;
  }

  private dropCall(callId: string): void {
    this.queue = { ...this.queue, unlinkedCalls: this.queue.unlinkedCalls.filter((call) => call.id !== callId) };
    if (this.formCallId === callId) this.formCallId = null;
  }

  /** Runs one action on an unlinked call at a time; answers whether it ran to the end for this generation. */
  private async actOnCall(call: UnlinkedCall, failure: string, work: () => Promise<void>): Promise<void> {
    if (this.actingCallId !== null) return;
    const generation = this.generation;
    this.actingCallId = call.id;
    try {
      await work();
    } catch (error) {
      warn(failure, error);
    } finally {
      if (this.current(generation)) this.actingCallId = null;
    }
  }

  mainCallAction(call: UnlinkedCall): Promise<void> {
    const person = callIdentity(call, this.formOf(call));
    const generation = this.generation;
    return this.actOnCall(call, 'create and link call failed', async () => {
      if (call.caller_phone) {
        await createProvisionalContact(call.id, person.name);
        if (!this.current(generation)) return;
        void this.loadQueue();
      } else {
        await createContactAndLink(call.id, person.name, person.email, person.company || null);
        if (!this.current(generation)) return;
        this.dropCall(call.id);
      }
      void this.loadContacts();
    });
  }

  dismissCall(call: UnlinkedCall): Promise<void> {
    const generation = this.generation;
    return this.actOnCall(call, 'dismiss unlinked call failed', async () => {
      await dismissCallLinking(call.id);
      if (this.current(generation)) this.dropCall(call.id);
    });
  }

  linkCall(call: UnlinkedCall, contactId: string): Promise<void> {
    if (contactId === '') return Promise.resolve();
    const generation = this.generation;
    return this.actOnCall(call, 'link call failed', async () => {
      await linkCallToContact(call.id, contactId);
      if (this.current(generation)) this.dropCall(call.id);
    });
  }

  transition(call: UnlinkedCall, action: 'qualified' | 'disqualified' | 'merged'): Promise<void> {
    if (!isProvisionalWithContact(call)) return Promise.resolve();
    const contactId = call.provisional_contact_id as string;
    const mergeInto = this.mergeTargets[contactId] ?? '';
    if (action === 'merged' && mergeInto === '') return Promise.resolve();
    const generation = this.generation;
    return this.actOnCall(call, 'caller lifecycle transition failed', async () => {
      if (action === 'disqualified') await contactLifecycle(contactId, action, this.disqualifyReasons[contactId] ?? 'not_icp');
      else if (action === 'merged') await contactLifecycle(contactId, action, null, mergeInto);
      else await contactLifecycle(contactId, action);
      if (!this.current(generation)) return;
      void this.loadQueue();
      void this.loadContacts();
    });
  }
}
