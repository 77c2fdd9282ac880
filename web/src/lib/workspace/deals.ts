import { isRecord } from '$lib/bridge/events';
import { numberLocale } from '$lib/display/numberLocale';
import { Fallback, userErrorText } from '$lib/errors/errorText';
import { asList, crmRequest, pathId } from './crm';

/**
 * The deals view's vocabulary and rules: stages and phases (its own table: "New" for lead, nurture open), which
 * deals need a move, the deal body with its clear flags, stage and account resolution, and reading a pasted note.
 */

export interface PipelineStage {
  key: string;
  label: string;
  position: number;
  probability: number | null;
  automation_allowed: boolean;
}

export const AUTOMATABLE_STAGES = ['lead', 'prospecting', 'qualification', 'qualified', 'meeting_scheduled'];

const DEFAULT_STAGE_LABELS: [string, string][] = [
  ['lead', 'New'],
  ['prospecting', 'Prospecting'],
  ['qualification', 'Qualifying'],
  ['qualified', 'Qualified'],
  ['meeting_scheduled', 'Meeting set'],
  ['discovery', 'Discovery'],
  ['demo', 'Demo'],
  ['proposal', 'Proposal'],
  ['negotiation', 'Negotiation'],
  ['nurture', 'Nurture'],
  ['disqualified', 'Disqualified'],
  ['closed_won', 'Won'],
  ['closed_lost', 'Lost']
];

export const DEFAULT_PIPELINE_NAME = 'Deals';

export function defaultStages(): PipelineStage[] {
  return DEFAULT_STAGE_LABELS.map(([key, label], position) => ({
    key,
    label,
    position,
    probability: null,
    automation_allowed: AUTOMATABLE_STAGES.includes(key)
  }));
}

export const PHASES: { label: string; stages: string[] }[] = [
  { label: 'Starting', stages: ['lead', 'prospecting', 'qualification', 'qualified'] },
  { label: 'Meeting', stages: ['meeting_scheduled', 'discovery', 'demo'] },
  { label: 'Deciding', stages: ['proposal', 'negotiation'] },
  { label: 'Closed', stages: ['closed_won', 'closed_lost', 'nurture', 'disqualified'] }
];

export interface DealParticipant {
  side: string;
  user_id?: string | null;
  contact_id?: string | null;
  display_name?: string | null;
}

export interface Deal {
  id: string;
  name: string;
  company_id: string | null;
  stage: string;
  value_cents: number | null;
  currency: string | null;
  owner_user_id: string | null;
  expected_close_date: string | null;
  probability: number | null;
  priority: string | null;
  source_key: string | null;
  next_step: string | null;
  participants: DealParticipant[];
  updated_at: string | null;
}

const CLOSED = ['closed_won', 'closed_lost', 'disqualified'];
const DAY_MS = 86_400_000;

export const isOpenDeal = (deal: Pick<Deal, 'stage'>) => !CLOSED.includes(deal.stage);

/** The close date at noon local time, or null when it is no valid "YYYY-MM-DD". */
export function closeDateNoon(date: string | null | undefined): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec((date ?? '').trim());
  if (!match) return null;
  const noon = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12);
  return Number.isFinite(noon.getTime()) ? noon : null;
}

export function closesSoon(deal: Pick<Deal, 'expected_close_date'>, nowMs: number): boolean {
  const noon = closeDateNoon(deal.expected_close_date);
  return noon !== null && noon.getTime() - nowMs <= 7 * DAY_MS;
}

export const needsMove = (deal: Pick<Deal, 'next_step' | 'expected_close_date'>, nowMs: number) =>
  (deal.next_step ?? '').trim() === '' || closesSoon(deal, nowMs);

/** Open deals, those that need a move first, each part newest first. */
export function dealListOrder<D extends Deal>(deals: D[], nowMs: number): D[] {
  const newest = (a: D, b: D) => (b.updated_at ?? '').localeCompare(a.updated_at ?? '');
  const open = deals.filter(isOpenDeal);
  return [...open.filter((deal) => needsMove(deal, nowMs)).sort(newest), ...open.filter((deal) => !needsMove(deal, nowMs)).sort(newest)];
}

