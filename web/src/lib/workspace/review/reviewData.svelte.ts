import { isRecord, textOrNull } from '$lib/bridge/events';
import { userErrorText } from '$lib/errors/errorText';
import { asList, crmRequest, pathId } from '$lib/workspace/crm';
import type { ReviewItem } from '$lib/review/proposals';

/**
 * The decision queue's data, shared by the Review tab and Home's counts: proposed updates, calls to link, recent
 * caller resolutions, applied history and tasks. Every change goes through here so both see the same lists.
 */

export const REVIEW_LOAD_FAILED = 'Could not load review queue — try again.';
export const APPLY_FAILED = 'Voro could not apply that change.';

export interface ReviewUpdate extends ReviewItem {
  id: string;
  error?: string | null;
  contact_id?: string | null;
  company_id?: string | null;
  interaction_at?: string | null;
  created_at?: string | null;
}

export interface UnlinkedCall {
  id: string;
  title?: string | null;
  summary?: string | null;
  started_at?: string | null;
  caller_phone?: string | null;
  suggested_name?: string | null;
  suggested_email?: string | null;
  suggested_company?: string | null;
  participant_hints?: { display_name?: string | null; email?: string | null; company_name?: string | null }[];
  lifecycle_status?: string | null;
  provisional_contact_id?: string | null;
}

export interface CallerResolution {
  contact_id?: string | null;
  contact_name?: string | null;
  resolution?: string | null;
  reason?: string | null;
  transitioned_at?: string | null;
}

export interface AppliedEntry {
  id: string;
  kind: string;
  summary: string;
  source: string;
  created_at: string;
}

export interface ReviewTask {
  id: string;
  title?: string | null;
  due_at?: string | null;
  completed?: boolean;
  [field: string]: unknown;
}

export interface BatchOutcome {
  applied: string[];
  failed: { id: string; error: string }[];
}

const withId = <T>(value: unknown): value is T & { id: string } => isRecord(value) && typeof value.id === 'string' && value.id !== '';

function readApplied(value: unknown): AppliedEntry | null {
  if (!isRecord(value) || typeof value.id !== 'string' || value.id === '') return null;
  const text = (key: string) => textOrNull(value[key]) ?? '';
  return { id: value.id, kind: text('kind'), summary: text('summary'), source: text('source'), created_at: text('created_at') };
}

/** An apply answer counts only when the service says it was applied. */
export function appliedOrThrow(answer: unknown): Record<string, unknown> {
  if (isRecord(answer) && answer.status === 'applied') return answer;
  const error = isRecord(answer) ? textOrNull(answer.error) : null;
  throw new Error(error?.trim() || APPLY_FAILED);
}

export const applyUpdate = async (id: string) => appliedOrThrow(await crmRequest('POST', `/v1/review/updates/${pathId(id)}/apply`));
export const dismissUpdate = (id: string) => crmRequest('POST', `/v1/review/updates/${pathId(id)}/dismiss`);

export class ReviewData {
  updates: ReviewUpdate[] = $state([]);
  unlinkedCalls: UnlinkedCall[] = $state([]);
  resolutions: CallerResolution[] = $state([]);
  applied: AppliedEntry[] = $state([]);
  tasks: ReviewTask[] = $state([]);
  pendingCount = $state(0);
  loading = $state(false);
  error = $state('');
  private request = 0;

  constructor(
    private readonly onCount: (count: number) => void = () => {},
    private readonly now: () => number = Date.now
  ) {}

  /** Pending decisions as the notch's badge counts them. */
  get count(): number {
    return this.pendingCount + this.unlinkedCalls.length;
  }

  reportCount(): void {
    this.onCount(this.count);
  }

