import { afterEach, describe, expect, it } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { settle } from '../../../tests/settle';
import { dictationMemory } from './memory';
import {
  dictationStreak,
  dictationSummary,
  forgetLastDictation,
  readDictationMetrics,
  recordDictation,
  timeSavedMs,
  wordsPerMinute
} from './metrics';
import { addVocabularyTerm, deleteSnippet, learnWritingStyle, loadVocabulary, removeVocabularyTerm, transformDictation } from './service';
import { isEditInstruction, isUndoCommand, trailingRewrite } from './spokenCommands';

const KEY = 'voro.dictation.metrics.team-a';
const logged = (fake: ReturnType<typeof installFakeNative>) => fake.callsOf('notch_log').map((args) => args.message);

afterEach(() => {
  dictationMemory.last = null;
  dictationMemory.vocabulary.clear();
  dictationMemory.preferences.clear();
});

describe('dictation metrics', () => {
  it('reads stored records by the tolerant rules', () => {
    const cases: [unknown, { words: number; speakingMs: number; days: string[] }][] = [
      [{ words: -4, speakingMs: 'x', days: ['2026-03-01', 7, null, '2026-03-02'] }, { words: 0, speakingMs: 0, days: ['2026-03-01', '2026-03-02'] }],
      [{ words: 12.5, speakingMs: Infinity }, { words: 12.5, speakingMs: 0, days: [] }],
      [['not', 'a', 'record'], { words: 0, speakingMs: 0, days: [] }]
    ];
    for (const [stored, expected] of cases) {
      localStorage.setItem(KEY, JSON.stringify(stored));
      expect(readDictationMetrics('team-a')).toEqual(expected);
    }
    localStorage.setItem(KEY, '{broken');
    expect(readDictationMetrics('team-a')).toEqual({ words: 0, speakingMs: 0, days: [] });
    expect(readDictationMetrics(null)).toEqual({ words: 0, speakingMs: 0, days: [] });
  });

  it('records a day once, keeps the last 90 days and logs the totals', async () => {
    const fake = installFakeNative({ commands: { notch_log: { result: null } } });
    const days = Array.from({ length: 90 }, (_, index) => `2025-${String(1 + Math.floor(index / 28)).padStart(2, '0')}-${String(1 + (index % 28)).padStart(2, '0')}`);
    localStorage.setItem(KEY, JSON.stringify({ words: 10, speakingMs: 1000, days }));

    const at = new Date(2026, 2, 2, 10, 0);
    recordDictation('team-a', '  two words ', 1500, at);
    const summary = recordDictation('team-a', 'and three more', -50, at);
    expect(summary.words).toBe(15);
    expect(summary.speakingMs).toBe(2500);
    expect(summary.days).toHaveLength(90);
    expect(summary.days[0]).toBe(days[1]);
    expect(summary.days.at(-1)).toBe('2026-03-02');
    expect(summary.lastText).toBe('and three more');
    expect(dictationSummary('team-b').lastText).toBe('');

    forgetLastDictation('team-b');
    expect(dictationSummary('team-a').lastText).toBe('and three more');
    forgetLastDictation('team-a');
    expect(dictationSummary('team-a').lastText).toBe('');

    recordDictation(null, 'lost', 100, at);
    await settle();
    expect(logged(fake)).toEqual([
      'dictation-metrics: wrote 12 words, 90 day(s)',
      'dictation-metrics: wrote 15 words, 90 day(s)',
      'dictation-metrics: write skipped — no team id at dictation time'
    ]);
  });

  it.each([
    [120, 60_000, 120],
    [10, 900, 0],
    [0, 60_000, 0],
    [45, 90_000, 30]
  ])('%i words in %i ms make %i words per minute', (words, speakingMs, expected) => {
    expect(wordsPerMinute({ words, speakingMs, days: [] })).toBe(expected);
  });

  it('saves the typing time at 40 words per minute, never less than nothing', () => {
    expect(timeSavedMs({ words: 40, speakingMs: 30_000, days: [] })).toBe(30_000);
    expect(timeSavedMs({ words: 1, speakingMs: 30_000, days: [] })).toBe(0);
  });

  it('counts the streak from today, else from yesterday', () => {
    const today = new Date(2026, 2, 2, 9, 0);
    expect(dictationStreak(['2026-02-27', '2026-02-28', '2026-03-01', '2026-03-02'], today)).toBe(4);
    expect(dictationStreak(['2026-02-28', '2026-03-01'], today)).toBe(2);
    expect(dictationStreak(['2026-02-27', '2026-02-28'], today)).toBe(0);
    expect(dictationStreak([], today)).toBe(0);
  });
});