export function phaseCounts(deals: Pick<Deal, 'stage'>[]): { label: string; count: number }[] {
  return PHASES.map((phase) => ({ label: phase.label, count: deals.filter((deal) => phase.stages.includes(deal.stage)).length }));
}

export function formatDealValue(cents: number | null | undefined, currency: string | null | undefined = 'USD'): string {
  if (typeof cents !== 'number' || !Number.isFinite(cents)) return '—';
  const amount = cents / 100;
  try {
    return new Intl.NumberFormat(numberLocale(), { style: 'currency', currency: currency || 'USD', notation: 'compact', maximumFractionDigits: 0 }).format(amount);
  } catch {
    return `$${Math.round(amount).toLocaleString(numberLocale())}`;
  }
}

export function openTotal(deals: Deal[]): string {
  const cents = deals.filter(isOpenDeal).reduce((sum, deal) => sum + (deal.value_cents ?? 0), 0);
  return cents > 0 ? formatDealValue(cents, 'USD') : '$0';
}

export function closeDayMark(deal: Pick<Deal, 'expected_close_date'>, nowMs: number): string {
  const noon = closeDateNoon(deal.expected_close_date);
  if (!noon) return '';
  const day = noon.toLocaleDateString('en-US', { weekday: 'short' }).toUpperCase();
  return closesSoon(deal, nowMs) ? `DUE ${day}` : day;
}

const spaced = (text: string) => text.toLowerCase().replace(/[_\s]+/g, ' ').trim();

/** The stage a free text names: by key, by label, then by containment; else the fallback. */
export function resolveStage(text: string, stages: PipelineStage[], fallback: string): string {
  const trimmed = text.trim();
  const wanted = spaced(trimmed);
  if (wanted === '') return fallback;
  const byKey = stages.find((stage) => stage.key === trimmed || spaced(stage.key) === wanted);
  if (byKey) return byKey.key;
  const byLabel = stages.find((stage) => stage.label.toLowerCase().trim() === wanted);
  if (byLabel) return byLabel.key;
  const loose = stages.find((stage) => {
    const label = stage.label.toLowerCase().trim();
    return (label !== '' && (label.includes(wanted) || wanted.includes(label))) || spaced(stage.key).includes(wanted);
  });
  return loose?.key ?? fallback;
}

export const stageLabel = (key: string, stages: PipelineStage[]) => stages.find((stage) => stage.key === key)?.label ?? key;

export interface NamedCompany {
  id: string;
  name: string;
}

export function bestCompanyMatch<C extends NamedCompany>(text: string, companies: C[]): C | null {
  const wanted = text.trim().toLowerCase();
  if (wanted === '') return null;
  const exact = companies.find((company) => company.name.trim().toLowerCase() === wanted);
  if (exact) return exact;
  return (
    companies.find((company) => {
      const name = company.name.trim().toLowerCase();
      return name !== '' && (name.includes(wanted) || wanted.includes(name));
    }) ?? null
  );
}

export function accountSuggestions<C extends NamedCompany>(text: string, companies: C[]): { companies: C[]; createText: string | null } {
  const wanted = text.trim().toLowerCase();
  const matching = wanted === '' ? companies.slice(0, 6) : companies.filter((company) => company.name.toLowerCase().includes(wanted)).slice(0, 6);
  const exists = companies.some((company) => company.name.trim().toLowerCase() === wanted);
  return { companies: matching, createText: wanted !== '' && !exists ? text.trim() : null };
}

// ---- the deal sheet's form and body -------------------------------------------------------------------------------

export interface DealForm {
  name: string;
  company_id: string | null;
  stage: string;
  value: string;
  currency: string;
  owner_user_id: string | null;
  expected_close_date: string;
  probability: string;
  priority: string;
  source_key: string;
  next_step: string;
}

