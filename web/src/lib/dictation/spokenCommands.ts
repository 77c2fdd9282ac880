/**
 * Spoken editing commands inside a dictation. Each test runs on the trimmed text, ignores case and treats letters
 * and white space of every script alike.
 */

const UNDO = /^(?:please\s+)?(?:undo(?:\s+(?:that|dictation|last))?|take\s+that\s+back|scratch\s+that)[.!?]*$/iu;

const CHANGE_TO = /^(?:please\s+)?(?:change|replace|correct)\s+\S.*?\s+(?:to|with)\s+\S.*?[.!?]*$/isu;
/** "in that …", "make that …": the keyword ends at a word boundary in any script. */
const EDIT_LAST = /^(?:please\s+)?(?:in\s+that|in\s+the\s+last\s+dictation|in\s+the\s+previous\s+dictation|make\s+that)(?![\p{L}\p{N}_]).*\S/isu;

const TRAILING_REWRITE = /^(.*?)(?:\s*([,;:—-])\s*|\s+)(?:please\s+)?rewrite[.!?]*$/isu;
const TRAILING_SEPARATORS = /[,;:—-]+$/u;
const WEAK_LAST_WORDS = new Set(['a', 'an', 'the', 'this', 'that', 'my', 'your', 'our', 'to']);

export function isUndoCommand(text: string): boolean {
  return UNDO.test(text.trim());
}

export function isEditInstruction(text: string): boolean {
  const trimmed = text.trim();
  return CHANGE_TO.test(trimmed) || EDIT_LAST.test(trimmed);
}

/**
 * The text to rewrite when the dictation ends with "rewrite" ("make this shorter, rewrite"), or null when it is
 * ordinary dictation. Without a punctuation mark before "rewrite" it takes at least four words not ending in a
 * word that leaves the sentence open ("send it to rewrite" is dictated as said).
 */
export function trailingRewrite(text: string): string | null {
  const match = TRAILING_REWRITE.exec(text.trim());
  if (!match) return null;
  const before = match[1].trim().replace(TRAILING_SEPARATORS, '').trim();
  if (before === '') return null;
  if (match[2] !== undefined) return before;
  const words = before.split(/\s+/u);
  if (words.length < 4) return null;
  const last = words[words.length - 1].replace(/[^\p{L}\p{N}']/gu, '').toLowerCase();
  return WEAK_LAST_WORDS.has(last) ? null : before;
}
