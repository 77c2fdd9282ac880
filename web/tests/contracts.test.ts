import { readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { contractFiles } from './contracts';
import { sourceDir, sourceFiles } from './sourceFiles';

const commandTable = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', 'ipc', 'command_table.cpp');

/**
 * The commands a page invokes by name, with where: the string literals of `invoke`'s first argument, leaving out
 * those compared against (`kind === 'inbox' ? 'a' : 'b'`). Plug-in commands belong to the shell, not the dispatcher.
 */
function invokedCommands(text: string): string[] {
  const names: string[] = [];
  for (const call of text.matchAll(/\binvoke(?:<[^>]*>)?\(\s*([^,)]*)/g)) {
    for (const [, name, compared] of call[1].matchAll(/'([^']*)'(\s*\?)?/g)) {
      if (!compared && !name.startsWith('plugin:')) names.push(name);
    }
  }
  return names;
}

describe('command contracts', () => {
  it('reads the names of invoke calls', () => {
    expect(invokedCommands(`await invoke<string>('a_b', { x }); invoke(kind === 'inbox' ? 'c' : 'd'); invoke('plugin:event|emit')`)).toEqual([
      'a_b',
      'c',
      'd'
    ]);
  });

  it('holds a contract case file for every command a page invokes', () => {
    const covered = new Set(contractFiles('commands').map((name) => name.replace(/\.json$/, '')));
    const uncovered = new Set<string>();
    for (const file of sourceFiles(sourceDir)) {
      for (const name of invokedCommands(readFileSync(file, 'utf8'))) {
        if (!covered.has(name)) uncovered.add(`${name} (${relative(sourceDir, file)})`);
      }
    }
    expect([...uncovered].sort()).toEqual([]);
  });

  it('holds a contract case file for every native command a page names, also one it invokes through a variable', () => {
    const native = new Set([...readFileSync(commandTable, 'utf8').matchAll(/\{"([a-z0-9_]+)", CommandKind::/g)].map((match) => match[1]));
    const covered = new Set(contractFiles('commands').map((name) => name.replace(/\.json$/, '')));
    const uncovered = new Set<string>();
    for (const file of sourceFiles(sourceDir)) {
      for (const [, name] of readFileSync(file, 'utf8').matchAll(/'([a-z0-9_]+)'/g)) {
        if (native.has(name) && !covered.has(name)) uncovered.add(`${name} (${relative(sourceDir, file)})`);
      }
    }
    expect(native.size).toBeGreaterThan(0);
    expect([...uncovered].sort()).toEqual([]);
  });
});