export function emptyDealForm(): DealForm {
  return {
    name: '',
    company_id: null,
    stage: 'lead',
    value: '',
    currency: 'USD',
    owner_user_id: null,
    expected_close_date: '',
    probability: '',
    priority: 'normal',
    source_key: 'manual',
    next_step: ''
  };
}

export function formFromDeal(deal: Deal): DealForm {
  return {
    name: deal.name ?? '',
    company_id: deal.company_id ?? null,
    stage: deal.stage,
    value: typeof deal.value_cents === 'number' ? (deal.value_cents / 100).toFixed(2) : '',
    currency: deal.currency || 'USD',
    owner_user_id: deal.owner_user_id ?? null,
    expected_close_date: deal.expected_close_date ?? '',
    probability: typeof deal.probability === 'number' ? String(deal.probability) : '',
    priority: deal.priority || 'normal',
    source_key: deal.source_key || 'manual',
    next_step: deal.next_step ?? ''
  };
}

export const PROBABILITY_ERROR = 'Win likelihood must be a whole number from 0 to 100.';

/** A probability text as a number, null when empty, undefined when it is no whole number from 0 to 100. */
export function readProbability(text: string): number | null | undefined {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  if (!/^\d+$/.test(trimmed)) return undefined;
  const value = Number(trimmed);
  return value <= 100 ? value : undefined;
}

export function valueCentsOf(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const value = Number(trimmed);
  return Number.isFinite(value) && value >= 0 ? Math.round(value * 100) : null;
}

export interface DealBodyInput {
  form: DealForm;
  stage: string;
  companyId: string | null;
  probability: number | null;
  teammates: string[];
  customers: string[];
  editing: boolean;
}

export function dealBody({ form, stage, companyId, probability, teammates, customers, editing }: DealBodyInput) {
  const empty = (value: unknown) => editing && (value === null || value === undefined || (typeof value === 'string' && value.trim() === ''));
  const valueCents = valueCentsOf(form.value);
  return {
    name: form.name.trim(),
    company_id: companyId,
    stage,
    value_cents: valueCents,
    currency: form.currency.trim().toUpperCase() || 'USD',
    next_step: form.next_step.trim() || null,
    owner_user_id: form.owner_user_id || null,
    expected_close_date: form.expected_close_date || null,
    probability,
    priority: form.priority,
    source_key: form.source_key || null,
    participants: [
      ...teammates.map((user_id) => ({ side: 'team', user_id })),
      ...customers.map((contact_id) => ({ side: 'customer', contact_id }))
    ],
    clear_company_id: empty(companyId),
    clear_value_cents: empty(valueCents),
    clear_next_step: empty(form.next_step),
    clear_owner_user_id: empty(form.owner_user_id),
    clear_expected_close_date: empty(form.expected_close_date),
    clear_probability: empty(probability),
    clear_source_key: empty(form.source_key)
  };
}

/** Width in characters of a sentence field: its text, its placeholder or the minimum, plus one, capped. */
export function sentenceFieldWidth(text: string, placeholder: string, min: number, max: number): number {
  return Math.min(Math.max(text.length, placeholder.length, min) + 1, max);
}

// ---- a pasted note ----------------------------------------------------------------------------------------------

export function extractionPrompt(note: string, stageLabels: string[], accounts: string[]): string {
  return [
    "Extract one sales deal from the seller's message.",
    'Return ONLY a JSON object with keys:',
    '  name (string), account (string|null), stage (string|null),',
    '  value_dollars (number|null), next_step (string|null),',
    '  close_date (YYYY-MM-DD|null).',
    `Allowed stage labels: ${stageLabels.join(', ')}.`,
    `Known accounts: ${accounts.length > 0 ? accounts.join(', ') : '(none yet)'}.`,
    'Prefer a short deal name (account + motion), not the full sentence.',
    'If budget is approximate ($42k), still set value_dollars.',
    '',
    `Seller message:\n"""${note.trim()}"""`
  ].join('\n');
}

