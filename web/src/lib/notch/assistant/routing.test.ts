import { describe, expect, it } from 'vitest';
import {
  chatRequestText,
  citations,
  isBareEmailCommand,
  isEmailRequest,
  offersFollowUps,
  routeRequest,
  thinkingLine
} from './routing';
import { insertMention, mentionItems, mentionQueryAt, type MentionSource } from './chatMentions';

const BOTH = { actAutomation: true, schedulingAct: true };
const NONE = { actAutomation: false, schedulingAct: false };
const ACT_ONLY = { actAutomation: true, schedulingAct: false };
const SCHEDULING_ONLY = { actAutomation: false, schedulingAct: true };

describe('routing a request', () => {
  it.each([
    // [text, flags, route]
    ['Send Dana an email about the renewal', BOTH, 'act'],
    ['email myself the notes', ACT_ONLY, 'act'],
    ['Write a note to Kim', ACT_ONLY, 'act'],
    ['Schedule a demo with Acme next week', SCHEDULING_ONLY, 'act'],
    ['set up a call with Dana', SCHEDULING_ONLY, 'act'],
    ['put it on my calendar', SCHEDULING_ONLY, 'act'],
    ['block time tomorrow morning', SCHEDULING_ONLY, 'act'],
    ['get a meeting with their CFO', SCHEDULING_ONLY, 'act'],
    // A question word in front is no scheduling request.
    ['When is my meeting with Dana?', SCHEDULING_ONLY, 'ask'],
    ['did we book a demo with Acme', BOTH, 'ask'],
    ['What did Dana say about pricing?', BOTH, 'ask'],
    // "later" stays within one sentence.
    ['I talked to Dana. The meeting went well', SCHEDULING_ONLY, 'ask'],
    ['Ping Kim about the contract', ACT_ONLY, 'act'],
    ['could you please update the stage', ACT_ONLY, 'act'],
    ['hey voro, log a call with Dana', ACT_ONLY, 'act'],
    ['loop in dana@acme.io', ACT_ONLY, 'act'],
    ['note for Acme: budget approved', ACT_ONLY, 'act'],
    ['open the Acme deal', ACT_ONLY, 'act'],
    ['opening hours of Acme', ACT_ONLY, 'ask'],
    // Without the act flag everything is asked (e-mail requests are refused before routing).
    ['open the Acme deal', NONE, 'ask'],
    ['Schedule a demo with Acme', NONE, 'ask']
  ] as const)('%s → %s', (text, flags, route) => {
    expect(routeRequest(text, flags)).toBe(route);
  });

  it('tells e-mail requests apart from scheduling ones', () => {
    expect(isEmailRequest('send an email to Dana')).toBe(true);
    expect(isEmailRequest('send Kim a meeting invite')).toBe(false);
    expect(isEmailRequest('What is the weather')).toBe(false);
  });

  it('knows the bare e-mail commands in any case and spacing', () => {
    expect(['Email', ' compose  email ', 'NEW EMAIL'].map(isBareEmailCommand)).toEqual([true, true, true]);
    expect(isBareEmailCommand('email Dana')).toBe(false);
  });

  it('sends mentions without their "@" and leaves addresses alone', () => {
    expect(chatRequestText('  Ask @Dana Reyes dana@acme.io about @@Acme ')).toBe('Ask Dana Reyes dana@acme.io about Acme');
  });
});

describe('answers', () => {
  it('cites the parenthesised parts that name a call, a meeting, a deal or a month', () => {
    expect(citations('Budget is approved (call with Dana, Mar 3) and legal is next (see notes).')).toEqual(['call with Dana, Mar 3']);
    expect(citations('(Deal review) (deal review) (Jan call) (Feb call) (Mar call) (x)')).toEqual(['Deal review', 'deal review', 'Jan call']);
    expect(citations(`(${'meeting '.repeat(8)})`)).toEqual([]);
  });

  it('offers follow-ups for answers grounded in history or about a contact, never for product help', () => {
    const cited = 'They signed (call on Mar 3).';
    expect(offersFollowUps(cited, 'Where are we with Acme?', true)).toBe(true);
    expect(offersFollowUps('Plain answer.', 'What is the next step with Dana?', true)).toBe(true);
    expect(offersFollowUps('Plain answer.', 'Tell me about @Dana', true)).toBe(true);
    expect(offersFollowUps('Plain answer.', 'What is the weather?', true)).toBe(false);
    expect(offersFollowUps(cited, 'How do I use the review queue?', true)).toBe(false);
    expect(offersFollowUps(cited, 'Where are we with Acme?', false)).toBe(false);
  });

  it('reads the thinking line from the planning line, the draft, then the request', () => {
    const base = { planningLine: '', drafting: false, requestLabel: '', chatInput: '', lastQuestion: '' };
    expect(thinkingLine({ ...base, planningLine: 'Looking up recipient…', requestLabel: 'x' })).toBe('Looking up recipient…');
    expect(thinkingLine({ ...base, drafting: true })).toBe('Drafting reply…');
    expect(thinkingLine({ ...base, chatInput: '  Who is Dana? ' })).toBe('Who is Dana?…');
    expect(thinkingLine({ ...base, requestLabel: 'x'.repeat(60) })).toBe(`${'x'.repeat(48)}…`);
    expect(thinkingLine(base)).toBe('Planning…');
  });
});

describe('chat mentions', () => {
  const team: MentionSource[] = [{ kind: 'team', name: 'Ada Park', email: 'ada@example.com', company: '', title: '' }];
  const contacts: MentionSource[] = [
    { kind: 'contact', name: 'Dana Reyes', email: '', company: 'Acme', title: 'CFO' },
    ...Array.from({ length: 10 }, (_, i) => ({ kind: 'contact' as const, name: `Adam ${i}`, email: `adam${i}@x.io`, company: '', title: '' }))
  ];

  it('opens only for an "@" that starts a word, until a blank or comma', () => {
    expect(mentionQueryAt('@da')).toEqual({ start: 0, query: 'da' });
    expect(mentionQueryAt('ask @da')).toEqual({ start: 4, query: 'da' });
    expect(mentionQueryAt('mail dana@acme')).toBeNull();
    expect(mentionQueryAt('ask @dana ')).toBeNull();
    expect(mentionQueryAt('ask @dana,')).toBeNull();
  });

  it('lists team members first, at most eight, and writes the label and address', () => {
    const items = mentionItems('ad', team, contacts);
    expect(items).toHaveLength(8);
    expect(items[0]).toMatchObject({ kind: 'team', label: 'Ada Park', sublabel: 'ada@example.com' });
    expect(mentionItems('cfo', team, contacts)).toEqual([{ kind: 'contact', label: 'Dana Reyes', sublabel: 'Acme', email: '' }]);
    expect(insertMention('ask @ad now', 7, 4, items[0])).toEqual({ value: 'ask @Ada Park ada@example.com  now', caret: 30 });
    expect(insertMention('@cf', 3, 0, mentionItems('cfo', team, contacts)[0])).toEqual({ value: '@Dana Reyes ', caret: 12 });
  });
});
