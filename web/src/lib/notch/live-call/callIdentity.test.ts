import { describe, expect, it } from 'vitest';
import {
  candidateNames,
  joinSelectionApplies,
  matchedNote,
  mergeParticipants,
  normaliseJoinUrl,
  readIdentification,
  reviewNote,
  withNewPeople
} from './callIdentity';

const MINUTE = 60_000;
const START = Date.parse('2026-03-03T15:00:00Z');
const selection = (meetingUrl: string | null) => ({ id: 'evt-1', title: 'Acme sync', startMs: START, endMs: START + 30 * MINUTE, meetingUrl, attendees: [] });

describe('the chosen calendar event', () => {
  it('compares meeting URLs without scheme, www, query, fragment, trailing slash or case', () => {
    expect(normaliseJoinUrl(' HTTPS://www.Meet.example/abc-def/?authuser=1#x ')).toBe('meet.example/abc-def');
    expect(normaliseJoinUrl(null)).toBe('');
  });

  it.each([
    ['https://meet.example/abc', 'http://www.meet.example/abc/?pli=1', -9, true],
    ['https://meet.example/abc', 'https://meet.example/other', 0, false],
    [null, 'https://meet.example/other', 0, true],
    ['https://meet.example/abc', null, 55, true],
    ['https://meet.example/abc', 'https://meet.example/abc', -11, false],
    ['https://meet.example/abc', 'https://meet.example/abc', 61, false]
  ])('chosen %s, detected %s, %i min from the start → %s', (chosen, detected, minutes, applies) => {
    expect(joinSelectionApplies(selection(chosen), detected, START + minutes * MINUTE)).toBe(applies);
  });
});

describe('identification', () => {
  const answer = {
    participants: [
      { name: 'Dana Reyes', email: 'Dana@Acme.io', contact_id: 'k-dana' },
      { name: 'Lee', email: 'lee@acme.io', contact_id: null, company_name: 'Acme' },
      { name: '', emails: ['sam@acme.io'] }
    ],
    candidates: [
      { contact_id: 'k-dana', contact_name: 'Dana Reyes', company_name: 'Acme', lifecycle_status: 'active' },
      { contact_id: 'k-old', contact_name: 'Old Lead', lifecycle_status: 'disqualified', disqualification_reason: 'bad_fit' },
      { contact_id: 'k-merged', contact_name: 'Merged', lifecycle_status: 'merged' },
      { contact_id: 'k-x', contact_name: '', lifecycle_status: 'active' }
    ],
    best: { auto_attach: true, contact_id: 'k-dana', identified_via: 'calendar_attendee', confidence: 0.92 }
  };

  it('reads choices, the automatic match and new people', () => {
    const identified = readIdentification(answer);
    expect(identified.choices).toEqual([
      { id: 'k-dana', firstName: 'Dana', lastName: 'Reyes', companyName: 'Acme' },
      { id: 'k-x', firstName: 'Matched contact', lastName: '', companyName: '' }
    ]);
    expect(identified.autoAttach).toEqual({ contactId: 'k-dana', identifiedVia: 'calendar_attendee', confidence: 0.92 });
    expect(matchedNote('Dana Reyes', 'calendar_attendee')).toBe('Matched Dana Reyes from calendar attendee');
    expect(withNewPeople(matchedNote('Dana Reyes', 'calendar_attendee'), identified.participants)).toBe(
      'Matched Dana Reyes from calendar attendee · 2 new people from Acme — add them from the meeting window.'
    );
    expect(reviewNote(identified)).toBe('Previously disqualified · bad fit. Review before linking.');
    expect(readIdentification('nonsense')).toMatchObject({ participants: [], choices: [], autoAttach: null, disqualified: false });
    expect(reviewNote(readIdentification({ candidates: [answer.candidates[0]] }))).toBe('Voro found possible CRM matches for this call.');
    expect(withNewPeople('', [{ name: '', email: 'kim@northwind.io', contactId: null, companyName: '' }])).toBe(
      '1 new person from northwind.io — add them from the meeting window.'
    );
  });

  it('gathers candidate names and merges participants by address', () => {
    expect(candidateNames('Dana', ' Zoom Meeting ', ['Dana', 'Kim', 3])).toEqual(['Dana', 'Zoom Meeting', 'Kim']);
    expect(
      mergeParticipants(
        [{ name: '', email: 'Dana@Acme.io' }, { name: 'Kim', email: 'not-an-address' }],
        ['lee@acme.io', 'dana@acme.io'],
        readIdentification(answer).participants
      )
    ).toEqual([
      { name: 'Dana Reyes', email: 'dana@acme.io', contactId: 'k-dana' },
      { name: 'Lee', email: 'lee@acme.io', contactId: null },
      { name: '', email: 'sam@acme.io', contactId: null }
    ]);
  });
});
