import { isRecord } from '$lib/bridge/events';
import { asList, crmRequest, pathId } from '$lib/workspace/crm';
import { DEFAULT_WRITING_PREFERENCES, dictationMemory, type WritingPreferences } from './memory';

/**
 * The dictation routes of the Voro service: vocabulary, writing preferences, style learning, snippets and the
 * transform that polishes a transcript. Failures reach the caller unchanged; a failed change leaves the caches as
 * they were.
 */

const VOCABULARY = '/v1/dictation/vocabulary';
const PREFERENCES = '/v1/dictation/preferences';
const SNIPPETS = '/v1/dictation/snippets';

const readTerms = (answer: unknown): string[] =>
  asList(isRecord(answer) ? answer.terms : undefined).filter((term): term is string => typeof term === 'string');

async function storeVocabulary(teamId: string, request: Promise<unknown>): Promise<string[]> {
  const terms = readTerms(await request);
  dictationMemory.vocabulary.set(teamId, terms);
  return [...terms];
}

export async function loadVocabulary(teamId: string | null): Promise<string[] | null> {
  if (!teamId) return null;
  return storeVocabulary(teamId, crmRequest('GET', VOCABULARY));
}

export async function addVocabularyTerm(teamId: string | null, term: string): Promise<string[] | null> {
  if (!teamId) return null;
  const cached = dictationMemory.vocabulary.get(teamId) ?? [];
  const added = term.trim();
  const lower = added.toLowerCase();
  if (added === '' || cached.some((existing) => existing.toLowerCase() === lower)) return [...cached];
  return storeVocabulary(teamId, crmRequest('PUT', VOCABULARY, { terms: [...cached, added] }));
}

export async function removeVocabularyTerm(teamId: string | null, term: string): Promise<string[] | null> {
  if (!teamId) return null;
  const cached = dictationMemory.vocabulary.get(teamId) ?? [];
  return storeVocabulary(teamId, crmRequest('PUT', VOCABULARY, { terms: cached.filter((existing) => existing !== term) }));
}

const teamKey = (teamId: string | null | undefined) => teamId?.trim() ?? '';

function cachePreferences(teamId: string | null | undefined, preferences: WritingPreferences): WritingPreferences {
  const team = teamKey(teamId);
  if (team !== '') {
    dictationMemory.preferences.set(team, preferences);
    dictationMemory.preferencesLoaded.add(team);
  }
  return { ...preferences };
}

const readPreferences = (answer: unknown): WritingPreferences =>
  ({ ...DEFAULT_WRITING_PREFERENCES, ...(isRecord(answer) ? answer : {}) }) as WritingPreferences;

export async function loadWritingPreferences(teamId: string | null): Promise<WritingPreferences> {
  return cachePreferences(teamId, readPreferences(await crmRequest('GET', PREFERENCES)));
}

export async function saveWritingPreferences(teamId: string | null, preferences: WritingPreferences): Promise<WritingPreferences> {
  return cachePreferences(teamId, readPreferences(await crmRequest('PUT', PREFERENCES, preferences)));
}

export function currentWritingPreferences(teamId: string | null): WritingPreferences {
  return { ...(dictationMemory.preferences.get(teamKey(teamId)) ?? DEFAULT_WRITING_PREFERENCES) };
}

export function writingPreferencesLoaded(teamId: string | null): boolean {
  return dictationMemory.preferencesLoaded.has(teamKey(teamId));
}

/** Learns a style note from a sample; the team's cached preferences take it on. */
export async function learnWritingStyle(teamId: string | null, sample: string): Promise<string> {
  const answer = await crmRequest('POST', '/v1/dictation/style/learn', { sample });
  const note = isRecord(answer) && typeof answer.style_note === 'string' ? answer.style_note : '';
  const team = teamKey(teamId);
  if (team !== '') dictationMemory.preferences.set(team, { ...currentWritingPreferences(team), style_note: note });
  return note;
}

export async function loadSnippets(): Promise<unknown[]> {
  const answer = await crmRequest('GET', SNIPPETS);
  return asList(isRecord(answer) ? answer.snippets : undefined);
}

export function saveSnippets(body: unknown): Promise<unknown> {
  return crmRequest('PUT', SNIPPETS, body);
}

export function deleteSnippet(snippetId: string): Promise<unknown> {
  return crmRequest('DELETE', `${SNIPPETS}/${pathId(snippetId)}`);
}

export type TransformOperation = 'dictate' | 'rewrite' | 'correct_previous' | 'edit_selected';

export interface TransformRequest {
  text: string;
  appKind: string | null;
  selectedText?: string | null;
  previousText?: string | null;
  operation: TransformOperation;
}

/** Polishes or edits a transcript; answers the transformed text. */
export async function transformDictation(request: TransformRequest): Promise<string> {
  const answer = await crmRequest('POST', '/v1/dictation/transform', {
    text: request.text,
    app_kind: request.appKind,
    selected_text: request.selectedText || null,
    previous_text: request.previousText || null,
    operation: request.operation
  });
  if (!isRecord(answer) || typeof answer.text !== 'string') throw new Error('dictation transform returned no text');
  return answer.text;
}
