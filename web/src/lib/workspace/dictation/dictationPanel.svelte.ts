import { isRecord, textOrNull } from '$lib/bridge/events';
import { DEFAULT_WRITING_PREFERENCES, dictationMemory, type WritingPreferences } from '$lib/dictation/memory';
import { dictationStreak, dictationSummary, forgetLastDictation, timeSavedMs, wordsPerMinute, type DictationSummary } from '$lib/dictation/metrics';
import {
  addVocabularyTerm,
  deleteSnippet,
  learnWritingStyle,
  loadSnippets,
  loadVocabulary,
  loadWritingPreferences,
  removeVocabularyTerm,
  saveSnippets,
  saveWritingPreferences
} from '$lib/dictation/service';

/**
 * The dictation dashboard's state for one team. Every answer is applied only when it belongs to the team it was
 * asked for: switching teams mid-request must never show another team's vocabulary, style or shortcuts.
 */

export type DictationView = 'dashboard' | 'writing' | 'snippets' | 'vocabulary';
export const MIN_STYLE_SAMPLE = 40;
export const COPIED_MS = 1_200;

export interface DictationSnippet {
  id?: string;
  title: string;
  trigger: string;
  body: string;
}

/** "{m}m" below an hour, else "{h}h {m}m", in whole minutes. */
export function savedTimeLabel(ms: number): string {
  const minutes = Math.floor(ms / 60_000);
  return minutes < 60 ? `${minutes}m` : `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

/** A save failure as the user reads it: the `error` of a JSON failure text, else the text, else a fallback. */
export function saveErrorText(error: unknown, fallback = 'Could not save that term.'): string {
  const text = (error instanceof Error ? error.message : typeof error === 'string' ? error : '').trim();
  try {
    const parsed: unknown = JSON.parse(text);
    if (isRecord(parsed) && typeof parsed.error === 'string') return parsed.error;
  } catch {
    // Not JSON: the text itself.
  }
  return text || fallback;
}

function readSnippet(value: unknown): DictationSnippet | null {
  if (!isRecord(value)) return null;
  return { id: textOrNull(value.id) ?? undefined, title: textOrNull(value.title) ?? '', trigger: textOrNull(value.trigger) ?? '', body: textOrNull(value.body) ?? '' };
}

export class DictationPanelModel {
  teamId: string | null = $state(null);
  view: DictationView = $state('dashboard');
  scope: 'personal' | 'company' = $state('personal');
  summary: DictationSummary = $state(dictationSummary(null));
  copied = $state(false);
  newTerm = $state('');
  terms: string[] = $state([]);
  preferences: WritingPreferences = $state({ ...DEFAULT_WRITING_PREFERENCES });
  sample = $state('');
  learning = $state(false);
  snippets: DictationSnippet[] = $state([]);
  form: DictationSnippet = $state({ title: '', trigger: '', body: '' });
  termsBusy = $state(false);
  preferencesBusy = $state(false);
  snippetsBusy = $state(false);
  termsError = $state('');
  preferencesError = $state('');
  snippetsError = $state('');

  constructor(private readonly now: () => Date = () => new Date()) {}

  get wpm(): number {
    return wordsPerMinute(this.summary);
  }

  get saved(): string {
    return savedTimeLabel(timeSavedMs(this.summary));
  }

  get streak(): number {
    return dictationStreak(this.summary.days, this.now());
  }

  reloadMetrics(): void {
    this.summary = dictationSummary(this.teamId);
  }

  /** A new team: everything of the previous one goes, and this team's data loads. */
  setTeam(teamId: string | null): void {
    this.teamId = teamId;
    this.reloadMetrics();
    this.terms = [];
    this.newTerm = '';
    this.termsError = this.preferencesError = this.snippetsError = '';
    this.preferences = { ...((teamId && dictationMemory.preferences.get(teamId)) || DEFAULT_WRITING_PREFERENCES) };
    this.sample = '';
    this.learning = false;
    this.snippets = [];
    this.form = { title: '', trigger: '', body: '' };
    const busy = teamId !== null;
    this.termsBusy = this.preferencesBusy = this.snippetsBusy = busy;
    if (!teamId) return;
    const same = () => this.teamId === teamId;
    void loadVocabulary(teamId)
      .then((terms) => same() && (this.terms = terms ?? []))
      .catch(() => same() && (this.termsError = 'Could not load your vocabulary.'))
      .finally(() => same() && (this.termsBusy = false));
    void loadWritingPreferences(teamId)
      .then((preferences) => same() && (this.preferences = preferences))
      .catch(() => same() && (this.preferencesError = 'Could not load dictation settings.'))
      .finally(() => same() && (this.preferencesBusy = false));
    void loadSnippets()
      .then((list) => same() && (this.snippets = list.map(readSnippet).filter((snippet): snippet is DictationSnippet => snippet !== null)))
      .catch(() => same() && (this.snippetsError = 'Could not load voice shortcuts.'))
      .finally(() => same() && (this.snippetsBusy = false));
  }

  async copyLast(): Promise<void> {
    const text = this.summary.lastText;
    if (!this.teamId || !text) return;
    await navigator.clipboard?.writeText(text).catch(() => {});
    this.copied = true;
    setTimeout(() => (this.copied = false), COPIED_MS);
  }

  clearLast(): void {
    if (!this.teamId) return;
    forgetLastDictation(this.teamId);
    this.reloadMetrics();
  }

  private async guarded(busy: 'termsBusy' | 'preferencesBusy' | 'snippetsBusy', run: (teamId: string, same: () => boolean) => Promise<void>): Promise<void> {
    const teamId = this.teamId;
    if (!teamId || this[busy]) return;
    this[busy] = true;
    const same = () => this.teamId === teamId;
    try {
      await run(teamId, same);
    } finally {
      if (same()) this[busy] = false;
    }
  }

  addTerm(): Promise<void> {
    const term = this.newTerm.trim();
    if (term === '') return Promise.resolve();
    return this.guarded('termsBusy', async (teamId, same) => {
      try {
        const terms = await addVocabularyTerm(teamId, term);
        if (!same()) return;
        this.terms = terms ?? [];
        this.newTerm = '';
        this.termsError = '';
      } catch (error) {
        if (same()) this.termsError = saveErrorText(error);
      }
    });
  }

  removeTerm(term: string): Promise<void> {
    return this.guarded('termsBusy', async (teamId, same) => {
      try {
        const terms = await removeVocabularyTerm(teamId, term);
        if (same()) this.terms = terms ?? [];
      } catch (error) {
        if (same()) this.termsError = saveErrorText(error);
      }
    });
  }

  /** Shown at once and saved; a failed save brings the previous preferences back. */
  setPreferences(change: Partial<WritingPreferences>): Promise<void> {
    const previous = this.preferences;
    const next = { ...previous, ...change };
    return this.guarded('preferencesBusy', async (teamId, same) => {
      this.preferences = next;
      try {
        const stored = await saveWritingPreferences(teamId, next);
        if (same()) {
          this.preferences = stored;
          this.preferencesError = '';
        }
      } catch (error) {
        if (!same()) return;
        this.preferences = previous;
        this.preferencesError = saveErrorText(error, 'Could not save dictation settings.');
      }
    });
  }

  async learnStyle(): Promise<void> {
    const teamId = this.teamId;
    const sample = this.sample.trim();
    if (!teamId || this.learning || sample.length < MIN_STYLE_SAMPLE) return;
    this.learning = true;
    try {
      const note = await learnWritingStyle(teamId, sample);
      if (this.teamId !== teamId) return;
      this.preferences = { ...this.preferences, style_note: note };
      this.sample = '';
    } catch (error) {
      if (this.teamId === teamId) this.preferencesError = saveErrorText(error, 'Could not learn that style.');
    } finally {
      if (this.teamId === teamId) this.learning = false;
    }
  }

  saveSnippet(): Promise<void> {
    const form = { ...this.form, title: this.form.title.trim(), trigger: this.form.trigger.trim(), body: this.form.body.trim() };
    if (!form.title || !form.trigger || !form.body) return Promise.resolve();
    return this.guarded('snippetsBusy', async (_teamId, same) => {
      try {
        const saved = readSnippet(await saveSnippets({ id: form.id ?? null, title: form.title, trigger: form.trigger, body: form.body }));
        if (!same() || !saved) return;
        this.snippets = [saved, ...this.snippets.filter((snippet) => !saved.id || snippet.id !== saved.id)];
        this.form = { title: '', trigger: '', body: '' };
        this.snippetsError = '';
      } catch (error) {
        if (same()) this.snippetsError = saveErrorText(error, 'Could not save that shortcut.');
      }
    });
  }

  deleteSnippet(snippet: DictationSnippet): Promise<void> {
    if (!snippet.id) return Promise.resolve();
    const id = snippet.id;
    return this.guarded('snippetsBusy', async (_teamId, same) => {
      try {
        await deleteSnippet(id);
        if (!same()) return;
        this.snippets = this.snippets.filter((entry) => entry.id !== id);
        if (this.form.id === id) this.form = { title: '', trigger: '', body: '' };
      } catch (error) {
        if (same()) this.snippetsError = saveErrorText(error, 'Could not delete that shortcut.');
      }
    });
  }
}