function parseObject(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

/** The JSON object of an answer: the whole text, else its first fenced block, else its outer braces. */
export function jsonObjectOf(content: string): Record<string, unknown> | null {
  const whole = parseObject(content.trim());
  if (whole) return whole;
  const fenced = /```(?:json)?\s*([\s\S]*?)```/i.exec(content);
  if (fenced) {
    const inner = parseObject(fenced[1].trim());
    if (inner) return inner;
  }
  const first = content.indexOf('{');
  const last = content.lastIndexOf('}');
  return first >= 0 && last > first ? parseObject(content.slice(first, last + 1)) : null;
}

export interface NoteDraft {
  name: string;
  account: string | null;
  stage: string | null;
  valueDollars: number | null;
  nextStep: string | null;
  closeDate: string | null;
}

const firstText = (object: Record<string, unknown>, keys: string[]) => {
  for (const key of keys) {
    const value = object[key];
    if (typeof value === 'string' && value.trim() !== '') return value.trim();
  }
  return null;
};

function firstAmount(object: Record<string, unknown>, keys: string[]): number | null {
  for (const key of keys) {
    const value = object[key];
    if (typeof value === 'number' && Number.isFinite(value) && value >= 0) return value;
    if (typeof value === 'string') {
      const cleaned = value.replace(/[$,]/g, '').trim();
      const number = cleaned === '' ? NaN : Number(cleaned);
      if (Number.isFinite(number) && number >= 0) return number;
    }
  }
  return null;
}

export function draftFromAnswer(object: Record<string, unknown>): NoteDraft | null {
  const name = firstText(object, ['name', 'deal_name']);
  const account = firstText(object, ['account', 'company', 'company_name']);
  const nextStep = firstText(object, ['next_step', 'nextStep', 'next']);
  const valueDollars = firstAmount(object, ['value_dollars', 'value', 'amount']);
  if (!name && !account && !nextStep && valueDollars === null) return null;
  const close = firstText(object, ['close_date', 'closeDate']);
  return {
    name: name ?? (account ? `${account} deal` : 'New deal'),
    account,
    stage: firstText(object, ['stage', 'stage_label']),
    valueDollars,
    nextStep,
    closeDate: close && /^\d{4}-\d{2}-\d{2}$/.test(close) ? close : null
  };
}

const MONTHS = ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september', 'october', 'november', 'december'];

const isoDate = (date: Date) =>
  `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
const lastDayOf = (year: number, month: number) => new Date(year, month + 1, 0);

const LOCAL_STAGES: [RegExp, string][] = [
  [/\b(?:discover|discovery|discovering)\b/i, 'discovery'],
  [/\bdemo\b/i, 'demo'],
  [/\bpropos\w*/i, 'proposal'],
  [/\bnegotiat\w*/i, 'negotiation'],
  [/\bqualif\w*/i, 'qualification'],
  [/\bmeeting (?:set|booked|scheduled)\b/i, 'meeting_scheduled'],
  [/\bprospect\w*/i, 'prospecting'],
  [/\blead\b/i, 'lead']
];

/** The rule-based reading of a note, used when the assistant cannot read it. */
export function readNoteLocally(note: string, nowMs: number): NoteDraft {
  const text = note.replace(/\s+/g, ' ').trim();
  const scale = (suffix: string | undefined) => (suffix?.toLowerCase() === 'k' ? 1_000 : suffix?.toLowerCase() === 'm' ? 1_000_000 : 1);
  let valueDollars: number | null = null;
  const dollars = /\$\s?(\d[\d,]*(?:\.\d+)?)\s?([km])?\b/i.exec(text) ?? /\b(\d[\d,]*(?:\.\d+)?)\s?([km])\b/i.exec(text);
  if (dollars) valueDollars = Number(dollars[1].replace(/,/g, '')) * scale(dollars[2]);

  const capitalised = "([A-Z][\\w&'-]*(?: [A-Z][\\w&'-]*){0,3})";
  const accountMatch = new RegExp(`\\bat ${capitalised}`).exec(text) ?? new RegExp(`\\b(?:with|for) ${capitalised}`).exec(text);
  const account = accountMatch ? accountMatch[1].replace(/[.,]$/, '') : null;

  const nextMatch = /\b((?:next step|next|send|book|schedule|follow up)\b[^.]{0,120})/i.exec(text);
  let nextStep = nextMatch ? nextMatch[1].replace(/^[\s:,;-]+/, '').replace(/\.$/, '').trim() : null;
  if (nextStep !== null && nextStep.length < 4) nextStep = null;

  const stage = LOCAL_STAGES.find(([pattern]) => pattern.test(text))?.[1] ?? null;

  const now = new Date(nowMs);
  let closeDate: string | null = null;
  if (/\b(?:this month|end of (?:the )?month)\b/i.test(text)) closeDate = isoDate(lastDayOf(now.getFullYear(), now.getMonth()));
  else {
    const month = MONTHS.findIndex((name) => new RegExp(`\\b${name}\\b`, 'i').test(text));
    if (month >= 0) closeDate = isoDate(lastDayOf(month < now.getMonth() ? now.getFullYear() + 1 : now.getFullYear(), month));
  }

  let name: string;
  if (account) name = /\bsecurity\b/i.test(text) ? `${account} security deal` : `${account} deal`;
  else name = text.slice(0, 48).split(/[.!?]/)[0].trim() || 'New deal';
  return { name, account, stage, valueDollars, nextStep, closeDate };
}

// ---- service calls and error texts ------------------------------------------------------------------------------


export interface DealMember {
  user_id: string;
  name: string;
  email: string | null;
  is_self: boolean;
}

export interface DealContact {
  id: string;
  first_name: string | null;
  last_name: string | null;
  email: string | null;
  company_id: string | null;
  company_name: string | null;
}

const TRANSPORT_WORDS = ['network', 'fetch', 'connect', 'offline', 'timed out', 'timeout'];

/** The error's own text, unless it is empty or a transport failure: then the operation's sentence. */
export function dealErrorText(error: unknown, fallback: string): string {
  const text = userErrorText(error, Fallback.crmUpdate);
  const lower = text.toLowerCase();
  return text.trim() === '' || TRANSPORT_WORDS.some((word) => lower.includes(word)) ? fallback : text;
}

export async function loadPipelineData() {
  const [deals, companies, contacts, members, config] = await Promise.all([
    crmRequest('GET', '/v1/crm/deals'),
    crmRequest('GET', '/v1/crm/companies'),
    crmRequest('GET', '/v1/crm/contacts').catch(() => []),
    crmRequest('GET', '/v1/team/members').catch(() => null),
    crmRequest('GET', '/v1/crm/pipeline-config').catch(() => null)
  ]);
  const record = isRecord(config) ? config : null;
  const stages = record && Array.isArray(record.stages) ? (record.stages as PipelineStage[]).slice().sort((a, b) => a.position - b.position) : null;
  return {
    deals: asList(deals) as Deal[],
    companies: asList(companies) as NamedCompany[],
    contacts: asList(contacts) as DealContact[],
    members: asList(isRecord(members) ? members.members : undefined) as DealMember[],
    pipelineName: record && typeof record.name === 'string' ? record.name : null,
    stages
  };
}

export const createDeal = (body: object) => crmRequest<Deal>('POST', '/v1/crm/deals', body);
export const updateDeal = (id: string, body: object) => crmRequest<Deal>('PATCH', `/v1/crm/deals/${pathId(id)}`, body);
export const deleteDeal = (id: string) => crmRequest('DELETE', `/v1/crm/deals/${pathId(id)}`);
export const createAccount = (name: string) => crmRequest<NamedCompany>('POST', '/v1/crm/companies', { name });

export async function savePipeline(name: string, stages: PipelineStage[]) {
  const answer = await crmRequest('PUT', '/v1/crm/pipeline-config', {
    name: name.trim(),
    stages: stages.map((stage, position) => ({ ...stage, position }))
  });
  const record = isRecord(answer) ? answer : {};
  return {
    name: typeof record.name === 'string' ? record.name : name.trim(),
    stages: Array.isArray(record.stages) ? (record.stages as PipelineStage[]).slice().sort((a, b) => a.position - b.position) : stages
  };
}
