import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isPendingOutcome } from '$lib/bridge/outcomeText';
import {
  bookedLocal,
  cardStart,
  confirmCardKind,
  defaultReplyStart,
  fromLocalInput,
  parseAttendees,
  proposalBody,
  proposalSubject,
  readPreview,
  teamLine,
  toLocalInput,
  zoneLabelAt
} from './actTexts';

// The card's zone label where the zone has no short name of letters: the native label of today (given in the
// season of `today`) while the chosen date has today's offset, else the label of the date's own offset, minutes kept.
describe.each([
  ['Australia/Sydney', '2026-12-16T03:00:00Z', 'AEDT', [['2027-01-20T09:30', 'AEDT'], ['2027-07-15T09:30', 'UTC+10']]],
  ['Australia/Sydney', '2027-07-01T03:00:00Z', 'AEST', [['2027-07-15T09:30', 'AEST'], ['2027-01-20T09:30', 'UTC+11']]],
  ['Australia/Lord_Howe', '2026-12-16T03:00:00Z', 'UTC+11', [['2027-01-20T09:30', 'UTC+11'], ['2027-07-15T09:30', 'UTC+10:30']]],
  ['Australia/Lord_Howe', '2027-07-01T03:00:00Z', 'UTC+10:30', [['2027-01-20T09:30', 'UTC+11']]],
  ['America/St_Johns', '2026-12-16T03:00:00Z', 'NST', [['2027-01-20T09:30', 'NST'], ['2027-07-15T09:30', 'UTC-2:30']]],
  ['America/St_Johns', '2027-07-01T03:00:00Z', 'NDT', [['2027-01-20T09:30', 'UTC-3:30']]],
  ['Asia/Kathmandu', '2026-12-16T03:00:00Z', 'UTC+5:45', [['2027-07-15T09:30', 'UTC+5:45']]],
  ['Asia/Kolkata', '2026-12-16T03:00:00Z', 'IST', [['2027-07-15T09:30', 'IST']]]
])('the card in %s on %s', (zone, today, native, rows) => {
  beforeEach(() => {
    vi.stubEnv('TZ', zone);
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(today));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  it.each(rows)('labels %s as %s', (local, label) => {
    expect(zoneLabelAt(local, native)).toBe(label);
  });
});

// Times typed or planned around the clocks changing, in zones with half and three-quarter hour offsets and southern
// summer time: a skipped time moves forward (and the card shows it), a time shown twice is the first, and what is
// sent names the same instant the native side books.
type ZoneTime = [typed: string, shown: string, sent: string];
const zoneTimes: [string, ZoneTime[]][] = [
  ['America/Santiago', [
    ['2027-09-05T00:15', '2027-09-05T01:15', '2027-09-05T01:15:00-03:00'],
    ['2027-04-03T23:30', '2027-04-03T23:30', '2027-04-03T23:30:00-03:00'],
    ['2027-04-05T10:00', '2027-04-05T10:00', '2027-04-05T10:00:00-04:00']
  ]],
  ['Australia/Adelaide', [
    ['2027-10-03T02:30', '2027-10-03T03:30', '2027-10-03T03:30:00+10:30'],
    ['2027-04-04T02:30', '2027-04-04T02:30', '2027-04-04T02:30:00+10:30'],
    ['2027-07-01T09:00', '2027-07-01T09:00', '2027-07-01T09:00:00+09:30']
  ]],
  ['Pacific/Chatham', [
    ['2027-09-26T02:50', '2027-09-26T03:50', '2027-09-26T03:50:00+13:45'],
    ['2027-04-04T03:15', '2027-04-04T03:15', '2027-04-04T03:15:00+13:45'],
    ['2027-07-01T09:00', '2027-07-01T09:00', '2027-07-01T09:00:00+12:45']
  ]],
  ['Africa/Casablanca', [
    ['2027-03-14T02:30', '2027-03-14T03:30', '2027-03-14T03:30:00+01:00'],
    ['2027-02-07T02:30', '2027-02-07T02:30', '2027-02-07T02:30:00+01:00'],
    ['2027-02-20T10:00', '2027-02-20T10:00', '2027-02-20T10:00:00+00:00']
  ]],
  ['Asia/Tehran', [['2027-03-22T00:30', '2027-03-22T00:30', '2027-03-22T00:30:00+03:30']]],
  ['Australia/Lord_Howe', [
    ['2027-10-03T02:15', '2027-10-03T02:45', '2027-10-03T02:45:00+11:00'],
    ['2027-04-04T01:45', '2027-04-04T01:45', '2027-04-04T01:45:00+11:00']
  ]],
  ['Pacific/Auckland', [
    ['2027-09-26T02:30', '2027-09-26T03:30', '2027-09-26T03:30:00+13:00'],
    ['2027-04-04T02:30', '2027-04-04T02:30', '2027-04-04T02:30:00+13:00']
  ]],
  ['America/Havana', [
    ['2027-03-14T00:30', '2027-03-14T01:30', '2027-03-14T01:30:00-04:00'],
    ['2027-11-07T00:30', '2027-11-07T00:30', '2027-11-07T00:30:00-04:00']
  ]],
  ['Europe/Dublin', [
    ['2027-03-28T01:30', '2027-03-28T02:30', '2027-03-28T02:30:00+01:00'],
    ['2027-10-31T01:30', '2027-10-31T01:30', '2027-10-31T01:30:00+01:00']
  ]]
];
describe.each(zoneTimes)('times in %s', (zone, rows) => {
  beforeEach(() => {
    vi.stubEnv('TZ', zone);
  });
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it.each(rows)('%s shows as %s and is sent as %s', (typed, shown, sent) => {
    expect(bookedLocal(typed)).toBe(shown);
    expect(fromLocalInput(typed)).toBe(sent);
    expect(fromLocalInput(shown)).toBe(sent);
    // A planned wall-clock start opens the card at the time it is booked.
    expect(toLocalInput(`${typed}:00Z`)).toBe(shown);
    expect(cardStart({ start: typed, shownStart: '' }, null)).toBe(sent);
  });
});

describe('time texts', () => {
  beforeEach(() => {
    vi.stubEnv('TZ', 'Europe/Berlin');
  });
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  // A UTC start is wall-clock time, as the native side books it; another offset is an instant shown in local time.
  it.each([
    ['2026-03-03T13:05:00Z', '2026-03-03T13:05'],
    ['2026-03-03T13:05:00.000+00:00', '2026-03-03T13:05'],
    ['2026-03-03T09:30:00-05:00', '2026-03-03T15:30'],
    ['2026-03-03T09:30+0530', '2026-03-03T05:00'],
    ['2026-07-01T08:00:00', '2026-07-01T08:00'],
    ['2026-07-01', '2026-07-01T00:00'],
    ['next tuesday', ''],
    ['', '']
  ])('%s reads as "%s"', (stored, local) => {
    expect(toLocalInput(stored)).toBe(local);
  });

  it('sends the planned start while the card still shows it, and the typed time once it changed', () => {
    const form = { start: '2026-07-01T09:30', shownStart: '2026-07-01T09:30' };
    expect(cardStart(form, null)).toBeNull();
    expect(cardStart(form, '2026-07-01T09:30:00Z')).toBe('2026-07-01T09:30:00Z');
    expect(cardStart({ ...form, start: '2026-07-01T10:00' }, null)).toBe('2026-07-01T10:00:00+02:00');
    expect(cardStart({ start: '2026-07-02T10:00', shownStart: '' }, '2026-07-01T09:30:00Z')).toBe('2026-07-02T10:00:00+02:00');
    expect(cardStart({ start: '', shownStart: '' }, '2026-07-01T09:30:00Z')).toBeNull();
  });

  it('refuses shapes other than a local date-time text', () => {
    expect(fromLocalInput('2026-03-03 14:05')).toBeNull();
    expect(fromLocalInput('')).toBeNull();
  });

  // The offset and zone name are those of the chosen date, not of today: a summer meeting chosen in winter and a
  // winter one chosen in summer.
  describe.each([
    ['winter', '2027-01-15T12:00:00Z'],
    ['summer', '2027-07-15T12:00:00Z']
  ])('chosen in %s', (_season, today) => {
    beforeEach(() => {
      vi.stubEnv('TZ', 'America/New_York');
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(new Date(today));
    });
    afterEach(() => {
      vi.useRealTimers();
    });

    it.each([
      ['2027-07-10T09:30', '2027-07-10T09:30:00-04:00', 'EDT'],
      ['2027-01-10T09:30', '2027-01-10T09:30:00-05:00', 'EST'],
      ['2027-03-14T01:59', '2027-03-14T01:59:00-05:00', 'EST'],
      ['2027-03-14T03:00', '2027-03-14T03:00:00-04:00', 'EDT'],
      ['2027-11-07T02:30', '2027-11-07T02:30:00-05:00', 'EST']
    ])('%s is sent as %s and labelled %s', (local, iso, label) => {
      expect(fromLocalInput(local)).toBe(iso);
      expect(zoneLabelAt(local, 'ET')).toBe(label);
    });
  });

  it('shows no label without one from the native side', () => {
    expect(zoneLabelAt('2027-07-10T09:30', '')).toBe('');
    expect(zoneLabelAt('', 'CET')).toBe('CET');
  });

  it('proposes tomorrow at ten, skipping the weekend', () => {
    expect(defaultReplyStart(new Date(2026, 2, 5, 16, 0))).toBe('2026-03-06T10:00'); // Thursday → Friday
    expect(defaultReplyStart(new Date(2026, 2, 6, 16, 0))).toBe('2026-03-09T10:00'); // Friday → Monday
  });
});

describe('attendee text', () => {
  it('keeps only lower-cased addresses from names, quotes and angle brackets', () => {
    expect(parseAttendees('"Dana Reyes" <Dana@Acme.io>; kim@acme.io, \'lee@acme.io\', Kim kim@ACME.io, bob, x@y')).toEqual([
      'dana@acme.io',
      'kim@acme.io',
      'lee@acme.io'
    ]);
    expect(parseAttendees('')).toEqual([]);
  });
});

describe('scheduling proposal', () => {
  const team = [
    { name: 'Ada Park', selected: true, required: true },
    { name: 'Ben Ode', selected: true, required: true },
    { name: 'Cy Li', selected: false, required: true },
    { name: 'Di Ma', selected: true, required: true }
  ];

  it('names the required members of the team line', () => {
    expect(teamLine([])).toBe('');
    expect(teamLine(['Ada'])).toBe('Ada from our team will join.');
    expect(teamLine(['Ada', 'Ben'])).toBe('Ada and Ben from our team will join.');
    expect(teamLine(['Ada', 'Ben', 'Di'])).toBe('Ada, Ben, and Di from our team will join.');
  });

  it('builds the subject from the company, the recipient or a plain "Meeting"', () => {
    expect(proposalSubject(' Acme ', 'Dana', '', 'Demo')).toBe('Acme <> Voro: Demo');
    expect(proposalSubject('', 'Dana Reyes', 'Northwind', '')).toBe('Dana Reyes <> Northwind: Intro');
    expect(proposalSubject('', '', '', 'Sync')).toBe('Meeting <> Voro: Sync');
  });

  // Each label is the native side's, in the zone of its own date: the page must not relabel one in today's zone.
  it('writes the body with the slots as labelled, the team line and the first selected member', () => {
    const body = proposalBody({
      recipientName: 'Dana Reyes',
      durationMinutes: 30,
      style: 'tomorrow',
      slots: [
        { label: 'Sat Apr 3, 10:00 AM UTC-3', start_iso: '2027-04-03T10:00:00Z', end_iso: '2027-04-03T10:30:00Z' },
        { label: 'Mon Apr 5, 10:00 AM UTC-4', start_iso: '2027-04-05T10:00:00Z', end_iso: '2027-04-05T10:30:00Z' }
      ],
      team
    });
    expect(body).toBe(
      [
        'Hi Dana,',
        '',
        'Here are a few times that work on my end tomorrow for a 30-minute call:',
        '',
        '• Sat Apr 3, 10:00 AM UTC-3',
        '• Mon Apr 5, 10:00 AM UTC-4',
        'Ada Park, Ben Ode, and Di Ma from our team will join.',
        '',
        'Reply with whichever works best for you. If none of these times work, suggest a time that does.',
        '',
        'Best,',
        'Ada Park'
      ].join('\n')
    );
    const open = proposalBody({ recipientName: 'Dana', durationMinutes: 45, style: 'open', slots: [], team: [] });
    expect(open).toBe(
      'Hi Dana,\n\nWould you have time for a 45-minute call in the coming days?\nJust reply with a day and time that works for you — whatever is easiest.\n\nBest,\nVoro'
    );
  });
});

describe('outcomes and cards', () => {
  it('classifies unconfirmed e-mail outcomes as queued', () => {
    expect(['Email queued for delivery.', 'Send status pending', 'Finishing send…', 'Will retry send'].every(isPendingOutcome)).toBe(true);
    expect(isPendingOutcome('Sent to dana@acme.io')).toBe(false);
  });

  const candidate = (id: string) => ({ event_id: id, title: id, start_iso: '2026-03-03T10:00:00Z', duration_minutes: 30 });

  it('picks the first card that applies', () => {
    const card = (value: unknown, extra: Partial<Parameters<typeof confirmCardKind>[0]> = {}) =>
      confirmCardKind({ preview: readPreview(value), hasReply: false, updateChosen: false, attendeesConfirmed: false, ...extra });
    expect(card({ calendar_update: { candidates: [candidate('a'), candidate('b')] } })).toBe('pick_update');
    expect(card({ calendar_update: { candidates: [candidate('a')] } }, { updateChosen: true })).toBe('general');
    expect(card({ email_recipients: { candidates: [] }, email: { body: 'x' } })).toBe('email');
    expect(card({ calendar_attendees: { contacts: [] }, scheduling_proposal: { slots: [] } })).toBe('propose_times');
    expect(card({ calendar_attendees: { contacts: [] }, calendars: [{ title: 'x' }] })).toBe('pick_attendees');
    expect(card({ calendar_delete: { candidates: [] }, email: {} })).toBe('cancel_meeting');
    expect(card({ drive: { file_name: 'deck.pdf' } })).toBe('drive');
    expect(card({ summary: 'Do it' }, { hasReply: true })).toBe('scheduling_reply');
    expect(card({ steps: 'not a list' })).toBe('general');
    expect(readPreview('not a preview')).toBeNull();
  });
});
