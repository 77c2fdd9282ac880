import { describe, expect, it } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { currentTeam } from '$lib/stores/teamScope';
import { archiveInboxRows, ARCHIVE_LIMIT_MESSAGE, draftDirection, loadInboxStack, markInboxRowDone, mergeInboxStackPages, readInboxDismissals, readInboxStackSnapshots, writeInboxDismissals } from './inbox';
import { applyCallReviewUpdates, companyFromCallTitle, countCallRecords, dismissPostCall, formatCallMinutes, formatParticipantLabel, isPostCallDismissed, loadLatestCallCard } from './postCall';
import { loadCallHistoryPage, relinkCallParticipant } from './calls';
import { pathId } from './crm';

const row = (id: string, decision?: string) => ({ id, subject: 'Pricing', sender_display: 'Dana', attention: decision ? { decision_id: decision } : null });

describe('path ids', () => {
  it('keeps every id inside its own segment, dot segments included', () => {
    const cases: [string, string][] = [
      ['.', '%2E'],
      ['..', '%2E%2E'],
      ['a/../b', 'a%2F..%2Fb'],
      ['...', '...'],
      ['x?y#z', 'x%3Fy%23z'],
      ['plain-id_1', 'plain-id_1']
    ];
    for (const [id, segment] of cases) expect(pathId(id)).toBe(segment);
  });
});

describe('inbox', () => {
  it('archives each row once and reports the batch', async () => {
    const fake = installFakeNative({ commands: { inbox_loop_action: [{ result: null }, { error: '  ' }] } });
    const report = await archiveInboxRows([row('a'), row('a'), row('b')]);
    expect(fake.callsOf('inbox_loop_action')).toEqual([
      { loopId: 'a', action: 'mark_done', payload: null },
      { loopId: 'b', action: 'mark_done', payload: null }
    ]);
    expect(report).toEqual({
      requested: 3,
      attempted: 2,
      succeeded: 1,
      failed: 1,
      results: [
        { id: 'a', status: 'succeeded' },
        { id: 'b', status: 'failed', error: 'Archive failed.' }
      ]
    });
  });

  it('refuses more than 100 rows before any request', async () => {
    const fake = installFakeNative({ commands: {} });
    const rows = Array.from({ length: 101 }, (_, index) => row(`r${index}`));
    await expect(archiveInboxRows(rows)).rejects.toThrow(new RangeError(ARCHIVE_LIMIT_MESSAGE));
    expect(fake.calls).toEqual([]);
  });

  it.each([
    ['feature_disabled', ['inbox_attention_mark_done', 'inbox_loop_action'], true],
    ['Email attention live v2 is not enabled', ['inbox_attention_mark_done', 'inbox_loop_action'], true],
    ['decision not found', ['inbox_attention_mark_done'], false]
  ])('an attention refusal "%s" falls back to the loop action only when the feature is off', async (error, commands, succeeds) => {
    const fake = installFakeNative({ commands: { inbox_attention_mark_done: { error }, inbox_loop_action: { result: null } } });
    const done = markInboxRowDone(row('a', ' d1 '));
    if (succeeds) await done;
    else await expect(done).rejects.toBe(error);
    expect(fake.calls.map((call) => call.command)).toEqual(commands);
    expect(fake.callsOf('inbox_attention_mark_done')).toEqual([{ decisionId: 'd1' }]);
  });

  it('keeps first-page snapshots per team and merges later pages without repeats', async () => {
    installFakeNative({ commands: { inbox_command_stack: { result: { rows: [row('a'), row('b')] } } } });
    currentTeam.set('team-a');
    await loadInboxStack('other');
    await loadInboxStack('other', 'cursor-2');
    expect(Object.keys(localStorage)).toEqual(['voro-inbox-command-stack-snapshot-v2:other.team-a']);
    expect(readInboxStackSnapshots()).toEqual({ other: { rows: [row('a'), row('b')] } });
    const merged = mergeInboxStackPages({ rows: [row('a')] }, { rows: [row('b'), row('a')], next: 'x' });
    expect(merged).toEqual({ rows: [row('a'), row('b')], next: 'x' });
    currentTeam.set(null);
  });

  it('drops dismissals that are due and removes an empty map', () => {
    writeInboxDismissals({ a: { until: 1000, revision: 'r1' }, b: { until: 2000, revision: 'r2' } });
    expect(readInboxDismissals(1000)).toEqual({ b: { until: 2000, revision: 'r2' } });
    writeInboxDismissals({});
    expect(localStorage.length).toBe(0);
  });

  it('asks for a draft with the suggestion, else with the sender and subject', () => {
    expect(draftDirection({ id: 'a', voro_suggests: 'Confirm Tuesday' })).toBe(
      'Write a concise, professional reply. Context: Confirm Tuesday'
    );
    expect(draftDirection(row('a'))).toBe('Write a concise, professional reply to Dana about "Pricing".');
  });
});

