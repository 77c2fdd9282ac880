import { describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { companyFromEmail, nameFromEmail, splitFullName } from './email';
import { clockFromSeconds, liveNoteFrom, liveNoteLabel, mergeLiveNote } from './liveNotes';
import { isManagerCapable, reportSecondDayReturn, sessionAuthorization, teamRoster } from './session';

describe('e-mail helpers', () => {
  it('names people and companies from addresses', () => {
    expect(nameFromEmail('dana.maria-reyes@acme.com')).toBe('Dana Maria Reyes');
    expect(splitFullName('  Dana   Maria Reyes ')).toEqual({ firstName: 'Dana', lastName: 'Maria Reyes' });
    expect(splitFullName('', 'dana@acme.com')).toEqual({ firstName: 'dana', lastName: '' });
    expect(companyFromEmail('dana@www.Acme.co.uk')).toEqual({ name: 'Acme', website: 'acme.co.uk' });
    expect(companyFromEmail('dana@gmail.com')).toBeNull();
    expect(companyFromEmail('dana@')).toBeNull();
  });
});

describe('live notes', () => {
  const batch = { sequence: 2, started_at_ms: 500, created_at: '2026-03-02T10:00:00Z' };

  it('labels categories and keeps notes in batch order without repeats', () => {
    expect(liveNoteLabel('next_step')).toBe('Next step');
    expect(liveNoteLabel('toString')).toBe('Note');
    expect(liveNoteFrom({ text: 'no id' }, batch)).toBeNull();
    const early = liveNoteFrom({ id: 'a', category: 'pain', text: 'x' }, { ...batch, sequence: 1 });
    const late = liveNoteFrom({ id: 'b', category: 'goal', text: 'y' }, batch);
    const notes = mergeLiveNote(mergeLiveNote([], late!), early!);
    expect(notes.map((note) => note.id)).toEqual(['a', 'b']);
    expect(mergeLiveNote(notes, early!)).toEqual(notes);
    expect(clockFromSeconds(65)).toBe('01:05');
  });
});

describe('session helpers', () => {
  it('reads the session authorization, with defaults when it fails', async () => {
    installFakeNative({ commands: { get_session_authorization: { result: { has_session: true, sales_role: 'ae', permission_role: 'admin' } } } });
    const authorization = await sessionAuthorization();
    expect(authorization).toEqual({ hasSession: true, salesRole: 'ae', permissionRole: 'admin' });
    expect(isManagerCapable(authorization.salesRole, authorization.permissionRole)).toBe(true);
    installFakeNative({ commands: {} });
    expect(await sessionAuthorization()).toEqual({ hasSession: false, salesRole: null, permissionRole: null });
  });

  it('empties both roster lists when either command fails', async () => {
    installFakeNative({ commands: { team_list_members: { result: { members: [1] } }, handoff_list_team: { error: 'offline' } } });
    expect(await teamRoster()).toEqual({ teamMembers: [], contactHandoffs: [] });
  });

  it('reports the second-day return once, two days after the first session', async () => {
    const day = 86_400_000;
    const fake = installFakeNative({ commands: { product_event: { result: null } } });
    reportSecondDayReturn('home', () => 1000);
    expect(localStorage.getItem('voro-first-session-ms')).toBe('1000');
    reportSecondDayReturn('home', () => 1000 + day);
    reportSecondDayReturn('home', () => 1000 + 2 * day);
    reportSecondDayReturn('home', () => 1000 + 3 * day);
    await vi.waitFor(() => expect(fake.callsOf('product_event')).toHaveLength(1));
    expect(fake.callsOf('product_event')[0]).toEqual({
      args: { name: 'retention_day2_return', surface: 'home', state: 'day2', detection: null }
    });
  });
});
