import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { numberLocale } from '$lib/display/numberLocale';
import { asList, crmRequest, pathId } from './crm';

/**
 * The team administration view's pipeline arithmetic (reports) and its CSV contact reader (import). The stage
 * table here is the reports' own vocabulary: "Lead" for lead, and nurture counted as not open.
 */

export interface AdminDeal {
  id: string;
  name: string;
  stage: string;
  value_cents?: number | null;
  currency?: string | null;
  probability?: number | null;
  next_step?: string | null;
  expected_close_date?: string | null;
  last_activity_at?: string | null;
  owner_user_id?: string | null;
}

export interface AdminMember {
  user_id: string;
  name: string;
}

interface StageInfo {
  label: string;
  probability: number;
  open: boolean;
}

export const REPORT_STAGES: Record<string, StageInfo> = {
  lead: { label: 'Lead', probability: 5, open: true },
  prospecting: { label: 'Prospecting', probability: 10, open: true },
  qualification: { label: 'Qualifying', probability: 20, open: true },
  qualified: { label: 'Qualified', probability: 30, open: true },
  meeting_scheduled: { label: 'Meeting set', probability: 40, open: true },
  discovery: { label: 'Discovery', probability: 45, open: true },
  demo: { label: 'Demo', probability: 55, open: true },
  proposal: { label: 'Proposal', probability: 70, open: true },
  negotiation: { label: 'Negotiation', probability: 85, open: true },
  closed_won: { label: 'Won', probability: 100, open: false },
  closed_lost: { label: 'Lost', probability: 0, open: false },
  disqualified: { label: 'Disqualified', probability: 0, open: false },
  nurture: { label: 'Nurture', probability: 10, open: false }
};

/** The early stages Voro may file into by itself; every other stage needs a person. */
export const AUTO_FILE_STAGES = ['lead', 'prospecting', 'qualification', 'qualified', 'meeting_scheduled'];

const stageInfo = (stage: string): StageInfo | undefined => (Object.hasOwn(REPORT_STAGES, stage) ? REPORT_STAGES[stage] : undefined);
export const reportStageLabel = (stage: string) => stageInfo(stage)?.label ?? stage.replaceAll('_', ' ');
const isOpen = (deal: AdminDeal) => stageInfo(deal.stage)?.open ?? true;

export function cleanCents(value: number | null | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.round(value) : 0;
}

export function dealProbability(deal: Pick<AdminDeal, 'probability' | 'stage'>): number {
  const given = typeof deal.probability === 'number' && Number.isFinite(deal.probability) ? deal.probability : null;
  return Math.min(Math.max(given ?? stageInfo(deal.stage)?.probability ?? 0, 0), 100);
}

const QUIET_MS = 336 * 3_600_000;

function endOfLocalDay(date: string): number | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  if (!match) return null;
  const end = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 23, 59, 59).getTime();
  return Number.isFinite(end) ? end : null;
}

export function dealRiskReason(deal: AdminDeal, nowMs: number): string | null {
  if ((deal.next_step ?? '').trim() === '') return 'No next step';
  const closeEnd = deal.expected_close_date ? endOfLocalDay(deal.expected_close_date) : null;
  if (closeEnd !== null && closeEnd < nowMs) return 'Close date passed';
  const activity = deal.last_activity_at ? Date.parse(deal.last_activity_at) : NaN;
  if (Number.isFinite(activity) && nowMs - activity > QUIET_MS) return 'Quiet for 14+ days';
  return null;
}

export interface PipelineSummary {
  totalValueCents: number;
  weightedValueCents: number;
  nextStepCoveragePct: number;
  stageSummaries: { stage: string; label: string; count: number; valueCents: number }[];
  ownerSummaries: { userId: string; name: string; count: number; valueCents: number }[];
  risks: { deal: AdminDeal; reason: string }[];
  openDeals: AdminDeal[];
}

const byValue = <T extends { valueCents: number }>(a: T, b: T) => b.valueCents - a.valueCents;

export function pipelineSummary(deals: AdminDeal[], members: AdminMember[], nowMs: number): PipelineSummary {
  const openDeals = deals.filter(isOpen);
  const stages = new Map<string, { stage: string; label: string; count: number; valueCents: number }>();
  const owners = new Map<string, { userId: string; name: string; count: number; valueCents: number }>();
  let totalValueCents = 0;
  let weightedValueCents = 0;
  let withNextStep = 0;
  for (const deal of openDeals) {
    const value = cleanCents(deal.value_cents);
    totalValueCents += value;
    weightedValueCents += Math.round((value * dealProbability(deal)) / 100);
    if ((deal.next_step ?? '').trim() !== '') withNextStep += 1;
    const stage = stages.get(deal.stage) ?? { stage: deal.stage, label: reportStageLabel(deal.stage), count: 0, valueCents: 0 };
    stage.count += 1;
    stage.valueCents += value;
    stages.set(deal.stage, stage);
    const userId = (deal.owner_user_id ?? '').trim() || 'unassigned';
    const name = userId === 'unassigned' ? 'Unassigned' : (members.find((member) => member.user_id === userId)?.name ?? 'Former teammate');
    const owner = owners.get(userId) ?? { userId, name, count: 0, valueCents: 0 };
    owner.count += 1;
    owner.valueCents += value;
    owners.set(userId, owner);
  }
  const risks = openDeals
    .map((deal) => ({ deal, reason: dealRiskReason(deal, nowMs) }))
    .filter((risk): risk is { deal: AdminDeal; reason: string } => risk.reason !== null)
    .sort((a, b) => cleanCents(b.deal.value_cents) - cleanCents(a.deal.value_cents));
  return {
    totalValueCents,
    weightedValueCents,
    nextStepCoveragePct: openDeals.length === 0 ? 0 : Math.round((withNextStep / openDeals.length) * 100),
    stageSummaries: [...stages.values()].sort(byValue),
    ownerSummaries: [...owners.values()].sort(byValue),
    risks,
    openDeals
  };
}

