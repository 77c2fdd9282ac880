import { describe, expect, it } from 'vitest';
import {
  isGenericTriggerPhrase,
  matchesTriggerClass,
  parseCompetitors,
  parseTriggerPhrases,
  shownCompanyName,
  signalMoveFor,
  validatePlaybookCard,
  type PlaybookCardInput
} from './playbook';

const card = (change: Partial<PlaybookCardInput>): PlaybookCardInput => ({
  trigger_class: 'pricing',
  title: 'Budget pushback',
  signal_move: 'cost_of_inaction',
  guidance: '',
  trigger_phrases_text: 'too expensive for us',
  ...change
});

describe('trigger phrases', () => {
  it('parses at commas, trimmed and lower-cased, without empty parts', () => {
    expect(parseTriggerPhrases(' Not Now, ,next QUARTER ,')).toEqual(['not now', 'next quarter']);
  });

  it.each([
    ['price', true],
    ['the', true],
    ['it is', true],
    ['abc', true],
    ['pricey', false],
    ['too expensive', false],
    ["we don't", false]
  ])('"%s" generic: %s', (phrase, generic) => {
    expect(isGenericTriggerPhrase(phrase)).toBe(generic);
  });

  it.each([
    ['way too expensive', 'pricing', true],
    ['pricey for us', 'pricing', false],
    ['costly rollout', 'pricing', false],
    ['Not Now', 'timing', true],
    ['who else-needs to sign off', 'authority', true],
    ["we don't need this", 'need', true],
    ['compare vendors', 'competitor', true]
  ] as const)('"%s" matches %s: %s', (phrase, triggerClass, matches) => {
    expect(matchesTriggerClass(phrase, triggerClass)).toBe(matches);
  });
});

describe('signal card validation', () => {
  it.each([
    [{ title: '  ' }, 'Title is required.'],
    [{ title: 'x'.repeat(121) }, 'Title must be at most 120 characters.'],
    [{ signal_move: 'future_change' }, 'Choose a Signal move that matches this objection type.'],
    [{ guidance: 'x'.repeat(91) }, 'Team note must be at most 90 characters.'],
    [{ trigger_phrases_text: ' , ' }, "Add at least one trigger phrase — use the customer's exact words."],
    [{ trigger_phrases_text: Array.from({ length: 21 }, (_, i) => `too expensive ${i}`).join(',') }, 'At most 20 trigger phrases per card.'],
    [{ trigger_phrases_text: `too expensive ${'x'.repeat(70)}` }, 'Each trigger phrase must be at most 80 characters.'],
    [{ trigger_phrases_text: 'price' }, 'Use a more specific trigger phrase than a generic word.'],
    [
      { trigger_phrases_text: 'pricey for us' },
      "pricing trigger phrases must describe a specific pricing objection; use a phrase such as 'too expensive' or 'outside our budget'"
    ],
    [{ trigger_phrases_text: 'Too Expensive, too expensive' }, 'Remove duplicate trigger phrases.'],
    [{ trigger_class: 'timing', signal_move: 'future_change', trigger_phrases_text: 'Not Now, next quarter' }, null],
    [{}, null]
  ] as [Partial<PlaybookCardInput>, string | null][])('%o → %s', (change, message) => {
    expect(validatePlaybookCard(card(change))).toBe(message);
  });
});

describe('playbook form values', () => {
  it('shows a stored move outside its class as the class default', () => {
    expect(signalMoveFor('timing', 'cost_of_inaction')).toBe('future_change');
    expect(signalMoveFor('timing', 'hidden_blocker')).toBe('hidden_blocker');
  });

  it('shows a generated team name as an empty company name', () => {
    expect(shownCompanyName("0d4c7e1a-3b52-4f0e-9a61-2f8e5c9b7a10's Team")).toBe('');
    expect(shownCompanyName('Acme')).toBe('Acme');
    expect(shownCompanyName(null)).toBe('');
  });

  it('keeps each competitor once, lower-cased', () => {
    expect(parseCompetitors('Salesforce, gong, ,SALESFORCE')).toEqual(['salesforce', 'gong']);
  });
});
