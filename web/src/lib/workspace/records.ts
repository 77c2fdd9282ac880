import { asList, crmRequest, pathId } from './crm';

/** Companies and contacts of the team's records, as the Records views list them. */

export interface Company {
  id: string;
  name: string;
  domain: string | null;
  website: string | null;
  industry: string | null;
  notes: string | null;
}

export interface ContactRow {
  id: string;
  first_name: string | null;
  last_name: string | null;
  title: string | null;
  email: string | null;
  company_id: string | null;
}

export interface CompanyDraft {
  name: string;
  domain: string | null;
  website: string | null;
}

export const loadCompanies = async () => asList(await crmRequest('GET', '/v1/crm/companies')) as Company[];
export const loadContacts = async () => asList(await crmRequest('GET', '/v1/crm/contacts')) as ContactRow[];
export const createCompany = (draft: CompanyDraft) => crmRequest<Company>('POST', '/v1/crm/companies', draft);
export const updateCompany = (id: string, draft: CompanyDraft) => crmRequest<Company>('PATCH', `/v1/crm/companies/${pathId(id)}`, draft);

export const byName = (a: { name: string }, b: { name: string }) => (a.name ?? '').localeCompare(b.name ?? '');

/** The trimmed fields of a company form; empty optional fields are sent as null. */
export function companyDraft(name: string, domain: string, website: string): CompanyDraft {
  return { name: name.trim(), domain: domain.trim() || null, website: website.trim() || null };
}