export function formatMoney(cents: number, currency = 'USD'): string {
  const amount = cleanCents(cents) / 100;
  try {
    return new Intl.NumberFormat(numberLocale(), { style: 'currency', currency, maximumFractionDigits: 0, minimumFractionDigits: 0 }).format(amount);
  } catch {
    return new Intl.NumberFormat(numberLocale(), { style: 'currency', currency: 'USD', maximumFractionDigits: 0, minimumFractionDigits: 0 }).format(amount);
  }
}

// ---- CSV --------------------------------------------------------------------------------------------------------

export const CSV_CONTACT_LIMIT = 500;

export function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  const endField = () => {
    row.push(field.trim());
    field = '';
  };
  const endRow = () => {
    endField();
    if (row.some((cell) => cell !== '')) rows.push(row);
    row = [];
  };
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (char === '"') {
      if (quoted && text[index + 1] === '"') {
        field += '"';
        index += 1;
      } else quoted = !quoted;
    } else if (quoted) field += char;
    else if (char === ',') endField();
    else if (char === '\n' || char === '\r') {
      if (char === '\r' && text[index + 1] === '\n') index += 1;
      endRow();
    } else field += char;
  }
  endRow();
  return rows;
}

export type ContactField = 'first_name' | 'last_name' | 'email' | 'title' | 'company_name' | 'phone' | 'linkedin_url';

const HEADER_SYNONYMS: [ContactField, string[]][] = [
  ['first_name', ['first name', 'firstname', 'first', 'given name', 'name']],
  ['last_name', ['last name', 'lastname', 'last', 'surname', 'family name']],
  ['email', ['email', 'email address', 'work email', 'e-mail']],
  ['title', ['title', 'job title', 'role']],
  ['company_name', ['company', 'company name', 'account', 'organization', 'organisation']],
  ['phone', ['phone', 'phone number', 'mobile', 'telephone']],
  ['linkedin_url', ['linkedin', 'linkedin url', 'linkedin profile']]
];

/** Headers and synonyms go through the same normalisation, so "E-mail" and "e-mail" meet as "e mail". */
const normalizeHeader = (header: string) => header.replace(/^\uFEFF/, '').trim().toLowerCase().replace(/[_-]+/g, ' ');

export type ParsedContact = { first_name: string } & Partial<Record<Exclude<ContactField, 'first_name'>, string>>;

const EMAIL_SHAPE = /^\S+@\S+\.\S+$/;

export function parseContactCsv(text: string, limit = CSV_CONTACT_LIMIT): { headers: string[]; contacts: ParsedContact[]; skippedRows: number } {
  const [headerRow = [], ...rows] = parseCsv(text);
  const headers = headerRow.map((header) => header.replace(/^\uFEFF/, ''));
  const normalized = headerRow.map(normalizeHeader);
  const columns = new Map<ContactField, number>();
  for (const [field, synonyms] of HEADER_SYNONYMS) {
    const names = synonyms.map(normalizeHeader);
    const index = normalized.findIndex((header) => names.includes(header));
    if (index >= 0) columns.set(field, index);
  }
  const contacts: ParsedContact[] = [];
  let skippedRows = 0;
  for (const row of rows) {
    if (contacts.length >= limit) {
      skippedRows += 1;
      continue;
    }
    const cell = (field: ContactField) => {
      const index = columns.get(field);
      return index === undefined ? '' : (row[index] ?? '').trim();
    };
    let firstName = cell('first_name');
    let lastName = cell('last_name');
    if (columns.has('first_name') && !columns.has('last_name')) {
      const [first, ...rest] = firstName.split(/\s+/);
      firstName = first ?? '';
      lastName = rest.join(' ');
    }
    const email = cell('email');
    if (firstName === '' || (email !== '' && !EMAIL_SHAPE.test(email))) {
      skippedRows += 1;
      continue;
    }
    const contact: ParsedContact = { first_name: firstName };
    const extra: [Exclude<ContactField, 'first_name'>, string][] = [
      ['last_name', lastName],
      ['email', email],
      ['title', cell('title')],
      ['company_name', cell('company_name')],
      ['phone', cell('phone')],
      ['linkedin_url', cell('linkedin_url')]
    ];
    for (const [field, value] of extra) if (value !== '') contact[field] = value;
    contacts.push(contact);
  }
  return { headers, contacts, skippedRows };
}