describe('dictation service calls', () => {
  it('adds a vocabulary term unless it is blank or present in another case', async () => {
    const fake = installFakeNative({
      commands: {
        crm_api: {
          byArgs: [
            { args: { method: 'GET' }, answer: { result: { terms: ['Acme', 7, 'Voro'] } } },
            { args: { method: 'PUT' }, answer: { result: { terms: ['Acme', 'Voro', 'Kubernetes'] } } }
          ]
        }
      }
    });
    expect(await loadVocabulary('team-a')).toEqual(['Acme', 'Voro']);
    expect(await addVocabularyTerm('team-a', ' ACME ')).toEqual(['Acme', 'Voro']);
    expect(await addVocabularyTerm('team-a', '   ')).toEqual(['Acme', 'Voro']);
    expect(fake.callsOf('crm_api')).toHaveLength(1);

    expect(await addVocabularyTerm('team-a', ' Kubernetes ')).toEqual(['Acme', 'Voro', 'Kubernetes']);
    expect(fake.callsOf('crm_api')[1]).toEqual({ method: 'PUT', path: '/v1/dictation/vocabulary', body: { terms: ['Acme', 'Voro', 'Kubernetes'] } });
    await removeVocabularyTerm('team-a', 'Voro');
    expect(fake.callsOf('crm_api')[2].body).toEqual({ terms: ['Acme', 'Kubernetes'] });
    expect(await loadVocabulary(null)).toBeNull();
  });

  it('keeps the cache when a change fails', async () => {
    installFakeNative({ commands: { crm_api: { error: 'server offline' } } });
    dictationMemory.vocabulary.set('team-a', ['Acme']);
    await expect(addVocabularyTerm('team-a', 'Voro')).rejects.toBe('server offline');
    expect(dictationMemory.vocabulary.get('team-a')).toEqual(['Acme']);
  });

  it('sends snippet ids as one path segment, transforms and learns style', async () => {
    const fake = installFakeNative({
      commands: {
        crm_api: {
          byArgs: [
            { args: { path: '/v1/dictation/transform' }, answer: { result: { text: 'Polished.' } } },
            { args: { path: '/v1/dictation/style/learn' }, answer: { result: { style_note: 'Short and warm.' } } },
            { args: { method: 'DELETE' }, answer: { result: null } }
          ]
        }
      }
    });
    await deleteSnippet('a/b?c');
    expect(fake.callsOf('crm_api')[0].path).toBe('/v1/dictation/snippets/a%2Fb%3Fc');
    expect(await transformDictation({ text: 'um hi', appKind: 'slack', selectedText: '', operation: 'dictate' })).toBe('Polished.');
    expect(fake.callsOf('crm_api')[1].body).toEqual({ text: 'um hi', app_kind: 'slack', selected_text: null, previous_text: null, operation: 'dictate' });
    expect(await learnWritingStyle('team-a', 'sample')).toBe('Short and warm.');
    expect(dictationMemory.preferences.get('team-a')?.style_note).toBe('Short and warm.');
    expect(dictationMemory.preferences.get('team-a')?.remove_fillers).toBe(true);
  });
});

describe('spoken editing commands', () => {
  it.each([
    ['scratch that.', true],
    ['please undo last!', true],
    ['Undo  that', true],
    ['TAKE THAT BACK?!', true],
    ['undo the title', false],
    ['undo this', false],
    ['scratch that idea', false]
  ])('"%s" undoes: %s', (text, expected) => {
    expect(isUndoCommand(text)).toBe(expected);
  });

  it.each([
    ['change Tuesday to Wednesday', true],
    ['please replace the price with 40 dollars.', true],
    ['in that, make it friendlier', true],
    ['Make that shorter', true],
    ['in the previous dictation drop the last line', true],
    ['make thathappen', false],
    ['change of plans', false],
    ['in thé previous', false]
  ])('"%s" is an edit instruction: %s', (text, expected) => {
    expect(isEditInstruction(text)).toBe(expected);
  });

  it.each([
    ['make this shorter, rewrite', 'make this shorter'],
    ['make this shorter — please rewrite.', 'make this shorter'],
    ['make this a bit shorter rewrite', 'make this a bit shorter'],
    ['please rewrite', null],
    ['send it to rewrite', null],
    ['we should send this to rewrite', null],
    ['rewrite', null],
    [', rewrite', null],
    ['écris ça plus court, rewrite', 'écris ça plus court']
  ])('"%s" asks to rewrite %j', (text, expected) => {
    expect(trailingRewrite(text)).toBe(expected);
  });
});
