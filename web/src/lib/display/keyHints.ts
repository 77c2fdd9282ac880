/**
 * Key hints as Linux users press them. Hints are written with the usual key symbols (⌘ ⇧ ⌥ ⌃ and the keys that
 * follow them); a global shortcut's command key is the Super key, an in-window shortcut's is Ctrl.
 */

export type ShortcutScope = 'global' | 'app';

const KEY_NAMES: Record<string, string> = {
  '⇧': 'Shift',
  '⌥': 'Alt',
  '⌃': 'Ctrl',
  '↩': 'Enter',
  '⏎': 'Enter',
  '⎋': 'Esc',
  '⌫': 'Backspace',
  '⇥': 'Tab',
  '↑': 'Up',
  '↓': 'Down',
  '←': 'Left',
  '→': 'Right'
};

/** "⌘⇧M" → "Super+Shift+M" (global) or "Ctrl+Shift+M" (app); "⌥" → "Alt"; blanks between keys are ignored. */
export function keyHint(symbols: string, scope: ShortcutScope = 'app'): string {
  const keys: string[] = [];
  for (const symbol of symbols.replace(/\s+/g, '')) {
    if (symbol === '⌘') keys.push(scope === 'global' ? 'Super' : 'Ctrl');
    else keys.push(KEY_NAMES[symbol] ?? symbol.toUpperCase());
  }
  return keys.join('+');
}

/** The hint of holding the dictation key, a global shortcut. */
export const DICTATION_KEY_HINT = keyHint('⌘`', 'global');
