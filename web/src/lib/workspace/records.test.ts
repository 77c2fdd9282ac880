import { describe, expect, it } from 'vitest';
import { batchDrafts, contactListLabel, isNativeContactId, personalize, toggleContactSelection } from './bulkActions';
import { fieldsForObject, formatMinorAmount, parseAmountToMinor, valuePayload, type CustomAttribute } from './customFields';

describe('amounts', () => {
  it('parses typed amounts into minor units', () => {
    const cases: [string, number | null][] = [
      ['1,234.5', 123450],
      ['12', 1200],
      ['-0.05', -5],
      ['.5', 50],
      ['12.345', null],
      ['-', null],
      ['', null],
      ['1e5', null],
      ['99999999999999999', null]
    ];
    for (const [text, minor] of cases) expect(parseAmountToMinor(text), text).toBe(minor);
  });

  it('formats minor units with the currency in capitals', () => {
    const cases: [number, string, string][] = [
      [123456, 'usd', '1,234.56 USD'],
      [5, 'eur', '0.05 EUR'],
      [-700, 'usd', '-7.00 USD'],
      [100000000, 'gbp', '1,000,000.00 GBP']
    ];
    for (const [minor, currency, text] of cases) expect(formatMinorAmount(minor, currency)).toBe(text);
  });
});

describe('field values', () => {
  const attribute = (data_type: string) => ({ id: 'a1', data_type });
  it('builds one payload per type', () => {
    const cases: [string, Parameters<typeof valuePayload>[1], Record<string, unknown>][] = [
      ['text', '  Acme  ', { text: 'Acme' }],
      ['email', '', { text: null }],
      ['number', '12', { number: 12 }],
      ['number', 'abc', { number: null }],
      ['currency', '1,234.5', { amount_minor: 123450 }],
      ['date', '', { date: null }],
      ['checkbox', true, { checkbox: true }],
      ['select', ['a', 'b', 'c'], { option_keys: ['a'] }],
      ['multi_select', undefined, { option_keys: [] }],
      ['relation', 'rec-1', { relation_record_id: 'rec-1' }],
      ['mystery', 'x', {}]
    ];
    for (const [type, input, extra] of cases) expect(valuePayload(attribute(type), input), type).toEqual({ attribute_id: 'a1', ...extra });
  });

  it('orders a kind’s fields by position, then name', () => {
    const field = (id: string, object_key: string, position: number, name: string) => ({ id, object_key, position, name }) as CustomAttribute;
    const fields = [field('c', 'deal', 2, 'A'), field('b', 'deal', 1, 'Zed'), field('a', 'deal', 1, 'Alpha'), field('x', 'contact', 0, 'X')];
    expect(fieldsForObject(fields, 'deal').map((entry) => entry.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('bulk actions', () => {
  it('batches drafts by count and by UTF-8 bytes', () => {
    const drafts = (count: number, body: string) => Array.from({ length: count }, (_, index) => ({ contact_id: String(index), subject: 's', body }));
    const sizes = (batches: unknown[][]) => batches.map((batch) => batch.length);
    expect(sizes(batchDrafts(drafts(120, 'x'.repeat(1024))))).toEqual([50, 50, 20]);
    expect(sizes(batchDrafts(drafts(3, 'x'.repeat(400_000))))).toEqual([2, 1]);
    // 200,000 two-byte characters are 400,000 bytes, though the string length is half that.
    expect(sizes(batchDrafts(drafts(3, 'é'.repeat(200_000))))).toEqual([2, 1]);
    expect(batchDrafts([])).toEqual([]);
    expect(batchDrafts(drafts(2, 'x'), 0)).toEqual([]);
  });

  it('stops the selection at its limit', () => {
    const hundred = Array.from({ length: 100 }, (_, index) => `id-${index}`);
    expect(toggleContactSelection(hundred, 'id-101')).toEqual({ selectedIds: hundred, limitReached: true });
    expect(toggleContactSelection(['a', 'a', 'b'], 'a')).toEqual({ selectedIds: ['b'], limitReached: false });
  });

  it('names contacts, personalises bodies and recognises own records', () => {
    const people = ['Ann', 'Ben', 'Cy', 'Di', 'Ed'].map((first_name) => ({ first_name, last_name: '' }));
    expect(contactListLabel(people.slice(0, 2))).toBe('Ann and Ben');
    expect(contactListLabel(people.slice(0, 3))).toBe('Ann, Ben, and Cy');
    expect(contactListLabel(people)).toBe('Ann, Ben, and 3 others');
    expect(personalize('Hi {{ First_Name }}, {{first_name}}!', { first_name: ' Ann ' })).toBe('Hi Ann, Ann!');
    expect(isNativeContactId(' 3F2504E0-4F89-41D3-9A0C-0305E82C3301 ')).toBe(true);
    expect(isNativeContactId('3f2504e0-4f89-01d3-9a0c-0305e82c3301')).toBe(false);
    expect(isNativeContactId('hubspot-123')).toBe(false);
  });
});
