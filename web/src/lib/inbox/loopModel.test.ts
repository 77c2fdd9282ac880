import { describe, expect, it } from 'vitest';
import type { InboxRow, InboxStack } from '$lib/workspace/inbox';
import {
  calendarTitleFromRow,
  categoryTag,
  cleanSubject,
  inboxActionKind,
  isEventRegistration,
  parseTypedRecipient,
  pruneDismissed,
  readInboxDraft,
  recipientAddresses,
  addRecipient,
  relativeAge,
  removeRowOptimistically,
  restoreRowOptimistically,
  rowAgeLabel,
  rowEyebrow,
  rowReason,
  rowTitle,
  splitNeedsYou,
  statusTag,
  writeInboxDraft
} from './loopModel';

const NOW = Date.parse('2026-03-10T12:00:00Z');
/** Rows come from the service as loose records: a test row is any set of fields. */
const row = (fields: Record<string, unknown> = {}): InboxRow => ({ id: 'l1', sender_display: 'Dana', ...fields }) as InboxRow;
const daysAgo = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

describe('subjects', () => {
  it.each([
    ['RE: Fwd: re: Pricing', 'Pricing'],
    ['  fw:FW: Deck ', 'Deck'],
    ['Reply about renewal', 'Reply about renewal']
  ])('%j cleans to %j', (subject, cleaned) => expect(cleanSubject(subject)).toBe(cleaned));

  it('falls back to the summary and then to "No subject"', () => {
    expect(rowTitle(row({ subject: 'Re: ', summary: ' Renewal ' }))).toBe('Renewal');
    expect(rowTitle(row({ subject: '', summary: '' }))).toBe('No subject');
    expect(calendarTitleFromRow(row({ subject: '🎉 — Demo night' }))).toBe('Demo night');
  });
});

describe('action kind', () => {
  it.each([
    ['attention reply', { attention: { action: 'reply' } }, 'reply'],
    ['attention reply without the right to reply', { attention: { action: 'reply' }, capabilities: { can_reply: false } }, 'approval'],
    ['attention attach without the right to reply', { attention: { action: 'attach_and_send' }, capabilities: { can_reply: false } }, 'approval'],
    ['unknown attention action', { attention: { action: 'escalate' } }, 'escalate'],
    ['pending triage wins', { triage_state: 'pending', attention: { action: 'reply' } }, 'checking'],
    ['failed triage', { triage_state: 'failed' }, 'attention_failed'],
    ['stale event saying starts tomorrow', { entity_kind: 'event_registration', subject: 'Starts tomorrow', last_message_at: daysAgo(4) }, 'informational'],
    ['event with a day and a time', { entity_kind: 'event_registration', subject: 'See you Tuesday at 3pm', last_message_at: daysAgo(1) }, 'calendar'],
    ['event without a time of day', { entity_kind: 'event_registration', subject: 'Thanks for coming' }, 'informational'],
    ['event whose day and time lie too far apart', { entity_kind: 'event_registration', subject: `Tuesday ${'x'.repeat(81)} 3pm` }, 'informational'],
    ['human reply asking for the deck', { loop_type: 'reply_needed', entity_kind: 'human_prospect', summary: 'Can you send the deck?' }, 'attachment'],
    ['reply needed from a machine', { loop_type: 'reply_needed', entity_kind: 'platform_notification' }, 'informational'],
    ['a hand-off', { loop_type: 'handoff_accept' }, 'approval'],
    ['a CRM contact', { crm_contact_id: 'c1' }, 'reply'],
    ['marketing', { segment: 'marketing', entity_kind: 'human_external' }, 'informational']
  ])('%s', (_, fields, kind) => expect(inboxActionKind(row(fields), NOW)).toBe(kind));

  it.each([
    ['registration pending approval for the team', false],
    ['registration pending approval for the webinar', true],
    ['registration pending approval via eventbrite', true],
    ['You’re registered', true],
    ['See you at the summit', true],
    ['See you at lunch', false]
  ])('%j is an event registration: %s', (subject, registered) => {
    expect(isEventRegistration(row({ subject }))).toBe(registered);
  });

  it('labels each kind with its eyebrow, reason and tag', () => {
    const waiting = row({ attention: { queue: 'waiting', action: 'reply' }, why_here: ' Asked for pricing ' });
    expect([rowEyebrow(waiting, NOW), rowReason(waiting, NOW), statusTag(waiting, NOW)?.label]).toEqual(['Waiting', 'Asked for pricing', 'WAITING']);
    const checking = row({ triage_state: 'pending', why_here: 'ignored' });
    expect([rowEyebrow(checking, NOW), rowReason(checking, NOW)]).toEqual(['Checking', 'Voro is checking whether this email needs you.']);
    const info = row({ segment: 'marketing', last_message_snippet: ' Sale ends today ', why_here: 'ignored' });
    expect([rowEyebrow(info, NOW), rowReason(info, NOW), statusTag(info, NOW)]).toEqual(['', 'Sale ends today', null]);
  });
});

