/** Names and companies guessed from e-mail addresses. */

/** Consumer mail domains: an address there says nothing about the person's company. */
export const PERSONAL_MAIL_DOMAINS: ReadonlySet<string> = new Set([
  'gmail.com',
  'googlemail.com',
  'outlook.com',
  'hotmail.com',
  'live.com',
  'yahoo.com',
  'icloud.com',
  'me.com',
  'aol.com',
  'proton.me',
  'protonmail.com',
  'pm.me'
]);

const localPart = (address: string) => address.split('@')[0] ?? '';

export function nameFromEmail(address: string): string {
  return localPart(address)
    .split(/[._-]+/)
    .filter((piece) => piece !== '')
    .map((piece) => piece.charAt(0).toUpperCase() + piece.slice(1))
    .join(' ');
}

export function splitFullName(name: string, address = ''): { firstName: string; lastName: string } {
  const words = name.trim().split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return { firstName: localPart(address), lastName: '' };
  return { firstName: words[0], lastName: words.slice(1).join(' ') };
}

export interface CompanyGuess {
  name: string;
  website: string;
}

export function companyFromEmail(address: string): CompanyGuess | null {
  const at = address.indexOf('@');
  let domain = (at >= 0 ? address.slice(at + 1) : '').trim().toLowerCase();
  if (domain === '' || PERSONAL_MAIL_DOMAINS.has(domain)) return null;
  for (const prefix of ['mail.', 'www.', 'email.']) {
    if (domain.startsWith(prefix)) {
      domain = domain.slice(prefix.length);
      break;
    }
  }
  const label = domain.split('.')[0] ?? '';
  if (label === '') return null;
  return { name: label.charAt(0).toUpperCase() + label.slice(1), website: domain };
}
