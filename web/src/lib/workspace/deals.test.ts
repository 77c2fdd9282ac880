import { describe, expect, it } from 'vitest';
import {
  bestCompanyMatch,
  dealBody,
  dealListOrder,
  defaultStages,
  draftFromAnswer,
  emptyDealForm,
  extractionPrompt,
  formFromDeal,
  jsonObjectOf,
  phaseCounts,
  readNoteLocally,
  readProbability,
  resolveStage,
  type Deal
} from './deals';

const NOW = new Date(2026, 6, 15, 10).getTime();
const deal = (id: string, fields: Partial<Deal> = {}): Deal => ({
  id,
  name: id,
  company_id: null,
  stage: 'demo',
  value_cents: null,
  currency: 'USD',
  owner_user_id: null,
  expected_close_date: null,
  probability: null,
  priority: 'normal',
  source_key: 'manual',
  next_step: 'Call back',
  participants: [],
  updated_at: '2026-07-01',
  ...fields
});

describe('deal list', () => {
  it('lists open deals, those needing a move first, nurture included', () => {
    const deals = [
      deal('fine', { updated_at: '2026-07-10' }),
      deal('no-step', { next_step: ' ' }),
      deal('soon', { expected_close_date: '2026-07-20' }),
      deal('nurture', { stage: 'nurture', updated_at: '2026-07-09' }),
      deal('dq', { stage: 'disqualified' }),
      deal('won', { stage: 'closed_won' })
    ];
    expect(dealListOrder(deals, NOW).map((entry) => entry.id)).toEqual(['no-step', 'soon', 'fine', 'nurture']);
    expect(phaseCounts(deals)).toEqual([
      { label: 'Starting', count: 0 },
      { label: 'Meeting', count: 3 },
      { label: 'Deciding', count: 0 },
      { label: 'Closed', count: 3 }
    ]);
  });
});

describe('stages and accounts', () => {
  it('resolves free stage text', () => {
    const stages = defaultStages();
    const cases: [string, string][] = [
      ['meeting scheduled', 'meeting_scheduled'],
      ['Meeting set', 'meeting_scheduled'],
      ['closed', 'closed_won'],
      ['qualif', 'qualification'],
      ['', 'lead'],
      ['banana', 'lead']
    ];
    for (const [text, key] of cases) expect(resolveStage(text, stages, 'lead'), text).toBe(key);
  });

  it('links an account text that is part of a company name', () => {
    const companies = [
      { id: 'a', name: 'Acme Corporation' },
      { id: 'b', name: 'Globex' }
    ];
    expect(bestCompanyMatch('acme', companies)?.id).toBe('a');
    expect(bestCompanyMatch(' GLOBEX ', companies)?.id).toBe('b');
    expect(bestCompanyMatch('Initech', companies)).toBeNull();
  });
});

describe('deal body', () => {
  const base = { stage: 'demo', companyId: null, probability: null, teammates: ['u1'], customers: ['c1'] };
  it('clears emptied fields of an edited deal, never of a new one', () => {
    const form = { ...formFromDeal(deal('d1', { next_step: 'Old' })), next_step: '' };
    const edited = dealBody({ ...base, form, editing: true });
    expect(edited).toMatchObject({ next_step: null, clear_next_step: true, clear_company_id: true, clear_value_cents: true, clear_source_key: false });
    const created = dealBody({ ...base, form: { ...emptyDealForm(), name: ' Pilot ', value: '42000' }, editing: false });
    expect(created).toMatchObject({ name: 'Pilot', value_cents: 4_200_000, participants: [{ side: 'team', user_id: 'u1' }, { side: 'customer', contact_id: 'c1' }] });
    expect(Object.entries(created).filter(([key, value]) => key.startsWith('clear_') && value !== false)).toEqual([]);
  });

  it('accepts only whole probabilities from 0 to 100', () => {
    const cases: [string, number | null | undefined][] = [
      ['', null],
      ['0', 0],
      ['100', 100],
      ['101', undefined],
      ['12.5', undefined],
      ['-1', undefined]
    ];
    for (const [text, value] of cases) expect(readProbability(text), text).toBe(value);
  });
});

describe('a pasted note', () => {
  it('asks with the fixed prompt', () => {
    expect(extractionPrompt('  Acme wants $42k  ', ['New', 'Demo'], [])).toBe(
      [
        "Extract one sales deal from the seller's message.",
        'Return ONLY a JSON object with keys:',
        '  name (string), account (string|null), stage (string|null),',
        '  value_dollars (number|null), next_step (string|null),',
        '  close_date (YYYY-MM-DD|null).',
        'Allowed stage labels: New, Demo.',
        'Known accounts: (none yet).',
        'Prefer a short deal name (account + motion), not the full sentence.',
        'If budget is approximate ($42k), still set value_dollars.',
        '',
        'Seller message:',
        '"""Acme wants $42k"""'
      ].join('\n')
    );
  });

  it('finds the JSON object in an answer and reads it', () => {
    const cases: [string, Record<string, unknown> | null][] = [
      ['{"name":"A"}', { name: 'A' }],
      ['Here:\n```json\n{"account":"Acme"}\n```', { account: 'Acme' }],
      ['Sure! {"value":"$1,200"} hope it helps', { value: '$1,200' }],
      ['no json', null]
    ];
    for (const [content, object] of cases) expect(jsonObjectOf(content)).toEqual(object);
    expect(draftFromAnswer({ account: 'Acme', value: '$1,200', close_date: 'June' })).toEqual({
      name: 'Acme deal',
      account: 'Acme',
      stage: null,
      valueDollars: 1200,
      nextStep: null,
      closeDate: null
    });
    expect(draftFromAnswer({ stage: 'demo' })).toBeNull();
  });

  it('reads a note locally when the assistant cannot', () => {
    const cases: [string, Partial<ReturnType<typeof readNoteLocally>>][] = [
      ['Acme renewal, about $42k', { valueDollars: 42_000, name: 'Acme renewal, about $42k', account: null }],
      ['Security review at Initech Global for 2.5m in June. Next step: send the MSA.', {
        valueDollars: 2_500_000,
        account: 'Initech Global',
        name: 'Initech Global security deal',
        closeDate: '2027-06-30',
        nextStep: 'Next step: send the MSA'
      }],
      ['Demo booked with Hooli, closing end of month', { stage: 'demo', account: 'Hooli', closeDate: '2026-07-31' }],
      ['Proposal out to Umbrella in December', { stage: 'proposal', closeDate: '2026-12-31' }]
    ];
    for (const [note, expected] of cases) expect(readNoteLocally(note, NOW), note).toMatchObject(expected);
  });
});
