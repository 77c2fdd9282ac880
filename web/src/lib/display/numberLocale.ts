/**
 * The locale numbers and money are written in: the system's own, except the POSIX locale of a session without one
 * set, which writes US dollars as "$ 12500" (no grouping, a stray space); that reads as the US English it stands for.
 */
export function numberLocale(system: string = new Intl.NumberFormat().resolvedOptions().locale): string {
  return /posix/i.test(system) ? 'en-US' : system;
}
