import { isRecord, textOrNull } from '$lib/bridge/events';
import { crmRequest, pathId } from '$lib/workspace/crm';
import { meetingNotesKey } from '$lib/storage/keys';
import { readText, writeText } from '$lib/storage/localStore';
import type { NotesSaveState } from './viewHelpers';

/**
 * The user's own notes of a live call: every edit is kept locally at once and saved to the service 900 ms after
 * the last one, one save at a time, the newest text always winning. Both views of a live call keep their notes
 * through one of these per call; a save whose call or account has gone is dropped, never sent to the wrong call.
 */

export type NotesAvailability = 'loading' | 'ready' | 'local' | 'unavailable';

export interface NotesSnapshot {
  markdown: string;
  status: NotesSaveState;
  savedAtMs: number | null;
  availability: NotesAvailability;
}

export interface NotesDraftOptions<F> {
  callId: string;
  fence: F;
  isCurrent: (fence: F) => boolean;
  loadRemote: (callId: string) => Promise<unknown>;
  saveRemote: (callId: string, markdown: string) => Promise<unknown>;
  readLocal: (callId: string) => string | null;
  writeLocal: (callId: string, markdown: string) => void;
  onChange: (snapshot: NotesSnapshot) => void;
  onSaveFailed?: (error: unknown) => void;
  debounceMs?: number;
  now?: () => number;
}

export interface NotesDraft {
  load(): Promise<void>;
  edit(markdown: string): void;
  flush(): Promise<void>;
  invalidate(): void;
  dispose(): Promise<void>;
  getSnapshot(): NotesSnapshot;
  /** Counts this controller's edits; a load that began at another count must not replace the text. */
  revision(): number;
  /** Takes a loaded text in place of the current one without saving it. */
  adopt(fields: Omit<NotesSnapshot, 'availability'> & { availability?: NotesAvailability }): void;
}

export const NOTES_DEBOUNCE_MS = 900;

export const loadLiveCallNotes = (callId: string) => crmRequest('GET', `/v1/calls/${pathId(callId)}/notes`);

/** The live views send the text alone: which live notes went into it is the post-call editor's business. */
export const saveLiveCallNotes = (callId: string, markdown: string) =>
  crmRequest('PUT', `/v1/calls/${pathId(callId)}/notes`, { markdown });

export const readLocalNotes = (callId: string) => readText(meetingNotesKey(callId));
export const writeLocalNotes = (callId: string, markdown: string) => void writeText(meetingNotesKey(callId), markdown);

export function parseServiceTime(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

/** Reads a notes answer: its text (empty when absent) and its save time (null when unreadable). */
export function readNotesAnswer(answer: unknown): { markdown: string; savedAtMs: number | null } {
  const fields = isRecord(answer) ? answer : {};
  return { markdown: textOrNull(fields.markdown) ?? '', savedAtMs: parseServiceTime(fields.updated_at) };
}

interface PendingSave<F> {
  fence: F;
  markdown: string;
  revision: number;
}

export function createNotesDraft<F>(options: NotesDraftOptions<F>): NotesDraft {
  const debounceMs = options.debounceMs ?? NOTES_DEBOUNCE_MS;
  const now = options.now ?? Date.now;
  let snapshot: NotesSnapshot = { markdown: '', status: 'idle', savedAtMs: null, availability: 'loading' };
  let revision = 0;
  let pending: PendingSave<F> | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running: Promise<void> | null = null;
  let valid = true;
  let reporting = true;

  const current = () => valid && options.isCurrent(options.fence);

  function change(fields: Partial<NotesSnapshot>): void {
    snapshot = { ...snapshot, ...fields };
    if (reporting) options.onChange({ ...snapshot });
  }

  function stopTimer(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  async function load(): Promise<void> {
    const startedAt = revision;
    change({ availability: 'loading' });
    try {
      const answer = readNotesAnswer(await options.loadRemote(options.callId));
      if (!current() || revision !== startedAt) return;
      change({ ...answer, status: answer.savedAtMs !== null ? 'saved' : 'idle', availability: 'ready' });
    } catch {
      if (!current() || revision !== startedAt) return;
      let copy: string | null = null;
      try {
        copy = options.readLocal(options.callId);
      } catch {
        copy = null;
      }
      change({ markdown: copy ?? '', savedAtMs: null, status: 'idle', availability: copy ? 'local' : 'unavailable' });
    }
  }

  function edit(markdown: string): void {
    if (!current()) return;
    revision += 1;
    pending = { fence: options.fence, markdown, revision };
    change({ markdown, status: 'saving', availability: 'ready' });
    try {
      options.writeLocal(options.callId, markdown);
    } catch {
      // The local copy is a safety net only; the save below still runs.
    }
    stopTimer();
    timer = setTimeout(() => void flush(), debounceMs);
  }

  async function saveLoop(): Promise<void> {
    while (pending) {
      const save = pending;
      pending = null;
      if (!valid || !options.isCurrent(save.fence)) return;
      change({ status: 'saving' });
      try {
        const answer = await options.saveRemote(options.callId, save.markdown);
        if (!current()) return;
        change({ savedAtMs: readNotesAnswer(answer).savedAtMs ?? now(), status: pending ? 'saving' : 'saved', availability: 'ready' });
      } catch (error) {
        options.onSaveFailed?.(error);
        if (!current()) return;
        if (revision > save.revision && pending) {
          change({ status: 'saving' });
          continue;
        }
        pending ??= save;
        change({ status: 'error' });
        return;
      }
    }
  }

  function flush(): Promise<void> {
    stopTimer();
    if (running) return running;
    running = saveLoop().finally(() => {
      running = null;
      if (pending && snapshot.status === 'saving' && current()) setTimeout(() => void flush(), 0);
    });
    return running;
  }

  return {
    load,
    edit,
    flush,
    invalidate() {
      valid = false;
      stopTimer();
      pending = null;
    },
    dispose() {
      reporting = false;
      return flush();
    },
    getSnapshot: () => ({ ...snapshot }),
    revision: () => revision,
    adopt(fields) {
      change({ availability: 'ready', ...fields });
    }
  };
}