describe('lanes and tags', () => {
  it('sorts the needs-you rows by priority and keeps the rest in order', () => {
    const rows = ['low', null, 'high', 'normal'].map((priority, index) =>
      row({ id: `r${index}`, attention: { queue: 'needs_you', ...(priority ? { priority } : {}) } })
    );
    const rest = row({ id: 'rest', attention: { queue: 'waiting' } });
    const { needsYou, rest: others } = splitNeedsYou([rows[0], rest, ...rows.slice(1)], NOW);
    expect(needsYou.map((entry) => entry.id)).toEqual(['r2', 'r3', 'r0', 'r1']);
    expect(others.map((entry) => entry.id)).toEqual(['rest']);
  });

  it.each([
    [{ entity_kind: 'human_prospect' }, 'PROSPECT'],
    [{ entity_kind: 'human_prospect', deal_id: 'd1' }, null],
    [{ entity_kind: 'human_external', sender_email: 'news@substack.com' }, 'MARKETING'],
    [{ entity_kind: 'government_legal', subject: 'Your parking permit' }, null],
    [{ entity_kind: 'government_legal', subject: 'Tax notice for 2025' }, 'LEGAL'],
    [{ entity_kind: 'Security_IT ' }, 'SYSTEM / SECURITY'],
    [{ entity_kind: 'robot' }, null]
  ])('%j is tagged %s', (fields, label) => expect(categoryTag(row(fields))?.label ?? null).toBe(label));
});

describe('recipients', () => {
  it.each([
    ['Dana Reyes <Dana@Acme.com>', { id: 'dana@acme.com', displayName: 'Dana Reyes', email: 'Dana@Acme.com' }],
    ['<ops@acme.com>', { id: 'ops@acme.com', displayName: 'ops@acme.com', email: 'ops@acme.com' }],
    ['Dana · dana@acme.com', { id: 'dana@acme.com', displayName: 'Dana', email: 'dana@acme.com' }],
    ['Sam@Acme.com', { id: 'sam@acme.com', displayName: 'Sam', email: 'Sam@Acme.com' }],
    ['Dana Reyes', null],
    ['Dana <not-an-address>', null],
    ['', null]
  ])('%j is read as %j', (typed, recipient) => expect(parseTypedRecipient(typed)).toEqual(recipient));

  it('keeps one address per person whatever its case', () => {
    const dana = parseTypedRecipient('Dana <dana@acme.com>')!;
    const list = addRecipient(addRecipient([], dana), { id: 'x', displayName: 'D', email: 'DANA@acme.com' });
    expect(list).toHaveLength(1);
    expect(recipientAddresses([...list, { id: 'y', displayName: 'Y', email: ' Dana@ACME.com ' }, { id: 'n', displayName: 'N', email: '' }])).toEqual(['dana@acme.com']);
  });
});

describe('ages and drafts', () => {
  it.each([
    [new Date(NOW - 20_000).toISOString(), '1m'],
    [new Date(NOW - 59 * 60_000).toISOString(), '59m'],
    [new Date(NOW - 47 * 3_600_000).toISOString(), '47h'],
    ['2026-03-05T12:00:00Z', 'Mar 5'],
    ['not a date', '']
  ])('%s is %s old', (iso, age) => expect(relativeAge(iso, NOW)).toBe(age));

  it('keeps a draft only while it has text', () => {
    expect(rowAgeLabel(row(), true, NOW)).toBe('draft saved');
    writeInboxDraft('l1', 'Thanks Dana');
    expect(readInboxDraft('l1')).toBe('Thanks Dana');
    writeInboxDraft('l1', '   ');
    expect(readInboxDraft('l1')).toBe('');
  });
});

describe('page updates', () => {
  const page = (): InboxStack => ({
    rows: [row({ id: 'a', segment: 'now', status_dot: 'needs_you' })],
    segments: { now: 1, waiting: 0, people: 0, marketing: 3 },
    needs_you_count: 1,
    inbox_total_count: 1,
    handled_today_count: 2,
    status_line: '1 needs you'
  });

  it('removes the last row of now, and restoring it undoes every count', () => {
    const before = page();
    const removed = removeRowOptimistically(before, 'inbox', 'a');
    expect(removed).toMatchObject({ rows: [], needs_you_count: 0, inbox_total_count: 0, handled_today_count: 3, status_line: 'Inbox clear' });
    expect(removed.segments).toEqual({ now: 0, waiting: 0, people: 0, marketing: 3 });
    expect(removed).not.toHaveProperty('pending_count');
    expect(restoreRowOptimistically(removed, 'inbox', before.rows[0], 5)).toEqual(before);
  });

  it('lets a dismissed row back once its thread moved on, and keeps an unchanged one hidden', () => {
    const rows = [row({ id: 'moved', attention: { thread_revision: 'r2' } }), row({ id: 'same', attention: { thread_revision: 'r1' } })];
    const dismissals = { moved: { until: NOW + 1000, revision: 'r1' }, same: { until: NOW + 1000, revision: 'r1' }, gone: { until: NOW, revision: 'r1' } };
    const pruned = pruneDismissed({ rows }, dismissals, 'server', NOW);
    expect(pruned.rows.map((entry) => entry.id)).toEqual(['moved']);
    expect(Object.keys(dismissals)).toEqual(['same']);
    const untouched = { rows };
    expect(pruneDismissed(untouched, {}, 'server', NOW)).toBe(untouched);
  });
});
