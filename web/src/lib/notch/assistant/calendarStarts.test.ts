import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative } from '../../../../tests/fake-native';
import { calendarStarts } from '../../../../tests/contracts';
import { NotchPage } from '../notchPage.svelte';
import { ActFlow } from './actFlow.svelte';

/**
 * The page's half of the calendar path across the bridge: for each row of the shared table, in the row's zone, the
 * planned start as the card shows it and the start the confirmation sends; the native confirmation test books what
 * is sent here and checks the start the service receives.
 */
describe('a planned calendar start in every zone', () => {
  const table = calendarStarts();
  let fake: FakeNative;
  let notch: NotchPage;

  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
    vi.unstubAllEnvs();
  });

  it.each(Object.entries(table.cases))('%s', async (_name, row) => {
    vi.stubEnv('TZ', row.zone);
    vi.useFakeTimers();
    vi.setSystemTime(new Date(table.today));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fake = installFakeNative({
      commands: {
        voro_act_calendar_event_from_source: {
          result: {
            summary: 'Add Keynote to Calendar',
            calendars: [{ title: 'Keynote', start_iso: row.planned, duration_minutes: 60, attendees: [], add_meet: false, tz_label: 'UTC' }]
          }
        },
        voro_act_confirm: { result: 'Calendar invite sent.' }
      }
    });
    notch = new NotchPage();
    const act = new ActFlow(notch);
    act.install();

    const planning = act.planCalendarFromSource('Keynote', 'Join us on July 15 at 9:30 AM.');
    await vi.advanceTimersByTimeAsync(10);
    await planning;
    expect(act.drafts[0]?.start).toBe(row.card);

    if (row.typed) act.drafts[0].start = row.typed;
    const confirmed = act.confirmAction();
    await vi.advanceTimersByTimeAsync(10);
    await confirmed;
    const [sent] = fake.callsOf('voro_act_confirm') as { calendarEdits: { startIso: string | null }[] }[];
    expect(sent.calendarEdits[0].startIso).toBe(row.startIso);
  });
});
