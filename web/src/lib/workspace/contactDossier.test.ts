import { describe, expect, it } from 'vitest';
import { avatarInitials, durationText, previewLine, readCallDetail, seedDossier, type JournalEntry } from './contactDossier';

const entry = (fields: Partial<JournalEntry>): JournalEntry => ({
  kind: 'call',
  id: 'e1',
  at: null,
  title: null,
  summary: null,
  duration_seconds: null,
  direction: null,
  status: null,
  chips: [],
  insights: [],
  ...fields
});

describe('seed dossier', () => {
  it('writes the sentence from what the listed contact has', () => {
    const cases: [Record<string, string>, string][] = [
      [{ title: 'VP Sales', company_name: 'Acme' }, 'Dana Reyes is VP Sales at Acme.'],
      [{ company_name: ' Acme ' }, 'Dana Reyes works at Acme.'],
      [{ title: 'VP Sales' }, 'Dana Reyes is VP Sales.'],
      [{}, 'Dana Reyes is in your pipeline.']
    ];
    for (const [fields, summary] of cases) {
      expect(seedDossier({ id: 'c1', first_name: 'Dana', last_name: 'Reyes', ...fields }).brief.summary).toBe(summary);
    }
    expect(seedDossier({ id: 'c1', stage: ' Negotiation ' }).brief).toMatchObject({ name: 'Contact', deal_stage: 'proposal', deal_stage_label: 'Proposal' });
  });
});

describe('journal rows', () => {
  it('cuts the preview at 72 characters, back to a word', () => {
    const long = 'Pricing came up again and the buyer asked for a three year term with an annual ramp. More.';
    expect(previewLine(entry({ summary: long }))).toBe('Pricing came up again and the buyer asked for a three year term with…');
    expect(previewLine(entry({ chips: [{ category: 'a', label: 'A', text: 'Budget  set' }, { category: 'b', label: 'B', text: 'Pilot' }, { category: 'c', label: 'C', text: 'x' }] }))).toBe('Budget set, Pilot');
    expect(previewLine(entry({ kind: 'email', direction: 'inbound' }))).toBe('Email received');
  });

  it('writes durations', () => {
    const cases: [number | null, string | null][] = [
      [null, null],
      [0, null],
      [42, '42s'],
      [90, '2 min'],
      [60, '1 min'],
      [3600, '1 hr'],
      [5400, '1 hr 30 min']
    ];
    for (const [seconds, text] of cases) expect(durationText(seconds)).toBe(text);
  });

  it('puts the call’s own contact first when no participant is linked to it', () => {
    const detail = readCallDetail(
      {
        call: { title: 'Renewal', platform: 'meet', contact_id: 'c/1', primary_contact: { first_name: 'Dana', last_name: 'Reyes', email: 'dana@acme.io' } },
        participants: [
          { id: 'p-rep', display_name: 'Riley', is_rep: true, contact_id: null },
          { id: 'p-sam', display_name: ' ', email: 'sam@acme.io', is_rep: false, contact_id: 'c-sam' }
        ],
        insights: [{ category: ' Next_Step ', text: 'Send quote' }, { category: 'risk', text: '' }, { category: 'budget_owner', text: 'CFO' }]
      },
      'c/1',
      'Dana Reyes'
    );
    expect(detail.people.map((person) => [person.id, person.name])).toEqual([
      ['primary:c/1', 'Dana Reyes'],
      ['p-sam', 'sam@acme.io']
    ]);
    expect(detail.platform).toBe('Google Meet');
    expect(detail.insights.map((insight) => insight.label)).toEqual(['Next step', 'budget owner']);
  });

  it('takes avatar initials from the first and last word', () => {
    const cases: [string, string][] = [
      ['dana maria reyes', 'DR'],
      ['Dana', 'D'],
      ['🙂', '🙂'],
      ['👨‍👩‍👧 Family', '👨‍👩‍👧F'],
      ['   ', '?']
    ];
    for (const [name, initials] of cases) expect(avatarInitials(name)).toBe(initials);
  });
});
