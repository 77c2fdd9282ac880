import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { companyFromEmail, splitFullName } from '$lib/helpers/email';
import { Fallback } from '$lib/errors/errorText';
import { crmRequest, pathId } from '$lib/workspace/crm';

/** Titles of call records and the calls that link a call to a contact. */

export interface ParticipantHint {
  display_name?: string | null;
  email?: string | null;
  company_name?: string | null;
}

export interface CallRecord {
  title?: string | null;
  summary?: string | null;
  suggested_name?: string | null;
  suggested_email?: string | null;
  suggested_company?: string | null;
  participant_hints?: ParticipantHint[] | null;
}

export function suggestedIdentity(call: CallRecord): { name: string; email: string; company: string } {
  return { name: call.suggested_name ?? '', email: call.suggested_email ?? '', company: call.suggested_company ?? '' };
}

export function callerHint(call: CallRecord): string | null {
  const { name, company } = suggestedIdentity(call);
  if (name) return company ? `${name} · ${company}` : name;
  const hint = (call.participant_hints ?? []).find((candidate) => candidate.display_name || candidate.email);
  if (!hint) return null;
  const label = hint.display_name || hint.email || '';
  return hint.display_name && hint.company_name ? `${label} · ${hint.company_name}` : label;
}

export function callTitle(call: CallRecord): { text: string; placeholder: boolean } {
  const title = (call.title ?? '').trim();
  if (title) return { text: title, placeholder: false };
  const hint = callerHint(call);
  return hint ? { text: hint, placeholder: false } : { text: 'Untitled call', placeholder: true };
}

export function callSummaryLine(call: CallRecord): string | null {
  const summary = (call.summary ?? '').trim();
  return summary && summary !== callTitle(call).text ? summary : null;
}

const idOf = (result: unknown): string | null => {
  if (typeof result === 'string') return result;
  return isRecord(result) && typeof result.id === 'string' ? result.id : null;
};

/** Creates a company for a new contact; any failure answers null so the contact is still created. */
export async function createCompany(name: string, website: string | null): Promise<string | null> {
  if (name.trim() === '') return null;
  try {
    return idOf(await invoke('crm_create_company', { name, website }));
  } catch {
    return null;
  }
}

export function dismissCallLinking(callId: string): Promise<unknown> {
  return crmRequest('POST', `/v1/crm/calls/${pathId(callId)}/dismiss-link`, {});
}

export const NAME_REQUIRED = 'Add a name for this person.';

export async function createContactAndLink(
  callId: string,
  name: string,
  address: string,
  companyName: string | null = null
): Promise<string> {
  if (name.trim() === '') throw new Error(NAME_REQUIRED);
  const email = address.trim().toLowerCase();
  const { firstName, lastName } = splitFullName(name, email);
  const guess = companyFromEmail(email);
  const company = companyName?.trim() || guess?.name || '';
  const companyId = company ? await createCompany(company, guess?.website ?? null) : null;
  const contactId = idOf(
    await invoke('crm_create_contact', {
      firstName,
      lastName: lastName || null,
      email: email || null,
      title: null,
      companyId
    })
  );
  if (!contactId) throw new Error(Fallback.crmUpdate);
  await linkCallToContact(callId, contactId);
  return contactId;
}

export function linkCallToContact(callId: string, contactId: string): Promise<unknown> {
  return crmRequest('POST', `/v1/crm/calls/${pathId(callId)}/link`, { contact_id: contactId });
}

export async function createProvisionalContact(callId: string, name: string): Promise<string | null> {
  const result = await crmRequest('POST', `/v1/crm/calls/${pathId(callId)}/provisional-contact`, { name: name.trim() || null });
  return isRecord(result) && typeof result.contact_id === 'string' ? result.contact_id : null;
}

export function contactLifecycle(
  contactId: string,
  action: string,
  reason: string | null = null,
  mergeIntoContactId: string | null = null
): Promise<unknown> {
  return crmRequest('POST', `/v1/crm/contacts/${pathId(contactId)}/lifecycle`, {
    action,
    reason,
    merge_into_contact_id: mergeIntoContactId
  });
}
