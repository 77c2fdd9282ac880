import { describe, expect, it } from 'vitest';
import { dayHeading, dateTimeInputValue, relativeTime, secondsAsDuration, shortDate } from './dates';
import { editableFields, evidenceRows, groupReviewItems, reviewCounts, shorten, type ReviewItem } from './proposals';
import { callTitle, callSummaryLine, createContactAndLink, NAME_REQUIRED } from './callRecords';
import { installFakeNative } from '../../../tests/fake-native';

const item = (fields: Partial<ReviewItem>): ReviewItem => ({ kind: 'task', source: 'manual', status: 'proposed', linked: true, ...fields });

describe('time texts', () => {
  const now = Date.parse('2026-03-02T12:00:00Z');
  it.each([
    [null, 'Never'],
    ['', 'Never'],
    ['nonsense', 'Unknown'],
    ['2026-03-02T11:59:30Z', 'just now'],
    ['2026-03-02T11:01:00Z', '59m ago'],
    ['2026-03-02T11:00:00Z', '1h ago'],
    ['2026-03-01T11:00:00Z', '1d ago']
  ])('%s reads %s', (value, text) => {
    expect(relativeTime(value, now)).toBe(text);
  });

  it('formats dates for en-US with the stated fallbacks', () => {
    expect(shortDate('2026-03-02T12:00:00')).toBe('Mar 2');
    expect(shortDate('bad')).toBe('—');
    expect(secondsAsDuration(0)).toBe('');
    expect(secondsAsDuration(20)).toBe('1 min');
    expect(dateTimeInputValue('2026-03-02T09:05:00')).toBe('2026-03-02T09:05');
    expect(dateTimeInputValue('soon')).toBe('soon');
    const today = new Date('2026-03-02T12:00:00');
    expect(dayHeading('2026-03-02T08:00:00', today)).toBe('Today');
    expect(dayHeading('2026-03-01T23:00:00', today)).toBe('Yesterday');
    expect(dayHeading('2026-02-27T08:00:00', today)).toBe('Friday, February 27');
  });
});

describe('review lists', () => {
  const items = [
    item({ company_name: 'Acme', source: 'call_extraction' }),
    item({ linked: false, source: 'email_sync' }),
    item({ linked: false, kind: 'email_draft' }),
    item({ company_name: null, source: 'revival' }),
    item({ company_name: 'Beta' })
  ];

  it('groups unlinked first, then no account, then companies by name', () => {
    const groups = groupReviewItems(items, 'all');
    expect(groups.map((group) => group.company)).toEqual(['Needs linking', 'No account', 'Acme', 'Beta']);
    expect(groups[0].items).toHaveLength(2);
  });

  it('counts the tabs with the unlinked things that are not proposals', () => {
    expect(reviewCounts(items, 3)).toEqual({ all: 8, calls: 1, email: 2, revival: 1, unlinked: 5 });
  });
});

describe('evidence rows', () => {
  it('shows a stage change and keeps at most four rows', () => {
    const rows = evidenceRows(
      item({
        payload: {
          snippet: 'They signed.',
          field: 'deal_stage',
          from_stage: 'lead',
          stage: 'won',
          subject: 'Re: order',
          source_label: 'Inbox'
        }
      })
    );
    expect(rows).toEqual([
      { label: 'Evidence', value: 'They signed.' },
      { label: 'Field', value: 'deal stage' },
      { label: 'Change', value: 'lead → won' },
      { label: 'Subject', value: 'Re: order' }
    ]);
  });

  it.each([
    [item({ source: 'email_sync', payload: {} }), 'Derived from the linked email.'],
    [item({ source: 'mystery', payload: {} }), 'Derived from the linked activity.'],
    [item({ call_id: 'c1', payload: {} }), 'Derived from the linked call and its saved transcript.']
  ])('falls back to where the proposal came from', (proposal, text) => {
    expect(evidenceRows(proposal)).toEqual([{ label: 'Evidence', value: text }]);
  });

  it('shortens with an ellipsis inside the limit', () => {
    expect(shorten('abcdef', 6)).toBe('abcdef');
    expect(shorten('abc defg', 5)).toBe('abc…');
  });
});

describe('editable fields', () => {
  it('marks new-contact fields the service still needs', () => {
    const fields = editableFields(
      item({ kind: 'create_contact', payload: { proposed_contact: { first_name: 'Dana' }, missing_fields: ['email', 'first_name'] } })
    );
    expect(fields.map((field) => [field.key, field.needed])).toEqual([
      ['proposed_contact.first_name', false],
      ['proposed_contact.last_name', false],
      ['proposed_contact.email', true],
      ['proposed_contact.company_name', false],
      ['proposed_contact.title', false]
    ]);
  });

  it('fills a task from its summary and defaults the priority', () => {
    const [title, , priority] = editableFields(item({ summary: 'Send pricing', payload: {} }));
    expect(title.value).toBe('Send pricing');
    expect(priority.value).toBe('normal');
    expect(priority.options?.map((option) => option.label)).toEqual(['Low', 'Normal', 'High', 'Urgent']);
  });
});

describe('call records', () => {
  it.each([
    [{ suggested_name: 'Dana', suggested_company: 'Acme' }, 'Dana · Acme', false],
    [{ participant_hints: [{ email: 'x@y.com', company_name: 'Y' }] }, 'x@y.com', false],
    [{ title: '  ' }, 'Untitled call', true]
  ])('titles %j as %s', (call, text, placeholder) => {
    expect(callTitle(call)).toEqual({ text, placeholder });
  });

  it('drops a summary that only repeats the title', () => {
    expect(callSummaryLine({ title: 'Intro', summary: ' Intro ' })).toBeNull();
  });

  it('refuses a contact without a name before calling anything', async () => {
    const fake = installFakeNative({ commands: {} });
    await expect(createContactAndLink('c1', '  ', 'a@b.com')).rejects.toThrow(NAME_REQUIRED);
    expect(fake.calls).toEqual([]);
  });

  it('creates the guessed company, the contact and the link, with the call id encoded', async () => {
    const fake = installFakeNative({
      commands: {
        crm_create_company: { result: { id: 'co-1' } },
        crm_create_contact: { result: { id: 'ct-1' } },
        crm_api: { result: {} }
      }
    });
    await expect(createContactAndLink('call/1', 'Dana Reyes', ' Dana@Mail.Northwind.io ')).resolves.toBe('ct-1');
    expect(fake.callsOf('crm_create_company')).toEqual([{ name: 'Northwind', website: 'northwind.io' }]);
    expect(fake.callsOf('crm_create_contact')).toEqual([
      { firstName: 'Dana', lastName: 'Reyes', email: 'dana@mail.northwind.io', title: null, companyId: 'co-1' }
    ]);
    expect(fake.callsOf('crm_api')).toEqual([{ method: 'POST', path: '/v1/crm/calls/call%2F1/link', body: { contact_id: 'ct-1' } }]);
  });
});
