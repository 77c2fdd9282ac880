import { checkQuoteEdited, splitPlainQuote, stripQuotedHistory } from './emailQuotes';

/**
 * Mail is hostile input: nothing of a sender's markup reaches the page as it came. A parsed copy is cleaned for the
 * reader view (a few plain tags, no styles) or for the original view (shown only inside a sandboxed frame that runs
 * no script, under its own content policy); only https links leave, through the shell's opener.
 */

export type SanitizeMode = 'reader' | 'original';

const READER_TAGS = new Set([
  'a', 'b', 'blockquote', 'br', 'code', 'del', 'div', 'em', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'i', 'img', 'li',
  'ol', 'p', 'pre', 's', 'span', 'strong', 'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'u', 'ul'
]);
const ORIGINAL_TAGS = new Set([...READER_TAGS, 'address', 'caption', 'center', 'col', 'colgroup', 'font', 'small', 'sub', 'sup']);
const DROPPED_TAGS = new Set([
  'audio', 'base', 'canvas', 'embed', 'frame', 'frameset', 'head', 'iframe', 'link', 'math', 'meta', 'noscript',
  'object', 'script', 'svg', 'template', 'video'
]);
const FORM_CONTROLS = new Set(['button', 'datalist', 'fieldset', 'input', 'label', 'legend', 'option', 'select', 'textarea']);
const ORIGINAL_ATTRIBUTES = new Set([
  'align', 'alt', 'bgcolor', 'border', 'cellpadding', 'cellspacing', 'class', 'colspan', 'dir', 'height', 'lang',
  'rowspan', 'style', 'title', 'valign', 'width'
]);

export const FORM_PLACEHOLDER_CLASS = 'voro-email-form-placeholder';
export const FORM_PLACEHOLDER_TEXT = 'Interactive form removed — use the secure link below.';
export const URL_ATTRIBUTE = 'data-voro-email-url';
export const BLOCKED_ATTRIBUTE = 'data-voro-image-blocked';
export const EMPTY_BODY = 'No message body was provided.';
const FORM_TITLE_MAX = 100;
const INLINE_IMAGE = /^data:image\/(?:png|gif|jpe?g|webp);base64,/i;

