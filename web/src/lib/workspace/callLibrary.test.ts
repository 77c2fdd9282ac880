import { describe, expect, it } from 'vitest';
import { matcherChoices, participantsLabel, platformLabel, suggestContact, summaryItems, type LibraryContact } from './callLibrary';

const contacts: LibraryContact[] = [
  { id: 'k1', first_name: 'Dana', last_name: 'Reyes', email: 'shared@acme.io' },
  { id: 'k2', first_name: 'Sam', last_name: 'Lee', email: 'shared@acme.io', company_name: 'Acme' },
  { id: 'k3', first_name: 'Kim', last_name: 'Ode', email: 'kim@acme.io' }
];

describe('attendee matcher', () => {
  it('suggests by a unique address, else by a unique name', () => {
    const cases: [Record<string, unknown>, string | null, string | null][] = [
      [{ display_name: 'Dana Reyes', email: 'Shared@acme.io ' }, 'k1', 'name'],
      [{ display_name: 'Dana Reyes', email: 'kim@acme.io' }, 'k3', 'email'],
      [{ display_name: 'dana-reyes!', email: null }, 'k1', 'name'],
      [{ display_name: '', email: 'nobody@x.io' }, null, null],
      [{ display_name: 'Dana Reyes', is_rep: true }, null, null]
    ];
    for (const [fields, id, reason] of cases) {
      const suggestion = suggestContact({ id: 'p', ...fields }, contacts);
      expect([suggestion?.contact.id ?? null, suggestion?.reason ?? null], JSON.stringify(fields)).toEqual([id, reason]);
    }
  });

  it('lists choices by every word, the suggestion first', () => {
    expect(matcherChoices('acme', contacts, contacts[2]).map((contact) => contact.id)).toEqual(['k3', 'k1', 'k2']);
    expect(matcherChoices('sam acme', contacts, null).map((contact) => contact.id)).toEqual(['k2']);
    expect(matcherChoices('zzz', contacts, null)).toEqual([]);
  });
});

describe('call labels', () => {
  it('writes participants and platforms', () => {
    expect(participantsLabel({ id: 'c', participant_names: ['A', ' ', 'B', 'C', 'D'] })).toBe('A, B +2');
    expect(participantsLabel({ id: 'c', participants: [{ id: 'r', display_name: 'Me', is_rep: true }, { id: 'x', email: 'x@y.io' }, { id: 'u' }] })).toBe('x@y.io');
    expect(participantsLabel({ id: 'c', contact_name: '' })).toBe('No linked contact');
    expect([platformLabel(''), platformLabel('MEET'), platformLabel('facetime'), platformLabel('zoom')]).toEqual(['Call', 'Google Meet', 'FaceTime', 'Zoom']);
    expect(summaryItems({ objectives: ['Cut cost', { value: ' cut cost ' }], goals: [{ value: '' }, 'Grow'], use_cases: ['A', 'B'] }, ['objectives', 'goals', 'use_cases'])).toEqual([
      'Cut cost',
      'Grow',
      'A'
    ]);
  });
});
