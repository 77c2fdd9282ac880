import { WindowEvent } from '$lib/storage/keys';

/**
 * What this window remembers of dictation in memory: the last dictated text, the vocabulary and the writing
 * preferences last received per team. All of it belongs to the signed-in team and is dropped when the team changes
 * or the user signs out.
 */

export interface LastDictation {
  teamId: string | null;
  text: string;
}

export interface WritingPreferences {
  self_correction: boolean;
  remove_fillers: boolean;
  app_formatting: boolean;
  selected_text_editing: boolean;
  language: string;
  style_note: string;
  [field: string]: unknown;
}

export const DEFAULT_WRITING_PREFERENCES: WritingPreferences = {
  self_correction: true,
  remove_fillers: true,
  app_formatting: true,
  selected_text_editing: true,
  language: 'auto',
  style_note: ''
};

export const dictationMemory = {
  last: null as LastDictation | null,
  vocabulary: new Map<string, string[]>(),
  preferences: new Map<string, WritingPreferences>(),
  preferencesLoaded: new Set<string>()
};

export function notifyDictationUpdated(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(WindowEvent.dictationUpdated));
}

/** Forgets the last dictation and the vocabulary cache (team change and sign-out). */
export function clearDictationMemory(): void {
  dictationMemory.last = null;
  dictationMemory.vocabulary.clear();
  notifyDictationUpdated();
}

/** Drops the cached writing preferences of one team, or of every team when none is given. */
export function clearWritingPreferences(teamId?: string | null): void {
  const team = teamId?.trim() ?? '';
  if (team === '') {
    dictationMemory.preferences.clear();
    dictationMemory.preferencesLoaded.clear();
    return;
  }
  dictationMemory.preferences.delete(team);
  dictationMemory.preferencesLoaded.delete(team);
}
