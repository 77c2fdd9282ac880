import { isRecord } from '$lib/bridge/events';
import { asList, crmRequest, pathId } from './crm';

/** Team-defined typed fields on deals, contacts and accounts: the type table, amounts, value payloads and service calls. */

export type ObjectKey = 'deal' | 'contact' | 'company';
export const OBJECT_KEYS: ObjectKey[] = ['deal', 'contact', 'company'];
export const OBJECT_LABELS: Record<ObjectKey, string> = { deal: 'Deals', contact: 'Contacts', company: 'Accounts' };

export type FieldType =
  | 'text'
  | 'long_text'
  | 'select'
  | 'multi_select'
  | 'number'
  | 'currency'
  | 'date'
  | 'checkbox'
  | 'url'
  | 'email'
  | 'phone';

export interface FieldTypeInfo {
  type: FieldType;
  label: string;
  hint: string;
  encrypted: boolean;
}

export const FIELD_TYPES: FieldTypeInfo[] = [
  { type: 'text', label: 'Text', hint: 'A short line — a name, a reference', encrypted: true },
  { type: 'long_text', label: 'Long text', hint: 'Notes and context', encrypted: true },
  { type: 'select', label: 'Choice', hint: 'One option from a list', encrypted: false },
  { type: 'multi_select', label: 'Multi-choice', hint: 'Any number of options', encrypted: false },
  { type: 'number', label: 'Number', hint: 'Headcount, seats, a score', encrypted: false },
  { type: 'currency', label: 'Amount', hint: 'Money, stored to the cent', encrypted: false },
  { type: 'date', label: 'Date', hint: 'A deadline or milestone', encrypted: false },
  { type: 'checkbox', label: 'Checkbox', hint: 'Done or not done', encrypted: false },
  { type: 'url', label: 'Link', hint: 'A URL', encrypted: true },
  { type: 'email', label: 'Email', hint: 'An email address', encrypted: true },
  { type: 'phone', label: 'Phone', hint: 'A phone number', encrypted: true }
];

const typeInfo = (type: string) => FIELD_TYPES.find((info) => info.type === type);
export const fieldTypeLabel = (type: string) => typeInfo(type)?.label ?? type;
export const isEncryptedType = (type: string) => typeInfo(type)?.encrypted === true;
export const hasOptions = (type: string) => type === 'select' || type === 'multi_select';

export interface FieldOption {
  key: string;
  label: string;
}

export interface CustomAttribute {
  id: string;
  object_key: string;
  name: string;
  description: string | null;
  data_type: string;
  is_required: boolean;
  currency_code: string | null;
  options: FieldOption[];
  position: number;
}

export interface CustomValue {
  attribute_id: string;
  text?: string | null;
  number?: number | null;
  amount_minor?: number | null;
  date?: string | null;
  checkbox?: boolean;
  option_keys?: string[];
  relation_record_id?: string | null;
}

export function fieldsForObject(attributes: CustomAttribute[], objectKey: string): CustomAttribute[] {
  return attributes
    .filter((attribute) => attribute.object_key === objectKey)
    .sort((a, b) => (a.position ?? 0) - (b.position ?? 0) || a.name.localeCompare(b.name));
}

export function valueForAttribute(values: CustomValue[], attributeId: string): CustomValue | undefined {
  return values.find((value) => value.attribute_id === attributeId);
}

export function formatMinorAmount(minor: number, currency: string): string {
  const whole = Math.trunc(minor);
  const sign = whole < 0 ? '-' : '';
  const digits = String(Math.abs(whole)).padStart(3, '0');
  const units = digits.slice(0, -2).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `${sign}${units}.${digits.slice(-2)} ${currency.toUpperCase()}`;
}

export function parseAmountToMinor(text: string): number | null {
  const compact = text.replace(/[,\s]/g, '');
  if (compact === '') return null;
  const match = /^(-?)(\d*)(?:\.(\d{0,2}))?$/.exec(compact);
  if (!match || (match[2] === '' && (match[3] ?? '') === '')) return null;
  const minor = Number(`${match[1]}${match[2] || '0'}${(match[3] ?? '').padEnd(2, '0')}`);
  return Number.isSafeInteger(minor) ? minor : null;
}

/** What the value editor holds for one field before it is saved. */
export type FieldInput = string | number | boolean | string[] | null | undefined;

export function valuePayload(attribute: Pick<CustomAttribute, 'id' | 'data_type'>, input: FieldInput): CustomValue {
  const payload: CustomValue = { attribute_id: attribute.id };
  const text = typeof input === 'string' ? input.trim() : '';
  switch (attribute.data_type) {
    case 'text':
    case 'long_text':
    case 'url':
    case 'email':
    case 'phone':
      payload.text = text || null;
      break;
    case 'number': {
      const number = typeof input === 'number' ? input : text === '' ? NaN : Number(text);
      payload.number = Number.isFinite(number) ? number : null;
      break;
    }
    case 'currency':
      payload.amount_minor = typeof input === 'number' && Number.isSafeInteger(input) ? input : parseAmountToMinor(text);
      break;
    case 'date':
      payload.date = text || null;
      break;
    case 'checkbox':
      payload.checkbox = input === true;
      break;
    case 'select':
      payload.option_keys = Array.isArray(input) ? input.slice(0, 1) : text ? [text] : [];
      break;
    case 'multi_select':
      payload.option_keys = Array.isArray(input) ? [...input] : [];
      break;
    case 'relation':
      payload.relation_record_id = text || null;
      break;
  }
  return payload;
}

// ---- service calls --------------------------------------------------------------------------------------------

export interface AttributeDraft {
  id?: string;
  object_key: string;
  name: string;
  description: string | null;
  data_type: string;
  is_required: boolean;
  options: FieldOption[];
  currency_code: string | null;
}

const listField = (result: unknown, key: string) => asList(isRecord(result) ? result[key] : undefined);

export async function loadSchema(): Promise<CustomAttribute[]> {
  return listField(await crmRequest('GET', '/v1/crm/schema'), 'attributes') as CustomAttribute[];
}

export function saveAttribute(attribute: AttributeDraft): Promise<unknown> {
  return crmRequest('PUT', '/v1/crm/schema/attributes', attribute);
}

export function deleteAttribute(id: string): Promise<unknown> {
  return crmRequest('DELETE', `/v1/crm/schema/attributes/${pathId(id)}?confirm=true`);
}

export async function loadRecordValues(objectKey: string, recordId: string): Promise<CustomValue[]> {
  const result = await crmRequest('GET', `/v1/crm/records/${pathId(objectKey)}/${pathId(recordId)}/values`);
  return listField(result, 'values') as CustomValue[];
}

export async function saveRecordValues(objectKey: string, recordId: string, values: CustomValue[]): Promise<CustomValue[]> {
  const result = await crmRequest('PUT', '/v1/crm/records/values', { object_key: objectKey, record_id: recordId, values });
  return listField(result, 'values') as CustomValue[];
}

/** A schema failure as one line: the `error` of a JSON failure text, else the trimmed text. */
export function schemaErrorText(error: unknown): string {
  const raw = (typeof error === 'string' ? error : error instanceof Error ? error.message : String(error ?? '')).trim();
  if (raw.startsWith('{')) {
    try {
      const parsed: unknown = JSON.parse(raw);
      if (isRecord(parsed) && typeof parsed.error === 'string' && parsed.error.trim()) return parsed.error.trim();
    } catch {
      // Not JSON: the text itself is the message.
    }
  }
  return raw || 'Something went wrong.';
}
