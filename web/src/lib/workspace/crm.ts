import { invoke } from '$lib/bridge/native';

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

/**
 * One request to the Voro service through the native pass-through (the pages cannot reach the network themselves).
 * Paths are relative to the service base and start with "/v1/".
 */
export function crmRequest<T = unknown>(method: HttpMethod, path: string, body: unknown = null): Promise<T> {
  return invoke<T>('crm_api', { method, path, body: body ?? null });
}

/**
 * Every id placed into a path goes through here: an id holding "/", "?" or "#", or one that is a dot segment ("."
 * or ".."), would otherwise reach another route of the service, carrying the user's token.
 */
export function pathId(id: string): string {
  if (id === '.') return '%2E';
  if (id === '..') return '%2E%2E';
  return encodeURIComponent(id);
}

/** A form-encoded query from the given pairs, in order, leaving out those without a value. */
export function query(pairs: [string, string | number | null | undefined][]): string {
  const params = new URLSearchParams();
  for (const [key, value] of pairs) if (value !== null && value !== undefined) params.append(key, String(value));
  return params.toString();
}

export const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