export function safeHttpsUrl(text: string | null | undefined): string | null {
  try {
    const url = new URL((text ?? '').trim());
    return url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export const escapeHtml = (text: string) => text.replace(/[&<>"']/g, (character) => ESCAPES[character]);
const unescapeHtml = (text: string) =>
  text.replace(/&(amp|lt|gt|quot|#39);/g, (_, name: string) => ({ amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" })[name] ?? '');

export function textToReaderHtml(text: string): string {
  const escaped = escapeHtml(text === '' ? EMPTY_BODY : text);
  const linked = escaped.replace(/https:\/\/[^\s<]*/g, (run) => {
    const url = safeHttpsUrl(unescapeHtml(run));
    return url ? `<a href="#" ${URL_ATTRIBUTE}="${escapeHtml(url)}">${run}</a>` : run;
  });
  return linked.replace(/\n/g, '<br>');
}

export function cleanStyle(css: string): string {
  return css
    .replace(/@import[^;]*;?/gi, '')
    .replace(/url\s*\([^)]*\)/gi, '')
    .replace(/expression\s*\([^)]*\)/gi, '')
    .replace(/behavior\s*:[^;]*;?/gi, '')
    .replace(/-moz-binding\s*:[^;]*;?/gi, '')
    .replace(/position\s*:\s*fixed\s*;?/gi, 'position: static;');
}

function keepsAttribute(element: Element, name: string, mode: SanitizeMode): boolean {
  const tag = element.localName;
  if (name === 'href') return tag === 'a';
  if (name === 'src' || name === 'srcset') return tag === 'img';
  if (mode === 'original') return ORIGINAL_ATTRIBUTES.has(name);
  return name === 'class' && element.classList.contains(FORM_PLACEHOLDER_CLASS);
}

function sanitizeImage(image: Element, loadImages: boolean): void {
  image.removeAttribute('srcset');
  image.setAttribute('referrerpolicy', 'no-referrer');
  const source = (image.getAttribute('src') ?? '').trim();
  if (/^https?:/i.test(source)) {
    const safe = loadImages ? safeHttpsUrl(source) : null;
    if (safe) {
      image.setAttribute('src', safe);
      return;
    }
  } else if (INLINE_IMAGE.test(source)) {
    return;
  }
  image.removeAttribute('src');
  image.setAttribute(BLOCKED_ATTRIBUTE, 'true');
  if (!image.getAttribute('alt')) image.setAttribute('alt', 'Remote image blocked');
}

/** The body of a cleaned copy of `doc` for one view; `doc` itself is never changed. */
export function sanitizeEmailDocument(doc: Document, mode: SanitizeMode, loadImages: boolean): string {
  const copy = doc.cloneNode(true) as Document;
  const body = copy.body;
  if (!body) return '';
  for (const form of [...body.querySelectorAll('form')]) {
    const placeholder = copy.createElement('div');
    placeholder.className = FORM_PLACEHOLDER_CLASS;
    placeholder.textContent = FORM_PLACEHOLDER_TEXT;
    form.replaceWith(placeholder);
  }
  const tags = mode === 'reader' ? READER_TAGS : ORIGINAL_TAGS;
  for (const element of [...body.querySelectorAll('*')]) {
    if (!body.contains(element)) continue;
    const tag = element.localName;
    if (DROPPED_TAGS.has(tag) || element.namespaceURI !== 'http://www.w3.org/1999/xhtml') {
      element.remove();
      continue;
    }
    if (tag === 'style') {
      if (mode === 'reader') element.remove();
      else element.textContent = cleanStyle(element.textContent ?? '');
      continue;
    }
    if (FORM_CONTROLS.has(tag) || !tags.has(tag)) {
      element.replaceWith(...element.childNodes);
      continue;
    }
    for (const { name } of [...element.attributes]) if (!keepsAttribute(element, name, mode)) element.removeAttribute(name);
    if (tag === 'a') {
      element.setAttribute('rel', 'noopener noreferrer');
      const url = safeHttpsUrl(element.getAttribute('href'));
      element.removeAttribute('href');
      if (url) {
        element.setAttribute('href', '#');
        element.setAttribute(URL_ATTRIBUTE, url);
      }
    }
    if (tag === 'img') sanitizeImage(element, loadImages);
    const style = element.getAttribute('style');
    if (style !== null) element.setAttribute('style', cleanStyle(style));
  }
  return body.innerHTML;
}

export function countRemoteImages(doc: Document): number {
  const remote = (value: string | null) => /^https?:\/\//i.test((value ?? '').trim());
  return (
    [...doc.querySelectorAll('img[src]')].filter((image) => remote(image.getAttribute('src'))).length +
    [...doc.querySelectorAll('source[srcset]')].filter((source) => remote(source.getAttribute('srcset'))).length
  );
}

export interface EmailForm {
  url: string;
  domain: string;
  title: string;
  relatedToSender: boolean;
}

const relatedDomains = (a: string, b: string) => a === b || a.endsWith(`.${b}`) || b.endsWith(`.${a}`);

export function findEmailForm(doc: Document, senderEmail: string | null): EmailForm | null {
  for (const form of doc.querySelectorAll('form')) {
    const url = safeHttpsUrl(form.getAttribute('action')) ?? safeHttpsUrl(form.querySelector('a[href]')?.getAttribute('href'));
    if (!url) continue;
    const domain = new URL(url).hostname.toLowerCase();
    const heading = form.querySelector('legend, h1, h2, h3, h4')?.textContent?.trim();
    const title = (heading || form.getAttribute('aria-label')?.trim() || 'Complete this form').slice(0, FORM_TITLE_MAX);
    const sender = senderEmail?.includes('@') ? senderEmail.slice(senderEmail.lastIndexOf('@') + 1).toLowerCase() : '';
    return { url, domain, title, relatedToSender: sender !== '' && relatedDomains(domain, sender) };
  }
  return null;
}

/** The frame's whole document, with a content policy of its own that fetches nothing but (when allowed) https images. */
export function buildOriginalDocument(html: string, allowRemoteImages: boolean): string {
  const images = allowRemoteImages ? 'data: https:' : 'data:';
  const policy = `default-src 'none'; img-src ${images}; style-src 'unsafe-inline'; font-src 'none'; form-action 'none'; base-uri 'none';`;
  return `<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${policy}"><meta name="color-scheme" content="light"><style>
html,body{background:#fff;color:#191919}body{margin:0;padding:18px;font:14px/1.5 -apple-system,'Segoe UI',sans-serif;overflow-wrap:anywhere;word-break:break-word}
img{max-width:100%;height:auto}img[${BLOCKED_ATTRIBUTE}]{display:none}table{max-width:100%}pre{white-space:pre-wrap}
a[${URL_ATTRIBUTE}]{color:#2f6fde;text-decoration:underline;cursor:pointer}.${FORM_PLACEHOLDER_CLASS}{padding:10px 12px;border-radius:8px;background:#f1f1ef;color:#5f5e59}
</style></head><body>${html}</body></html>`;
}

export interface EmailRendering {
  hasHtml: boolean;
  readerHtml: string;
  fullReaderHtml: string;
  quotedStripped: boolean;
  quoteLooksEdited: boolean;
  originalSrcdoc: string;
  remoteImageCount: number;
  form: EmailForm | null;
}

function textRendering(body: string, hasHtml: boolean, previousBody: string | null): EmailRendering {
  const full = textToReaderHtml(body);
  const split = splitPlainQuote(body);
  return {
    hasHtml,
    readerHtml: split ? textToReaderHtml(split.own) : full,
    fullReaderHtml: full,
    quotedStripped: split !== null,
    quoteLooksEdited: split ? checkQuoteEdited(split.quoted, previousBody) : false,
    originalSrcdoc: buildOriginalDocument(full, false),
    remoteImageCount: 0,
    form: null
  };
}

function parseHtml(html: string): Document | null {
  if (typeof DOMParser === 'undefined') return null;
  // A parsed document of its own is inert: nothing in it loads or runs.
  return new DOMParser().parseFromString(html, 'text/html');
}

/** The reader HTML without its quoted history (string variant), or null when nothing was split. */
function splitReaderHtml(html: string): { own: string; quoted: string } | null {
  const doc = parseHtml(`<body>${html}</body>`);
  if (!doc) return null;
  const quoted = stripQuotedHistory(doc.body);
  return quoted ? { own: doc.body.innerHTML, quoted } : null;
}

export function buildEmailRendering(
  body: string,
  bodyHtml: string | null,
  senderEmail: string | null,
  loadImages: boolean,
  previousBody: string | null
): EmailRendering {
  const text = body.trim();
  const html = bodyHtml?.trim() ?? '';
  if (html === '') return textRendering(text, false, previousBody);
  try {
    const doc = parseHtml(html);
    if (!doc) return textRendering(text, true, previousBody);
    const fullReader = sanitizeEmailDocument(doc, 'reader', loadImages) || textToReaderHtml(text);
    const original = {
      originalSrcdoc: buildOriginalDocument(sanitizeEmailDocument(doc, 'original', loadImages), loadImages),
      remoteImageCount: countRemoteImages(doc),
      form: findEmailForm(doc, senderEmail)
    };
    const stripped = doc.cloneNode(true) as Document;
    const quoted = stripQuotedHistory(stripped.body);
    const strippedReader = quoted ? sanitizeEmailDocument(stripped, 'reader', loadImages) : '';
    if (quoted && strippedReader.trim() !== '') {
      return {
        hasHtml: true,
        readerHtml: strippedReader,
        fullReaderHtml: fullReader,
        quotedStripped: true,
        quoteLooksEdited: checkQuoteEdited(quoted, previousBody),
        ...original
      };
    }
    const split = splitReaderHtml(fullReader);
    return {
      hasHtml: true,
      readerHtml: split?.own ?? fullReader,
      fullReaderHtml: fullReader,
      quotedStripped: split !== null,
      quoteLooksEdited: split ? checkQuoteEdited(split.quoted, previousBody) : false,
      ...original
    };
  } catch {
    return textRendering(text, true, previousBody);
  }
}
