import { describe, expect, it, vi } from 'vitest';
import { normalizeTabOrder } from './keys';
import { readJson, writeText } from './localStore';
import { isAccountDataKey, sweepAccountStorage } from './sweep';

describe('sign-out sweep', () => {
  it('removes account data and keeps what belongs to the Mac', () => {
    const removed = [
      'voro-inbox-draft:loop-1.team-a',
      'voro.meeting.notes.call-1',
      'voro.premeeting.notes.evt-1.team-a',
      'voro.dictation.metrics.team-a',
      'voro-inbox-command-stack-snapshot-v2:inbox.team-a',
      'voro-inbox-command-stack-snapshot-v2:dismissed',
      'voro-inbox-command-stack-snapshot',
      'voro-inbox-command-stack-snapshot.team-a',
      'voro-post-call-dismissed',
      'voro-post-call-dismissed.team-a',
      'voro.crm.recent',
      'voro.crm.recent.team-a',
      'voro.morningBriefDismissed'
    ];
    const kept = [
      'voro.workspaceTabOrder.v1',
      'voro.pipelineView.v1',
      'voro-first-session-ms',
      'voro-day2-return-emitted',
      'voro.meeting.notesX',
      'voro.crm.recently',
      'voro-post-call-dismissed-x'
    ];
    for (const key of [...removed, ...kept]) localStorage.setItem(key, 'x');

    sweepAccountStorage();

    expect(Object.keys(localStorage).sort()).toEqual([...kept].sort());
  });

  it('matches the earlier snapshot format by prefix and separator only', () => {
    expect(isAccountDataKey('voro-inbox-command-stack-snapshot:waiting')).toBe(true);
    expect(isAccountDataKey('voro-inbox-command-stack-snapshotter')).toBe(false);
  });
});

describe('local store', () => {
  it('answers null for unparsable JSON and survives a refusing storage', () => {
    localStorage.setItem('voro.workspaceTabOrder.v1', '[oops');
    expect(readJson('voro.workspaceTabOrder.v1')).toBeNull();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(writeText('voro-first-session-ms', '1')).toBe(false);
  });
});

describe('workspace tab order', () => {
  it.each([
    [['calls', 'calls', 'bogus'], ['calls', 'now', 'inbox', 'review', 'records', 'admin']],
    [null, ['now', 'inbox', 'calls', 'review', 'records', 'admin']],
    [{ now: 1 }, ['now', 'inbox', 'calls', 'review', 'records', 'admin']],
    [['admin', 7, 'now'], ['admin', 'now', 'inbox', 'calls', 'review', 'records']]
  ])('%j reads as %j', (stored, expected) => {
    expect(normalizeTabOrder(stored)).toEqual(expected);
  });
});
