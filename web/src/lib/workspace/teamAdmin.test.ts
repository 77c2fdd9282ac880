import { describe, expect, it } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { contractByArgs } from '../../../tests/contracts';
import { dealRiskReason, importContacts, importResultText, parseContactCsv, parseCsv, pipelineSummary, type AdminDeal } from './teamAdmin';

const deal = (fields: Partial<AdminDeal>): AdminDeal => ({ id: 'd', name: 'Deal', stage: 'lead', next_step: 'Call', ...fields });
const at = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h).getTime();

describe('pipeline arithmetic', () => {
  it('weighs open deals by saved or stage probability and leaves nurture out', () => {
    const summary = pipelineSummary(
      [
        deal({ id: 'a', stage: 'demo', value_cents: 10_000, owner_user_id: 'u1' }),
        deal({ id: 'b', stage: 'proposal', value_cents: 20_000, probability: 50, next_step: ' ', owner_user_id: 'gone' }),
        deal({ id: 'c', stage: 'nurture', value_cents: 99_999 }),
        deal({ id: 'd', stage: 'closed_won', value_cents: 5_000 }),
        deal({ id: 'e', stage: 'custom_stage', value_cents: -40 })
      ],
      [{ user_id: 'u1', name: 'Ada' }],
      at(2026, 3, 2)
    );
    expect(summary.openDeals.map((entry) => entry.id)).toEqual(['a', 'b', 'e']);
    expect(summary.totalValueCents).toBe(30_000);
    expect(summary.weightedValueCents).toBe(5_500 + 10_000);
    expect(summary.nextStepCoveragePct).toBe(67);
    expect(summary.stageSummaries.map((stage) => [stage.label, stage.valueCents])).toEqual([
      ['Proposal', 20_000],
      ['Demo', 10_000],
      ['custom stage', 0]
    ]);
    expect(summary.ownerSummaries.map((owner) => owner.name)).toEqual(['Former teammate', 'Ada', 'Unassigned']);
    expect(summary.risks.map((risk) => [risk.deal.id, risk.reason])).toEqual([['b', 'No next step']]);
  });

  it('names the risk of a deal', () => {
    const now = at(2026, 3, 2, 9);
    const cases: [Partial<AdminDeal>, string | null][] = [
      [{ next_step: '' }, 'No next step'],
      [{ expected_close_date: '2026-03-01' }, 'Close date passed'],
      [{ expected_close_date: '2026-03-02' }, null],
      [{ last_activity_at: new Date(now - 337 * 3_600_000).toISOString() }, 'Quiet for 14+ days'],
      [{ last_activity_at: new Date(now - 335 * 3_600_000).toISOString() }, null]
    ];
    for (const [fields, reason] of cases) expect(dealRiskReason(deal(fields), now), JSON.stringify(fields)).toBe(reason);
  });
});

describe('CSV', () => {
  it('reads quotes, doubled quotes, CR/LF endings and drops blank rows', () => {
    expect(parseCsv('a,"b, c","say ""hi"""\r\n\r\n , \n"multi\nline",x\r')).toEqual([
      ['a', 'b, c', 'say "hi"'],
      ['multi\nline', 'x']
    ]);
  });

  it('maps headers by synonym and skips unusable rows', () => {
    const text = '\uFEFFName,E-mail,Company,Mobile\nAda King Lovelace,ada@math.io,Analytical,555\nBob,bob@nodot,X,\n,carl@x.io,,\nDee,,,\n';
    const parsed = parseContactCsv(text);
    expect(parsed.headers).toEqual(['Name', 'E-mail', 'Company', 'Mobile']);
    expect(parsed.contacts).toEqual([
      { first_name: 'Ada', last_name: 'King Lovelace', email: 'ada@math.io', company_name: 'Analytical', phone: '555' },
      { first_name: 'Dee' }
    ]);
    expect(parsed.skippedRows).toBe(2);
  });

  it('takes at most the limit and counts the rest as skipped', () => {
    const rows = Array.from({ length: 501 }, (_, index) => `P${index},p${index}@x.io`);
    const parsed = parseContactCsv(['first name,email', ...rows].join('\n'));
    expect(parsed.contacts).toHaveLength(500);
    expect(parsed.skippedRows).toBe(1);
  });
});

describe('contact import', () => {
  it('skips an address known in another letter case and creates each company once', async () => {
    const fake = installFakeNative({
      commands: {
        crm_api: contractByArgs(['crm_api#contacts_existing', 'crm_api#companies', 'crm_api#patch_contact_phone']),
        crm_create_company: contractByArgs(['crm_create_company#globex']),
        crm_create_contact: contractByArgs(['crm_create_contact#kim', 'crm_create_contact#lee'])
      }
    });
    const { contacts } = parseContactCsv(
      'Name,Email,Company,Phone\nKim Ode,Kim@Globex.example,Globex,+1 555 0100\nDana Reyes,DANA@Acme.io,Acme,\nLee Park,lee@globex.example,Globex,\nLee Park,LEE@globex.example,Globex,\n'
    );
    expect(importResultText(await importContacts(contacts))).toBe('2 imported · 2 skipped.');
    expect(fake.callsOf('crm_create_company')).toEqual([{ name: 'Globex', website: null }]);
  });
});
