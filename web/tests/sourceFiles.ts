import { readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

/** The web interface's own source, without its tests. */
export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');

export function sourceFiles(dir: string = sourceDir): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|svelte)$/.test(name) && !name.includes('.test.') ? [path] : [];
  });
}
