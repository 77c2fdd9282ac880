import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../../tests/fake-native';
import { contactMatches, normalizeStage, readContact, RecordsModel, SELECTION_REFUSED, type RecordContact } from './recordsModel.svelte';
import { openSharedCall, sharedCall } from './sharedCall';
import type { LatestCallCard } from '$lib/workspace/postCall';

const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const contact = (n: number, extra: Partial<RecordContact> = {}): RecordContact => ({
  id: uuid(n),
  first_name: `First${n}`,
  last_name: 'Last',
  email: `p${n}@acme.io`,
  title: null,
  company_id: null,
  company_name: 'Acme',
  linkedin_url: null,
  stage: 'prospect',
  ...extra
});

function model(opened: unknown[][] = [], ready: string[] = []) {
  let requests = 0;
  return new RecordsModel(
    { onContactDetailOpen: (...args) => opened.push(args), navigated: () => {}, onDraftsReady: (notice) => ready.push(notice) },
    () => `request-${++requests}`
  );
}

describe('records contacts', () => {
  beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));
  afterEach(() => vi.restoreAllMocks());

  it('reads stages outside the list as prospect and filters by text and stage group', () => {
    expect(normalizeStage('won')).toBe('prospect');
    expect(readContact({ id: 'x', stage: 'demo_done' })?.stage).toBe('demo_done');
    const dana = contact(1, { first_name: 'Dana', stage: 'negotiating' });
    expect(contactMatches(dana, 'DANA', 'proposal')).toBe(true);
    expect(contactMatches(dana, 'dana', 'demo')).toBe(false);
    expect(contactMatches(dana, 'acme', 'all')).toBe(true);
  });

  it('refuses a 101st selection and never selects a contact of another CRM', () => {
    const records = model();
    records.contacts = Array.from({ length: 101 }, (_, n) => contact(n + 1));
    for (const entry of records.contacts.slice(0, 100)) records.toggleSelection(entry);
    expect(records.feedback).toBe('');
    records.toggleSelection(records.contacts[100]);
    expect(records.selection).toHaveLength(100);
    expect(records.feedback).toBe(SELECTION_REFUSED);
    records.toggleSelection({ ...contact(200), id: 'hubspot-17' });
    expect(records.selection).toHaveLength(100);
  });

  it('prepares drafts for those with an e-mail and keeps the one without selected', async () => {
    const fake = installFakeNative({
      commands: { crm_api: { result: { proposals: [{ contact_id: uuid(1) }, { contact_id: uuid(2) }] } } }
    });
    const ready: string[] = [];
    const records = model([], ready);
    records.contacts = [contact(1), contact(2), contact(3, { email: null })];
    records.selection = records.contacts.map((entry) => entry.id);
    records.openDialog('email');
    await records.createDrafts();
    const [request] = fake.callsOf('crm_api');
    expect(request.body).toMatchObject({ request_id: 'request-1' });
    expect((request.body as { drafts: unknown[] }).drafts).toHaveLength(2);
    expect(records.selection).toEqual([uuid(3)]);
    expect(ready).toEqual(['2 drafts are ready · 1 contact remains selected in Contacts. Nothing was sent.']);
  });

  it('keeps the request id of a failing batch for the retry', async () => {
    const confirmed = (from: number, to: number) => ({ result: { proposals: Array.from({ length: to - from }, (_, n) => ({ contact_id: uuid(from + n + 1) })) } });
    const fake = installFakeNative({ commands: { crm_api: [confirmed(0, 50), { error: 'Service unavailable' }, confirmed(50, 60)] } });
    const records = model();
    records.contacts = Array.from({ length: 60 }, (_, n) => contact(n + 1));
    records.selection = records.contacts.map((entry) => entry.id);
    records.openDialog('email');
    await records.createDrafts();
    expect(records.retryPending).toBe(true);
    expect(records.bulkError).toMatch(/^50 drafts are confirmed\. Another batch needs retry — /);
    await records.createDrafts();
    const ids = fake.callsOf('crm_api').map((call) => (call.body as { request_id: string }).request_id);
    expect(new Set(ids)).toEqual(new Set(['request-1']));
  });

  it('reads a contact opened from the heat list that is not listed from the service', async () => {
    const fake = installFakeNative({ commands: { crm_api: { result: { id: uuid(9), first_name: 'Lee', stage: 'odd' } } } });
    const opened: unknown[][] = [];
    const records = model(opened);
    await records.openContactById(uuid(9));
    expect(opened).toEqual([[uuid(9), null]]);
    expect(fake.callsOf('crm_api')[0]).toMatchObject({ method: 'GET', path: `/v1/crm/contacts/${uuid(9)}` });
    expect(records.openContact).toMatchObject({ id: uuid(9), first_name: 'Lee', stage: 'prospect', company_id: null });
  });
});

describe('shared call card', () => {
  const card = (extra: Partial<LatestCallCard>): LatestCallCard => ({
    callId: 'call-1',
    title: 'Acme sync',
    durationSeconds: null,
    contactName: null,
    companyName: null,
    summary: null,
    summaryLoading: false,
    hasFollowUpDraft: false,
    followUpDraftBody: null,
    reviewCount: 0,
    reviewPreviews: [],
    participants: [],
    participantLabel: null,
    linkedRecordCount: 2,
    unresolvedParticipantCount: 0,
    state: 'ready',
    ...extra
  });

  it.each([
    ['one linked record', card({ linkedRecordCount: 1 }), null],
    ['linked names', card({ participants: [{ name: 'Dana', linked: true }, { name: 'Guest', linked: false }, { name: 'Sam', linked: true }] }), 'One call · linked to Dana, Sam'],
    ['no linked name', card({ linkedRecordCount: 3, participants: [{ name: 'Guest', linked: false }] }), 'One call · linked to 3 records']
  ])('%s', (_name, given, line) => {
    expect(sharedCall(given)?.line ?? null).toBe(line);
  });

  it('opens the call’s review with the metric of its follow-up draft', () => {
    const fake = installFakeNative({ commands: { product_event: { result: null } } });
    const opened: string[] = [];
    for (const hasFollowUpDraft of [true, false]) {
      const call = sharedCall(card({ linkedRecordCount: 4, hasFollowUpDraft }))!;
      expect(call.recordsLabel).toBe('4 records ›');
      openSharedCall(call, (id) => opened.push(id));
    }
    expect(opened).toEqual(['call-1', 'call-1']);
    expect(fake.callsOf('product_event').map((args) => args.args)).toEqual([
      { name: 'retention_follow_up_review_opened', surface: 'notch', state: null, detection: null },
      { name: 'retention_crm_review_opened', surface: 'notch', state: null, detection: null }
    ]);
  });
});