describe('post-call card helpers', () => {
  it('keeps calls dismissed before a team was chosen and copies them into the team list', () => {
    currentTeam.set(null);
    dismissPostCall('old');
    currentTeam.set('team-a');
    expect(isPostCallDismissed('old')).toBe(true);
    dismissPostCall('new');
    expect(JSON.parse(localStorage.getItem('voro-post-call-dismissed.team-a') ?? '[]')).toEqual(['new', 'old']);
    currentTeam.set(null);
  });

  it.each([
    [59, '0 min'],
    [125, '2 min'],
    [0, null],
    [null, null]
  ])('formats %s seconds as %s', (seconds, text) => {
    expect(formatCallMinutes(seconds)).toBe(text);
  });

  it('labels participants and finds the company in a call title', () => {
    expect(formatParticipantLabel(['A', 'B', 'C', 'D'].map((name) => ({ name })))).toBe('A + B + 2 more');
    expect(companyFromCallTitle('Acme — Dana Reyes', 'dana reyes')).toBe('Acme');
    expect(companyFromCallTitle('Weekly sync', null)).toBeNull();
    expect(companyFromCallTitle('Dana - Acme', 'Sam')).toBe('Acme');
  });

  it('counts linked records and unresolved people once each', () => {
    const counts = countCallRecords(' ct-0 ', [
      { contact_id: 'ct-1', email: 'dana@acme.com', display_name: 'Dana' },
      { email: 'DANA@acme.com' },
      { display_name: 'Sam  Lee' },
      { display_name: 'sam lee', id: 'p9' },
      { is_rep: true, display_name: 'Me' },
      {}
    ]);
    expect(counts).toEqual({ linkedRecordCount: 2, unresolvedParticipantCount: 1 });
  });

  it('applies proposed updates one by one with encoded ids', async () => {
    const fake = installFakeNative({ commands: { crm_api: [{ result: [{ id: 'u/1' }, { id: 'u2' }] }, { result: {} }] } });
    await expect(applyCallReviewUpdates('c 1')).resolves.toBe(2);
    expect(fake.callsOf('crm_api').map((args) => args.path)).toEqual([
      '/v1/review/updates?call_id=c+1&status=proposed&limit=20',
      '/v1/review/updates/u%2F1/apply',
      '/v1/review/updates/u2/apply'
    ]);
  });

  it('builds the latest call card; a failing read reaches the caller while failing proposals only leave it without them', async () => {
    const now = Date.parse('2026-03-02T12:00:00Z');
    installFakeNative({
      commands: {
        crm_api: [
          { result: { items: [{ id: 'c1', title: 'Acme - Dana', ended_at: '2026-03-02T11:00:00Z', contact_name: 'Dana' }] } },
          {
            result: {
              call: { id: 'c1', state: 'ready', duration_seconds: 600 },
              summary: { payload: { call_summary: ' Pricing agreed. ' } },
              participants: [{ display_name: 'Dana', contact_id: 'ct-1' }, { display_name: ' ' }],
              followup_draft: { body: 'Thanks!' }
            }
          },
          { error: 'offline' }
        ]
      }
    });
    const card = await loadLatestCallCard(() => now);
    expect(card).toMatchObject({
      callId: 'c1',
      title: 'Acme - Dana',
      companyName: 'Acme',
      durationSeconds: 600,
      summary: 'Pricing agreed.',
      summaryLoading: false,
      hasFollowUpDraft: true,
      reviewCount: 0,
      participants: [{ name: 'Dana', linked: true }],
      participantLabel: 'Dana',
      linkedRecordCount: 1,
      state: 'ready'
    });
    installFakeNative({ commands: { crm_api: { error: 'offline' } } });
    await expect(loadLatestCallCard(() => now)).rejects.toThrow('offline');
  });
});

describe('calls library', () => {
  it('pages the history with only the given query fields', async () => {
    const fake = installFakeNative({ commands: { crm_api: { result: { items: [1], next_cursor: 'n' } } } });
    await expect(loadCallHistoryPage({ q: '  acme ', contactId: 'ct/1' })).resolves.toEqual({ items: [1], nextCursor: 'n' });
    expect(fake.callsOf('crm_api')[0].path).toBe('/v1/calls/history?limit=20&q=acme&contact_id=ct%2F1');
  });

  it.each([
    [{ id: 'p1', display_name: 'Dana' }, ' ', 'A contact is required to link this participant.'],
    [{ display_name: 'Dana' }, 'ct-1', 'A participant id is required for relinking.'],
    [{ id: 'p1' }, 'ct-1', 'A participant name or email is required for relinking.']
  ])('checks a relink before any request', async (participant, contactId, message) => {
    const fake = installFakeNative({ commands: {} });
    await expect(relinkCallParticipant('c1', participant, contactId)).rejects.toThrow(message);
    expect(fake.calls).toEqual([]);
  });
});
