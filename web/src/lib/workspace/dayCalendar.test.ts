import { describe, expect, it, vi } from 'vitest';
import {
  calendarDraftFromEditor,
  currentOrNextEvent,
  dayWindow,
  eventSubtitle,
  eventTitleFromMail,
  homeGreeting,
  hourLabelGivesWay,
  layoutDayBlocks,
  newEventStartAt,
  shouldAutoOpenDossier,
  todaysEvents,
  type DayEvent
} from './dayCalendar';

// Local times of one day, so the tests hold in any time zone.
const at = (hour: number, minute = 0, day = 2) => new Date(2026, 2, day, hour, minute).getTime();
const event = (id: string, start: number, end: number, extra: Partial<DayEvent> = {}): DayEvent => ({
  id,
  title: id,
  startMs: start,
  endMs: end,
  meetingUrl: null,
  attendeeCount: 0,
  ...extra
});

describe('day window', () => {
  it('covers the rest of the day from the current hour, stretched to the events', () => {
    const cases: [string, number, DayEvent[], number, number][] = [
      ['late evening, clamped at midnight', at(22, 30), [], at(22), at(24)],
      ['a meeting past the default five hours', at(13, 10), [event('m', at(16), at(19, 30))], at(13), at(20)],
      ['an event of tomorrow is capped at midnight', at(20, 5), [event('m', at(23), at(25))], at(20), at(24)],
      ['a reversed event is ignored', at(9), [event('bad', at(17), at(15))], at(9), at(14)],
      ['a non-finite event is ignored', at(9), [event('bad', at(10), Number.NaN)], at(9), at(14)]
    ];
    for (const [name, now, events, start, end] of cases) expect(dayWindow(now, events), name).toEqual({ startMs: start, endMs: end });
  });

  it('lists today’s valid events in order', () => {
    const events = [event('b', at(15), at(16)), event('tomorrow', at(9, 0, 3), at(10, 0, 3)), event('a', at(9), at(9, 30)), event('nan', Number.NaN, at(10))];
    expect(todaysEvents(events, at(8)).map((entry) => entry.id)).toEqual(['a', 'b']);
  });
});

describe('blocks and clicks', () => {
  it('places blocks from the window start and never under 22 px', () => {
    const blocks = layoutDayBlocks([event('long', at(14), at(15, 30)), event('short', at(16), at(16, 20))], at(13), at(18));
    expect(blocks.map(({ topPx, heightPx }) => [topPx, heightPx])).toEqual([
      [59, 78],
      [171, 22]
    ]);
  });

  it('creates events on the half hour inside the window', () => {
    const window = { windowStartMs: at(13), windowEndMs: at(18) };
    expect(newEventStartAt({ pointerY: 280, gridHeight: 280, ...window })).toBe(at(17, 30));
    expect(newEventStartAt({ pointerY: -40, gridHeight: 280, ...window })).toBe(at(13));
    expect(newEventStartAt({ pointerY: 100, gridHeight: 280, ...window })).toBe(at(15));
  });

  it('finds the running event before the next one', () => {
    const events = [event('next', at(15), at(16)), event('now', at(13), at(14))];
    expect(currentOrNextEvent(events, at(13, 30))?.id).toBe('now');
    expect(currentOrNextEvent(events, at(14, 30))?.id).toBe('next');
    expect(currentOrNextEvent(events, at(17))).toBeNull();
  });
});

describe('texts', () => {
  it('greets by the first name and the part of the day', () => {
    expect(homeGreeting(at(9), '  Ada  Lovelace ')).toBe('Good morning, Ada');
    expect(homeGreeting(at(12), '')).toBe('Good afternoon');
    expect(homeGreeting(at(17), null)).toBe('Good evening');
  });

  it('cleans event names out of reminder mail', () => {
    const cases: [string, string][] = [
      ['Your ticket: Sales Summit is starting tomorrow!', 'Your ticket: Sales Summit'],
      ['Are you ready? Pipeline Review starts tomorrow.', 'Pipeline Review'],
      ['Demo with Acme', 'Demo'],
      ['With Acme', 'With Acme'],
      ['x'.repeat(70), `${'x'.repeat(61)}…`]
    ];
    for (const [title, cleaned] of cases) expect(eventTitleFromMail(title)).toBe(cleaned);
  });

  it('writes the block subtitle', () => {
    const base = { startMs: at(9), endMs: at(9, 30), isMeeting: true, attendeeCount: 1 };
    expect(eventSubtitle({ ...base, isNext: true, personName: 'Dana' })).toBe('9:00–9:30  ·  Dana  ·  next');
    expect(eventSubtitle({ ...base, isNext: false })).toBe('9:00–9:30  ·  1 attendee');
    expect(eventSubtitle({ ...base, isNext: false, isMeeting: false })).toBe('9:00–9:30');
  });

  // The start carries the offset of its own date: a "Z" start would be read as wall-clock time when it is booked.
  it('turns the editor values into a calendar draft', () => {
    vi.stubEnv('TZ', 'Australia/Lord_Howe');
    const july = (minute: number) => new Date(2027, 6, 15, 9, minute).getTime();
    const draft = calendarDraftFromEditor({ title: ' Sync ', startMs: july(0), endMs: july(2), attendee: ' dana@acme.io ' });
    vi.unstubAllEnvs();
    expect(draft).toEqual({
      title: 'Sync',
      startIso: '2027-07-15T09:00:00+10:30',
      durationMinutes: 5,
      attendees: ['dana@acme.io'],
      description: null,
      location: null,
      addMeet: true
    });
    expect(calendarDraftFromEditor({ title: 'Sync', startMs: at(9), endMs: at(10), attendee: ' ' })).toMatchObject({ attendees: [], addMeet: false });
  });
});

describe('dossier auto-open', () => {
  const base = { tab: 'now', homeSurface: 'command', anchorKind: 'upcomingMeeting', eventId: 'e1', startMs: at(12), alreadyOpenedEventId: null as string | null };
  it('opens once from two hours before until five minutes after the start', () => {
    const cases: [string, Partial<typeof base> & { nowMs: number }, boolean][] = [
      ['1 h 59 min before', { nowMs: at(10, 1) }, true],
      ['2 h 1 min before', { nowMs: at(9, 59) }, false],
      ['6 minutes after the start', { nowMs: at(12, 6) }, false],
      ['already opened for this event', { nowMs: at(11), alreadyOpenedEventId: 'e1' }, false],
      ['an e-mail contact', { nowMs: at(11), anchorKind: 'emailContact' }, false],
      ['another tab', { nowMs: at(11), tab: 'inbox' }, false],
      ['a blank event id', { nowMs: at(11), eventId: ' ' }, false]
    ];
    for (const [name, input, opens] of cases) expect(shouldAutoOpenDossier({ ...base, ...input }), name).toBe(opens);
  });
});

describe('hour labels beside the now line', () => {
  it('give way only where the time label of the line would cover them', () => {
    const cases: [number, number | null, boolean][] = [
      [0, 10.3, true],
      [56, 10.3, false],
      [56, 45, true],
      [56, 72, true],
      [112, 74, false],
      [0, null, false]
    ];
    for (const [topPx, nowLine, givesWay] of cases) expect(hourLabelGivesWay(topPx, nowLine), `${topPx} beside ${nowLine}`).toBe(givesWay);
  });
});
