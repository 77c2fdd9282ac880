import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createNotesDraft, type NotesDraftOptions, type NotesSnapshot } from './notesDraft';

/** A service that answers when the test says so. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function setup(overrides: Partial<NotesDraftOptions<number>> = {}) {
  const saves: { markdown: string; answer: ReturnType<typeof deferred<unknown>> }[] = [];
  const local = new Map<string, string>();
  const seen: NotesSnapshot[] = [];
  let fence = 1;
  const draft = createNotesDraft<number>({
    callId: 'c1',
    fence: 1,
    isCurrent: (taken) => taken === fence,
    loadRemote: async () => ({ markdown: 'server', updated_at: '2025-01-01T10:00:00Z' }),
    saveRemote: (_callId, markdown) => {
      const answer = deferred<unknown>();
      saves.push({ markdown, answer });
      return answer.promise;
    },
    readLocal: (callId) => local.get(callId) ?? null,
    writeLocal: (callId, markdown) => void local.set(callId, markdown),
    onChange: (snapshot) => seen.push(snapshot),
    now: () => 42,
    ...overrides
  });
  return { draft, saves, local, seen, moveFence: () => (fence += 1) };
}

describe('notes draft controller', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('keeps what was typed while the notes load', async () => {
    const remote = deferred<unknown>();
    const { draft } = setup({ loadRemote: () => remote.promise });
    const loading = draft.load();
    draft.edit('typed');
    remote.resolve({ markdown: 'server', updated_at: '2025-01-01T10:00:00Z' });
    await loading;
    expect(draft.getSnapshot()).toMatchObject({ markdown: 'typed', status: 'saving', availability: 'ready' });
  });

  it.each([
    ['a local copy', 'offline text', { markdown: 'offline text', availability: 'local' }],
    ['no local copy', null, { markdown: '', availability: 'unavailable' }]
  ])('falls back to %s when the load fails', async (_name, copy, expected) => {
    const { draft, local } = setup({ loadRemote: async () => Promise.reject('offline') });
    if (copy) local.set('c1', copy);
    await draft.load();
    expect(draft.getSnapshot()).toMatchObject({ ...expected, status: 'idle', savedAtMs: null });
  });

  it('saves 900 ms after the last edit, one save at a time, newest text last', async () => {
    const { draft, saves, local } = setup();
    draft.edit('a');
    await vi.advanceTimersByTimeAsync(899);
    draft.edit('ab');
    await vi.advanceTimersByTimeAsync(899);
    expect(saves).toHaveLength(0);
    expect(local.get('c1')).toBe('ab');
    await vi.advanceTimersByTimeAsync(1);
    expect(saves.map((save) => save.markdown)).toEqual(['ab']);

    draft.edit('abc');
    await vi.advanceTimersByTimeAsync(900);
    expect(saves).toHaveLength(1);
    saves[0].answer.resolve({ updated_at: 'unreadable' });
    await vi.advanceTimersByTimeAsync(0);
    expect(saves.map((save) => save.markdown)).toEqual(['ab', 'abc']);
    saves[1].answer.resolve({ updated_at: '2025-01-01T10:00:00Z' });
    await vi.advanceTimersByTimeAsync(0);
    expect(draft.getSnapshot()).toMatchObject({ status: 'saved', savedAtMs: Date.parse('2025-01-01T10:00:00Z') });
  });

  it('after a failed save shows the issue, and the next edit retries with its own text', async () => {
    const { draft, saves } = setup();
    draft.edit('first');
    void draft.flush();
    saves[0].answer.reject('offline');
    await vi.advanceTimersByTimeAsync(0);
    expect(draft.getSnapshot().status).toBe('error');

    draft.edit('second');
    await vi.advanceTimersByTimeAsync(900);
    expect(saves.map((save) => save.markdown)).toEqual(['first', 'second']);
  });

  it('a failed save with newer typing goes on with the newer text without showing the issue', async () => {
    const { draft, saves, seen } = setup();
    draft.edit('old');
    void draft.flush();
    draft.edit('newer');
    saves[0].answer.reject('offline');
    await vi.advanceTimersByTimeAsync(0);
    expect(saves.map((save) => save.markdown)).toEqual(['old', 'newer']);
    expect(seen.map((snapshot) => snapshot.status)).not.toContain('error');
  });

  it('drops the pending save when its call or account has gone', async () => {
    const { draft, saves, moveFence } = setup();
    draft.edit('for the old call');
    moveFence();
    await vi.advanceTimersByTimeAsync(900);
    expect(saves).toHaveLength(0);
    draft.edit('ignored');
    expect(draft.getSnapshot().markdown).toBe('for the old call');
  });
});
