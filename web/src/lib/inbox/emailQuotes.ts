/**
 * Where a reply's own words end and its quoted history begins, in plain text and in a parsed mail, and whether the
 * quoted history still says what the earlier message said.
 */

const MIN_OWN_CONTENT = 8;
const ATTRIBUTION_MIN = 20;
const ATTRIBUTION_MAX = 420;
const FORWARD_WINDOW = 160;
const EDITED_MIN_LENGTH = 48;
const ANCHOR_LENGTH = 72;

export const QUOTE_CONTAINERS = [
  '.gmail_quote',
  '.gmail_quote_container',
  '.gmail_extra',
  "blockquote[type='cite']",
  'blockquote[type=cite]',
  '.yahoo_quoted',
  '#mail-editor-reference-message-container'
];
const OUTLOOK_REPLY_HEADER = '#divRplyFwdMsg';

const collapse = (text: string) => text.replace(/\s+/g, ' ').trim();

export function isAttributionLine(line: string): boolean {
  const text = collapse(line);
  return text.length >= ATTRIBUTION_MIN && text.length <= ATTRIBUTION_MAX && /^On .{8,400}wrote:\s*$/i.test(text);
}

export function isForwardMarker(text: string): boolean {
  const start = text.trim().slice(0, FORWARD_WINDOW);
  return /^-{2,}\s*Forwarded message\s*-{2,}/i.test(start) || /^Begin forwarded message/i.test(start);
}

const isOriginalSeparator = (line: string) => /^-{3,}\s*Original Message\s*-{3,}/i.test(line.trim());
const HEADER_LINE = /^(Sent|Date|To|Subject):/i;

export interface TextSplit {
  own: string;
  quoted: string;
}

/** The plain-text split: null when the mail has no quoted history (or nothing of its own before it). */
export function splitPlainQuote(body: string): TextSplit | null {
  const lines = body.split('\n');
  const first = lines.find((line) => line.trim() !== '');
  if (first !== undefined && isForwardMarker(first)) return null;
  for (let index = 0; index < lines.length; index += 1) {
    const line = lines[index].trim();
    if (isForwardMarker(line)) return null;
    const before = collapse(lines.slice(0, index).join(' '));
    const startsQuote =
      (before.length >= MIN_OWN_CONTENT && isAttributionLine(line)) ||
      isOriginalSeparator(line) ||
      line.startsWith('>') ||
      (index > 0 &&
        lines[index - 1].trim() === '' &&
        /^From: \S/.test(line) &&
        HEADER_LINE.test((lines[index + 1] ?? '').trim()));
    if (!startsQuote) continue;
    const own = lines.slice(0, index).join('\n').trim();
    return own === '' ? null : { own, quoted: lines.slice(index).join('\n') };
  }
  return null;
}

// ---- parsed mail -------------------------------------------------------------------------------------------------

function cutFrom(node: ChildNode, quoted: string[]): void {
  let current: ChildNode | null = node;
  while (current) {
    const next: ChildNode | null = current.nextSibling;
    quoted.push(current.textContent ?? '');
    current.remove();
    current = next;
  }
}

const ownText = (element: Element) =>
  [...element.childNodes]
    .filter((node) => node.nodeType === 3)
    .map((node) => node.textContent ?? '')
    .join('');

const firstLine = (text: string) => text.trim().split('\n')[0] ?? '';

/** Walks the tree depth first; answers true once it cut (which ends the walk). */
function cutAttribution(parent: Node, quoted: string[]): boolean {
  for (const child of [...parent.childNodes]) {
    if (child.nodeType === 1) {
      const element = child as Element;
      const text = element.textContent ?? '';
      if (isForwardMarker(text)) continue;
      if (isAttributionLine(ownText(element)) || (isAttributionLine(firstLine(text)) && text.length <= ATTRIBUTION_MAX)) {
        cutFrom(element, quoted);
        return true;
      }
      if (cutAttribution(element, quoted)) return true;
    } else if (child.nodeType === 3) {
      const lines = (child.textContent ?? '').split('\n');
      for (let index = 1; index < lines.length; index += 1) {
        if (!isAttributionLine(lines[index]) && !isOriginalSeparator(lines[index])) continue;
        if (collapse(lines.slice(0, index).join(' ')).length < MIN_OWN_CONTENT) continue;
        child.textContent = lines.slice(0, index).join('\n');
        quoted.push(lines.slice(index).join('\n'));
        if (child.nextSibling) cutFrom(child.nextSibling, quoted);
        return true;
      }
      if (isAttributionLine(lines[0]) || isAttributionLine(child.textContent ?? '')) {
        cutFrom(child, quoted);
        return true;
      }
    }
  }
  return false;
}

/** Removes the quoted history from `root` (a copy) and answers its text, or "" when the split does not count. */
export function stripQuotedHistory(root: Element): string {
  const quoted: string[] = [];
  for (const selector of QUOTE_CONTAINERS) {
    for (const element of root.querySelectorAll(selector)) {
      if (!root.contains(element) || isForwardMarker(element.textContent ?? '')) continue;
      quoted.push(element.textContent ?? '');
      element.remove();
    }
  }
  const header = root.querySelector(OUTLOOK_REPLY_HEADER);
  if (header && !isForwardMarker(header.textContent ?? '')) cutFrom(header, quoted);
  cutAttribution(root, quoted);
  const text = quoted.join('\n');
  return text.trim() !== '' && (root.textContent ?? '').trim() !== '' ? text : '';
}

// ---- edited quotes -----------------------------------------------------------------------------------------------

function normalise(text: string): string {
  return text
    .replace(/<[^>]*>/g, ' ')
    .replace(/^\s*On .*?wrote:/gim, ' ')
    .replace(/^\s*>+/gm, ' ')
    .replace(/&nbsp;/g, ' ')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&')
    .toLowerCase()
    .replace(/[^a-z0-9%./]+/g, ' ')
    .trim();
}

/** Share of the previous text's long words found in order in the other text; 1 with fewer than six of them. */
function coverage(previous: string, other: string): number {
  const words = previous.split(' ').filter((word) => word.length >= 4);
  if (words.length < 6) return 1;
  let from = 0;
  let hits = 0;
  for (const word of words) {
    const at = other.indexOf(word, from);
    if (at < 0) continue;
    hits += 1;
    from = at + word.length;
  }
  return hits / words.length;
}

export function checkQuoteEdited(quoted: string | null | undefined, previousBody: string | null | undefined): boolean {
  if (!quoted || !previousBody) return false;
  const quote = normalise(quoted);
  const previous = normalise(splitPlainQuote(previousBody)?.own ?? previousBody);
  if (quote.length < EDITED_MIN_LENGTH || previous.length < EDITED_MIN_LENGTH) return false;
  if (quote.includes(previous) || previous.includes(quote)) return false;
  const anchor = previous.slice(0, Math.min(ANCHOR_LENGTH, previous.length));
  const at = quote.indexOf(anchor);
  if (at >= 0) {
    const tail = quote.slice(at);
    if (tail.startsWith(previous) || previous.startsWith(tail.slice(0, previous.length))) return false;
    const covered = coverage(previous, tail);
    return covered >= 0.88 ? false : covered < 0.7;
  }
  const covered = coverage(previous, quote);
  return covered >= 0.88 ? false : covered < 0.65;
}