  async load(): Promise<boolean> {
    const request = ++this.request;
    this.loading = true;
    this.error = '';
    try {
      const [queue, applied, tasks] = await Promise.all([
        crmRequest('GET', '/v1/review/queue?status=proposed&limit=200'),
        crmRequest('GET', '/v1/review/updates?status=applied&limit=20').catch(() => []),
        crmRequest('GET', '/v1/crm/actions').catch(() => [])
      ]);
      if (request !== this.request) return false;
      const fields = isRecord(queue) ? queue : {};
      this.updates = asList(fields.updates).filter(withId<ReviewUpdate>);
      this.unlinkedCalls = asList(fields.unlinked_calls).filter(withId<UnlinkedCall>);
      this.resolutions = asList(fields.recent_caller_resolutions).filter(isRecord) as CallerResolution[];
      this.pendingCount = typeof fields.pending_count === 'number' ? fields.pending_count : this.updates.filter((u) => u.status === 'proposed').length;
      this.applied = asList(applied).map(readApplied).filter((entry): entry is AppliedEntry => entry !== null);
      this.tasks = asList(tasks).filter(withId<ReviewTask>);
      this.reportCount();
      return true;
    } catch (error) {
      if (request !== this.request) return false;
      this.error = userErrorText(error, REVIEW_LOAD_FAILED);
      this.clear();
      return false;
    } finally {
      if (request === this.request) this.loading = false;
    }
  }

  private remember(update: ReviewUpdate): void {
    this.applied = [
      { id: update.id, kind: update.kind, summary: update.summary ?? '', source: update.source, created_at: new Date(this.now()).toISOString() },
      ...this.applied
    ];
  }

  private drop(ids: Set<string>): void {
    const before = this.updates.filter((update) => ids.has(update.id) && update.status === 'proposed').length;
    this.updates = this.updates.filter((update) => !ids.has(update.id));
    this.pendingCount = Math.max(0, this.pendingCount - before);
  }

  /** Applies one update; the service's refusal is an error with its text. */
  async applyOne(id: string): Promise<Record<string, unknown>> {
    const answer = await applyUpdate(id);
    const update = this.updates.find((candidate) => candidate.id === id);
    if (update) this.remember(update);
    this.drop(new Set([id]));
    this.reportCount();
    return answer;
  }

  /** Applies several at once: the applied leave, the others stay marked failed with their error. */
  async applyMany(ids: string[]): Promise<BatchOutcome> {
    const answer = await crmRequest('POST', '/v1/review/updates/apply', { ids });
    const results = asList(isRecord(answer) ? answer.results : undefined).filter(isRecord);
    const applied = results.filter((result) => result.status === 'applied').map((result) => String(result.id));
    const appliedSet = new Set(applied);
    const failed = ids
      .filter((id) => !appliedSet.has(id))
      .map((id) => ({ id, error: textOrNull(results.find((result) => result.id === id)?.error) ?? APPLY_FAILED }));
    for (const id of applied) {
      const update = this.updates.find((candidate) => candidate.id === id);
      if (update) this.remember(update);
    }
    this.drop(appliedSet);
    const failures = new Map(failed.map((entry) => [entry.id, entry.error]));
    this.updates = this.updates.map((update) => (failures.has(update.id) ? { ...update, status: 'failed', error: failures.get(update.id) } : update));
    this.reportCount();
    return { applied, failed };
  }

  async dismiss(id: string): Promise<void> {
    await dismissUpdate(id);
    this.drop(new Set([id]));
    this.reportCount();
  }

  async undo(id: string): Promise<void> {
    await dismissUpdate(id);
    this.applied = this.applied.filter((entry) => entry.id !== id);
  }

  removeCall(id: string): void {
    this.unlinkedCalls = this.unlinkedCalls.filter((call) => call.id !== id);
    this.reportCount();
  }

  clear(): void {
    this.updates = [];
    this.unlinkedCalls = [];
    this.resolutions = [];
    this.applied = [];
    this.tasks = [];
    this.pendingCount = 0;
  }

  reset(): void {
    this.request += 1;
    this.clear();
    this.loading = false;
    this.error = '';
  }
}
