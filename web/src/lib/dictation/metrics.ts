import { invoke } from '$lib/bridge/native';
import { errorMessageOf } from '$lib/errors/errorText';
import { StorageKey } from '$lib/storage/keys';
import { readJson, storageAvailable } from '$lib/storage/localStore';
import { dictationMemory, notifyDictationUpdated } from './memory';

/** Dictation usage per team, kept in local storage, and the figures shown from it. */

export interface DictationMetrics {
  words: number;
  speakingMs: number;
  /** Local dates "YYYY-MM-DD", oldest first. */
  days: string[];
}

export interface DictationSummary extends DictationMetrics {
  lastText: string;
}

export const MAX_METRIC_DAYS = 90;
const TYPING_WORDS_PER_MINUTE = 40;
const MINUTE_MS = 60_000;

const metricsKey = (teamId: string) => `${StorageKey.dictationMetrics}.${teamId}`;
const emptyMetrics = (): DictationMetrics => ({ words: 0, speakingMs: 0, days: [] });
const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? Math.max(0, value) : 0);

export function readDictationMetrics(teamId: string | null): DictationMetrics {
  if (!teamId) return emptyMetrics();
  const stored = readJson(metricsKey(teamId));
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return emptyMetrics();
  const record = stored as Record<string, unknown>;
  const days = Array.isArray(record.days) ? record.days.filter((day): day is string => typeof day === 'string') : [];
  return { words: count(record.words), speakingMs: count(record.speakingMs), days: days.slice(-MAX_METRIC_DAYS) };
}

/** The local calendar date of a moment, as stored in `days`. */
export function localDate(at: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === '' ? 0 : trimmed.split(/\s+/u).length;
}

function log(message: string): void {
  invoke('notch_log', { message: `dictation-metrics: ${message}` }).catch(() => {});
}

function writeDictationMetrics(teamId: string | null, metrics: DictationMetrics): void {
  if (!teamId) return log('write skipped — no team id at dictation time');
  if (!storageAvailable()) return log('write skipped — localStorage unavailable');
  try {
    localStorage.setItem(metricsKey(teamId), JSON.stringify(metrics));
    log(`wrote ${metrics.words} words, ${metrics.days.length} day(s)`);
  } catch (error) {
    log(`write failed — ${errorMessageOf(error)}`);
  }
}

export function dictationSummary(teamId: string | null): DictationSummary {
  const last = dictationMemory.last;
  const lastText = teamId && last && last.teamId === teamId ? last.text : '';
  return { ...readDictationMetrics(teamId), lastText };
}

/** Adds one finished dictation to the team's record and remembers it as the last one. */
export function recordDictation(teamId: string | null, text: string, elapsedMs: number, completedAt: Date = new Date()): DictationSummary {
  const stored = readDictationMetrics(teamId);
  const today = localDate(completedAt);
  const days = stored.days.includes(today) ? stored.days : [...stored.days, today];
  writeDictationMetrics(teamId, {
    words: stored.words + wordCount(text),
    speakingMs: stored.speakingMs + Math.max(0, elapsedMs),
    days: days.slice(-MAX_METRIC_DAYS)
  });
  keepLastDictation(teamId, text);
  return dictationSummary(teamId);
}

/** Remembers a text as the last dictation, where the dictation panel offers it to copy. */
export function keepLastDictation(teamId: string | null, text: string): void {
  dictationMemory.last = { teamId, text };
  notifyDictationUpdated();
}

export function forgetLastDictation(teamId: string | null): void {
  if (dictationMemory.last?.teamId !== teamId) return;
  dictationMemory.last = null;
  notifyDictationUpdated();
}

export function wordsPerMinute({ words, speakingMs }: DictationMetrics): number {
  if (words <= 0 || speakingMs < 1000) return 0;
  return Math.round(words / (speakingMs / MINUTE_MS));
}

/** Typing time at 40 words per minute minus the time spoken, in milliseconds. */
export function timeSavedMs({ words, speakingMs }: DictationMetrics): number {
  return Math.max(0, (words / TYPING_WORDS_PER_MINUTE) * MINUTE_MS - speakingMs);
}

/** Consecutive days with dictation, ending today or, when nothing was dictated today yet, yesterday. */
export function dictationStreak(days: string[], today: Date = new Date()): number {
  const present = new Set(days);
  const day = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  if (!present.has(localDate(day))) day.setDate(day.getDate() - 1);
  let streak = 0;
  while (present.has(localDate(day))) {
    streak += 1;
    day.setDate(day.getDate() - 1);
  }
  return streak;
}
