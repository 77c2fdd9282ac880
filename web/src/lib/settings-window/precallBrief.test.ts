import { describe, expect, it } from 'vitest';
import {
  briefPerson,
  briefPrimaryAction,
  briefRoleLine,
  briefSourceFootnote,
  briefTime,
  briefVoiceLine,
  cardState,
  daysSince,
  draftReplyArgs,
  listedThreads,
  partialBriefText,
  readBrief,
  sortBriefThreads,
  threadGist,
  type BriefPerson
} from './precallBrief';

// Tuesday 3 March 2026, noon in the test's own zone.
const NOW = new Date(2026, 2, 3, 12, 0).getTime();
const DAY = 86_400_000;

const person = (fields: Record<string, unknown> = {}): BriefPerson => readBrief({ people: [{ name: 'Sam Lee', ...fields }] })!.people[0];
const thread = (subject: string, lastTsMs: number, openLoop = false) => ({ subject, lastTsMs, openLoop, direction: 'fromThem', gist: '' });

function state(dossier: Record<string, unknown>, loading = false, gmail = true, calendar = true) {
  const brief = readBrief(dossier);
  return cardState({ brief, person: briefPerson(brief), loading, gmailConnected: gmail, calendarConnected: calendar });
}

describe('pre-meeting brief', () => {
  it('chooses the card state', () => {
    const meeting = { id: 'evt-1', title: 'Intro' };
    const rich = { name: 'Sam', title: 'VP Sales', threads: [thread('Pricing', NOW - DAY)] };
    expect([
      state({ meeting: { title: 'Intro' }, people: [] }),
      state({ meeting, people: [{ name: 'Sam', title: 'VP Sales' }] }),
      state({ meeting, people: [{ name: 'Sam', sources: [{ label: 'Gmail', confidence: 'confirmed' }] }] }),
      state({ meeting, people: [rich], degradedReasons: ['enrichment_miss: no profile'] }),
      state({ meeting, people: [{ name: 'Sam', threads: [thread('x', NOW)] }] }),
      state({ meeting, people: [rich] }, true),
      state({ meeting, people: [rich] }, false, false, false),
      state({ meeting: {}, people: [] }, true),
      state({ meeting: {}, people: [] }, false, true, false),
      state({ meeting: {}, people: [] })
    ]).toEqual(['ready', 'ready', 'first_touch', 'enrichment_miss', 'enrichment_miss', 'loading', 'not_connected', 'loading', 'not_connected', 'empty']);
  });

  it('clamps the person index and reads second timestamps', () => {
    const brief = readBrief({ people: [{ name: 'A' }, { name: 'B' }] });
    expect([briefPerson(brief, 5)?.name, briefPerson(brief, -1)?.name, briefPerson(readBrief({ people: [] }), 0)]).toEqual(['B', 'A', null]);
    expect([briefTime(1_772_445_600), briefTime(1_772_445_600_000), briefTime(0), briefTime(-5), briefTime(Number.NaN), briefTime('1')]).toEqual([
      1_772_445_600_000,
      1_772_445_600_000,
      null,
      null,
      null,
      null
    ]);
  });

  it('speaks the meeting time and what is owed', () => {
    const at = (days: number) => new Date(2026, 2, 3 + days, 14, 30).getTime();
    const voice = (startMs: number | null, extra: Partial<Parameters<typeof briefVoiceLine>[0]> = {}) =>
      briefVoiceLine({ startMs, name: 'Sam Lee', company: 'Northwind', waitingOn: null, threadCount: 0, anchorKind: 'upcomingMeeting', now: NOW, ...extra });
    expect([voice(at(0)), voice(at(1)), voice(at(4)), voice(at(7))].map((line) => line.lead)).toEqual([
      'Your 2:30 PM — Sam Lee, Northwind.',
      'Tomorrow at 2:30 PM — Sam Lee, Northwind.',
      'Saturday 2:30 PM — Sam Lee, Northwind.',
      'Mar 10, 2:30 PM — Sam Lee, Northwind.'
    ]);
    expect([
      voice(at(0), { waitingOn: { who: 'you', ask: 'pricing', sinceTsMs: null } }).tail,
      voice(at(0), { waitingOn: { who: 'them', ask: 'a date', sinceTsMs: null } }).tail,
      voice(at(0), { threadCount: 2 }).tail,
      voice(at(0), { anchorKind: 'emailContact' }).lead,
      voice(null, { name: '', company: '' }).lead,
      voice(null, { name: '' }).tail
    ]).toEqual(["You owe Sam an answer.", "The ball's in Sam's court.", "You're all caught up.", 'Sam Lee, Northwind.', 'Your next meeting.', '']);
  });

  it('picks the primary action and the role line', () => {
    expect([
      briefPrimaryAction(person({ waitingOn: { who: 'you', ask: 'pricing' }, threads: [thread('x', NOW, true)] })).label,
      briefPrimaryAction(person({ threads: [thread('x', NOW, true)] })).label,
      briefPrimaryAction(person({ waitingOn: { who: 'you', ask: '  ' } })).label,
      briefPrimaryAction(null).kind
    ]).toEqual(['Clear it — draft the reply', 'Draft the reply', 'Open full brief', 'open_full']);
    expect([
      briefRoleLine(person({ title: 'VP Sales', company: 'Northwind', threads: [thread('a', NOW - 3 * DAY), thread('b', NOW - 2 * DAY)] }), NOW),
      briefRoleLine(person({ companyBlurb: ' Logistics SaaS ', threads: [thread('a', NOW)] }), NOW),
      briefRoleLine(person(), NOW)
    ]).toEqual(['VP Sales · Northwind · 2 threads, last reply 2d ago', 'Logistics SaaS · 1 thread, last reply 1d ago', '']);
    expect([daysSince(null, NOW), daysSince(NOW - 36 * 3_600_000, NOW), daysSince(NOW - 10 * DAY, NOW)]).toEqual([1, 1, 10]);
  });

  it('orders threads, names sources and says what is partial', () => {
    const sorted = sortBriefThreads(person({ threads: [thread('old', 1), thread('loop', 2, true), thread('new', 3)] }).threads);
    expect(sorted.map((entry) => entry.subject)).toEqual(['loop', 'new', 'old']);
    expect([threadGist({ ...sorted[0], gist: '  ' }), threadGist({ ...sorted[0], gist: ' Asked ' })]).toEqual([null, 'Asked']);
    expect([
      briefSourceFootnote([{ label: 'Gmail', confidence: 'confirmed' }, { label: 'CRM', confidence: 'confirmed' }, { label: 'Web', confidence: 'likely' }]),
      briefSourceFootnote([{ label: 'Web', confidence: 'likely' }]),
      briefSourceFootnote([])
    ]).toEqual(['Verified from Gmail + CRM', 'Likely from Web — unconfirmed', '']);
    expect([
      partialBriefText(['Calendar timed out', 'gmail unavailable']),
      partialBriefText(['calendar', 'inbox', 'enrichment failed']),
      partialBriefText(['crm empty']),
      partialBriefText(['something else']),
      partialBriefText([])
    ]).toEqual([
      'calendar and recent email context are limited. Voro only shows what it could verify.',
      'calendar, recent email, and profile context are limited. Voro only shows what it could verify.',
      'profile context is limited. Voro only shows what it could verify.',
      'Some source context could not be loaded. Voro only shows what it could verify.',
      ''
    ]);
  });

  it('leaves the waiting hero thread out of the list only when subject and time both match', () => {
    const waiting = { who: 'you', ask: 'pricing', sinceTsMs: NOW };
    const listed = (threads: ReturnType<typeof thread>[]) => listedThreads(person({ waitingOn: waiting, threads })).map((entry) => `${entry.subject}@${entry.lastTsMs}`);
    expect(listed([thread('Pricing', 5, true), thread('Pricing', 4), thread('Other', 5)])).toEqual(['Other@5000', 'Pricing@4000']);
    expect(listedThreads(person({ threads: [thread('Pricing', 5, true)] })).length).toBe(1);
  });

  it('drafts a reply with the six keys', () => {
    const brief = readBrief({
      meeting: { id: 'evt-1', attendees: [{ name: 'Pat', email: 'pat@x.io' }, { name: ' sam lee ', email: 'sam@northwind.example' }] },
      people: [{ name: 'Sam Lee', opener: ' Thanks for the notes ', waitingOn: { who: 'you', ask: 'pilot pricing' }, threads: [thread('Intro', 1), thread('Pricing', 2, true)] }]
    })!;
    expect(draftReplyArgs(brief)).toEqual({
      direction: 'Sam Lee is waiting on you: pilot pricing. Draft a concise, professional reply that addresses this. Suggested opener: Thanks for the notes',
      partialDraft: 'Thanks for the notes',
      forceNotch: true,
      steerContactName: 'Sam Lee',
      steerContactEmail: 'sam@northwind.example',
      steerThreadSubject: 'Pricing'
    });
    const plain = readBrief({ meeting: {}, people: [{ name: 'Sam Lee', threads: [thread('Intro', 1)] }] })!;
    expect(draftReplyArgs(plain)).toMatchObject({ direction: 'Draft a concise, professional reply to Sam Lee about "Intro".', partialDraft: null, steerContactEmail: null });
  });
});
