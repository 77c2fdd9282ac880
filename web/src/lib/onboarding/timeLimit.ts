/** A sign-in command that does not answer in time fails with a sentence the user can act on. */

export const EMAIL_COMMAND_LIMIT_MS = 45_000;

export class TimedOut extends Error {
  constructor(action: string) {
    super(`${action} timed out — force-quit Voro and try again`);
    this.name = 'TimedOut';
  }
}

/** Races the command against the limit; the command keeps running and its late answer goes nowhere. */
export function withTimeLimit<T>(command: Promise<T>, action: string, limitMs = EMAIL_COMMAND_LIMIT_MS): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new TimedOut(action)), limitMs);
  });
  return Promise.race([command, limit]).finally(() => clearTimeout(timer));
}
