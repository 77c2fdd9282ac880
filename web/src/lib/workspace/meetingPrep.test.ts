import { describe, expect, it } from 'vitest';
import { currentTeam } from '$lib/stores/teamScope';
import {
  cleanDossierText,
  prepPriority,
  prepView,
  readPremeetingNote,
  readPrepMeeting,
  readPrepPerson,
  writePremeetingNote
} from './meetingPrep';

const person = (fields: Record<string, unknown>) => readPrepPerson({ name: 'Dana Reyes', ...fields })!;
const meeting = (fields: Record<string, unknown> = {}) =>
  readPrepMeeting({ id: 'm1', title: 'Renewal', startMs: 1, endMs: 2, attendees: [{ name: 'Dana Reyes', email: 'dana@acme.io' }], ...fields });

describe('dossier texts', () => {
  it('decodes, strips tags and treats boilerplate and placeholders as missing', () => {
    const cases: [unknown, string | null][] = [
      ['<p>Q3&nbsp;pricing &amp; terms</p>', 'Q3 pricing & terms'],
      ["You&#39;re invited to <b>Renewal</b>", null],
      ['Invitation from Google Calendar: view event', null],
      ['   ', null],
      [42, null]
    ];
    for (const [value, cleaned] of cases) expect(cleanDossierText(value)).toBe(cleaned);
    for (const placeholder of ['user', 'Unknown', 'N/A', 'none']) expect(readPrepPerson({ name: placeholder })?.name).toBeNull();
  });
});

describe('prep priority', () => {
  it('takes the first rule that applies', () => {
    const invite = meeting({ description: 'Walk through the quote. Then pricing.' });
    const brief = { priority: ' Confirm budget ', personSummary: null, companySummary: null, competitors: [], questions: [], confidence: 'likely' };
    const cases: [string, ReturnType<typeof person>, ReturnType<typeof meeting>, string][] = [
      ['an ask of the user', person({ waitingOn: { who: 'you', ask: 'Send the SOC 2 report' } }), invite, 'Resolve the open ask: Send the SOC 2 report'],
      ['a decision fact', person({ rememberedFacts: [{ factKey: 'd', category: 'Next_Step', value: 'Agree on pilot scope' }] }), invite, 'Agree on pilot scope'],
      ['a known concern', person({ rememberedFacts: [{ factKey: 'o', category: 'objection', value: 'Too pricey' }] }), invite, 'Address the known concern, then agree on the next step.'],
      ['the invite’s first sentence', person({}), invite, 'Walk through the quote.'],
      ['an invitation body falls through', person({}), meeting({ description: "You're invited to Renewal. Join with Meet." }), 'No confirmed prep priority yet.']
    ];
    for (const [name, who, when, priority] of cases) expect(prepPriority(who, when, null), name).toBe(priority);
    expect(prepPriority(person({}), meeting(), { ...brief, priority: 'Confirm budget' })).toBe('Confirm budget');
  });
});

describe('derived context', () => {
  it('lists each open question once and dates second timestamps correctly', () => {
    const view = prepView(
      person({
        waitingOn: { who: 'them', ask: 'Is SSO included?' },
        rememberedFacts: [{ factKey: 'q', category: 'question', value: 'is sso included?' }],
        threads: [
          { subject: 'SSO', gist: 'Is SSO included?', lastTsMs: 1_767_000_000, openLoop: true },
          { subject: 'Quote', gist: 'Quote sent for 40 seats', lastTsMs: 1_772_400_000, openLoop: false }
        ]
      }),
      meeting()
    );
    expect(view.openQuestions).toEqual(['Is SSO included?']);
    expect(view.openLoop).toBe('Is SSO included?');
    expect(view.recentContext).toBe('Quote sent for 40 seats');
    expect(view.recentContextSource).toBe(`Email · “Quote” · ${new Date(1_772_400_000_000).toLocaleDateString('en-US', { month: 'short', day: 'numeric' })}`);
    expect(view.personEmail).toBe('dana@acme.io');
  });
});

describe('quick notes', () => {
  it('keeps one note per meeting under the team-scoped key and removes blank ones', () => {
    currentTeam.set('team-1');
    writePremeetingNote('m1', 'Ask about SSO');
    writePremeetingNote('m2', 'Other meeting');
    expect(localStorage.getItem('voro.premeeting.notes.m1.team-1')).toBe('Ask about SSO');
    expect(readPremeetingNote('m2')).toBe('Other meeting');
    writePremeetingNote('m1', '  ');
    expect(localStorage.getItem('voro.premeeting.notes.m1.team-1')).toBeNull();
    expect(readPremeetingNote(null)).toBe('');
    currentTeam.set(null);
  });
});