// ---- service and command calls of the admin view --------------------------------------------------------------


export interface TeamMember {
  user_id: string;
  name: string;
  email: string;
  role: string;
  sales_role: string | null;
  is_self: boolean;
}

export interface TeamInvite {
  id: string;
  email: string;
  role: string;
  sales_role: string | null;
  expires_at: string | null;
  accepted_at: string | null;
}

const listOf = (value: unknown, key: string) => asList(isRecord(value) ? value[key] : undefined).filter(isRecord);

/** One of the team lists: what it holds, or why it could not be read. */
export type TeamPart<T> = { ok: true; value: T } | { ok: false; error: unknown };

export interface TeamLists {
  members: TeamPart<TeamMember[]>;
  invites: TeamPart<TeamInvite[]>;
  teamName: TeamPart<string>;
}

function partOf<T>(settled: PromiseSettledResult<unknown>, read: (value: unknown) => T): TeamPart<T> {
  return settled.status === 'fulfilled' ? { ok: true, value: read(settled.value) } : { ok: false, error: settled.reason };
}

/** The three lists are read apart: one that fails leaves the others shown, and brings its own error. */
export async function loadTeam(): Promise<TeamLists> {
  const [members, invites, teams] = await Promise.allSettled([invoke('team_list_members'), invoke('team_list_invites'), invoke('team_list_teams')]);
  return {
    members: partOf(members, (value) => listOf(value, 'members') as unknown as TeamMember[]),
    invites: partOf(invites, (value) => (listOf(value, 'invites') as unknown as TeamInvite[]).filter((invite) => !invite.accepted_at)),
    teamName: partOf(teams, (value) => {
      const active = listOf(value, 'teams').find((team) => team.is_active === true);
      return typeof active?.name === 'string' ? active.name : '';
    })
  };
}

/** Each text where it first appears and blank where it repeats (blank texts stay blank). */
export function onceEach(texts: string[]): string[] {
  return texts.map((text, index) => (texts.indexOf(text) === index ? text : ''));
}

export const loadDeals = async () => asList(await crmRequest('GET', '/v1/crm/deals')) as AdminDeal[];

export function recordCount(status: unknown): number {
  const counts = isRecord(status) && isRecord(status.record_counts) ? status.record_counts : {};
  return Object.values(counts).reduce<number>((sum, value) => sum + (typeof value === 'number' && Number.isFinite(value) ? value : 0), 0);
}

export interface ImportResult {
  imported: number;
  skipped: number;
  failed: number;
}

export function importResultText(result: ImportResult): string {
  return `${result.imported} imported${result.skipped ? ` · ${result.skipped} skipped` : ''}${result.failed ? ` · ${result.failed} failed` : ''}.`;
}

/** Creates the parsed contacts that are not known yet, their companies first; a failing row counts as failed. */
export async function importContacts(contacts: ParsedContact[]): Promise<ImportResult> {
  const [existing, companies] = await Promise.all([crmRequest('GET', '/v1/crm/contacts'), crmRequest('GET', '/v1/crm/companies')]);
  const known = new Set(asList(existing).filter(isRecord).map((contact) => String(contact.email ?? '').trim().toLowerCase()).filter(Boolean));
  const companyIds = new Map<string, string>();
  for (const company of asList(companies).filter(isRecord)) companyIds.set(String(company.name ?? '').trim().toLowerCase(), String(company.id));
  const result: ImportResult = { imported: 0, skipped: 0, failed: 0 };
  for (const contact of contacts) {
    const email = (contact.email ?? '').trim().toLowerCase();
    if (email && known.has(email)) {
      result.skipped += 1;
      continue;
    }
    try {
      let companyId: string | null = null;
      const companyName = (contact.company_name ?? '').trim();
      if (companyName) {
        const key = companyName.toLowerCase();
        if (!companyIds.has(key)) {
          const created = await invoke<Record<string, unknown>>('crm_create_company', { name: companyName, website: null });
          companyIds.set(key, String(created.id));
        }
        companyId = companyIds.get(key) ?? null;
      }
      const created = await invoke<Record<string, unknown>>('crm_create_contact', {
        firstName: contact.first_name,
        lastName: contact.last_name ?? null,
        email: email || null,
        title: contact.title ?? null,
        companyId
      });
      const extra: Record<string, string> = {};
      if (contact.phone) extra.phone = contact.phone;
      if (contact.linkedin_url) extra.linkedin_url = contact.linkedin_url;
      if (Object.keys(extra).length > 0) await crmRequest('PATCH', `/v1/crm/contacts/${pathId(String(created.id))}`, extra);
      if (email) known.add(email);
      result.imported += 1;
    } catch {
      result.failed += 1;
    }
  }
  return result;
}
