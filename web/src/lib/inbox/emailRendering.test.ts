import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildEmailRendering, safeHttpsUrl, textToReaderHtml, BLOCKED_ATTRIBUTE, URL_ATTRIBUTE } from './emailRendering';
import { checkQuoteEdited, splitPlainQuote } from './emailQuotes';

const hostile = readFileSync(join(import.meta.dirname, '..', '..', '..', 'tests', 'mail', 'hostile.html'), 'utf8');

const parse = (html: string) => new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
const frameBody = (srcdoc: string) => new DOMParser().parseFromString(srcdoc, 'text/html');

describe('hostile mail', () => {
  const rendering = buildEmailRendering('Hi Dana', hostile, 'events@acme.example', false, null);
  const views = {
    reader: parse(rendering.fullReaderHtml),
    original: frameBody(rendering.originalSrcdoc).body
  };

  it.each(Object.entries(views))('the %s view keeps nothing that runs or fetches', (_, view) => {
    expect(view.querySelectorAll('script, iframe, object, embed, svg, math, base, meta, link, template, form, input, button')).toHaveLength(0);
    for (const element of view.querySelectorAll('*')) {
      for (const { name, value } of element.attributes) {
        expect(name.startsWith('on'), `${element.localName}[${name}]`).toBe(false);
        expect(value).not.toMatch(/javascript:|expression\s*\(|url\s*\(|@import|behavior|-moz-binding|position:\s*fixed/i);
      }
    }
    expect(view.querySelectorAll('[srcset]')).toHaveLength(0);
    for (const image of view.querySelectorAll('img')) {
      const source = image.getAttribute('src');
      expect(source === null || source.startsWith('data:image/png;base64,')).toBe(true);
    }
    expect([...view.querySelectorAll('a[href]')].map((link) => link.getAttribute('href'))).toEqual(['#']);
    expect(view.querySelector(`a[${URL_ATTRIBUTE}]`)?.getAttribute(URL_ATTRIBUTE)).toBe('https://acme.example/pricing?a=1&b=2');
    expect(view.textContent).toContain('plain http link');
    expect(view.textContent).toContain('Interactive form removed — use the secure link below.');
  });

  it('cleans the styles the original view keeps and blocks remote images', () => {
    const frame = frameBody(rendering.originalSrcdoc);
    const style = [...frame.querySelectorAll('body style')].map((element) => element.textContent).join('');
    expect(style).not.toMatch(/url\s*\(|@import|expression|behavior|-moz-binding/i);
    expect(style).toContain('position: static;');
    expect(rendering.remoteImageCount).toBe(1);
    const blocked = frame.querySelectorAll(`img[${BLOCKED_ATTRIBUTE}="true"]`);
    expect([...blocked].map((image) => image.getAttribute('alt'))).toEqual(['Remote image blocked', 'Logo', 'Remote image blocked']);
    expect(frame.querySelector('meta[http-equiv]')?.getAttribute('content')).toContain("img-src data:;");
    expect(rendering.form).toEqual({ url: 'https://forms.acme.example/rsvp', domain: 'forms.acme.example', title: 'RSVP for the summit', relatedToSender: true });
  });

  it('loads only https images once asked, and the frame then admits them', () => {
    const loaded = buildEmailRendering('', hostile, null, true, null);
    const frame = frameBody(loaded.originalSrcdoc);
    expect([...frame.querySelectorAll('img[src]')].map((image) => image.getAttribute('src'))).toEqual([
      'https://tracker.example/open.gif',
      'data:image/png;base64,iVBORw0KGgo='
    ]);
    expect(frame.querySelector('img[src^="https"]')?.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(frame.querySelector('meta[http-equiv]')?.getAttribute('content')).toContain('img-src data: https:;');
    const http = buildEmailRendering('', '<img src="http://tracker.example/a.gif">', null, true, null);
    expect(frameBody(http.originalSrcdoc).querySelector('img')?.getAttribute(BLOCKED_ATTRIBUTE)).toBe('true');
  });
});

describe('links and plain text', () => {
  it.each([
    [' https://acme.example/a b', 'https://acme.example/a%20b'],
    ['http://acme.example/', null],
    ['javascript:alert(1)', null],
    ['/relative', null]
  ])('%j is safe as %j', (text, url) => expect(safeHttpsUrl(text)).toBe(url));

  it('escapes plain text and links only https runs', () => {
    expect(textToReaderHtml('<b>Hi</b> & see https://acme.example/x?a=1&b=2\nhttp://no.example')).toBe(
      `&lt;b&gt;Hi&lt;/b&gt; &amp; see <a href="#" ${URL_ATTRIBUTE}="https://acme.example/x?a=1&amp;b=2">https://acme.example/x?a=1&amp;b=2</a><br>http://no.example`
    );
    expect(textToReaderHtml('')).toBe('No message body was provided.');
  });
});

describe('quoted history', () => {
  const attribution = 'On Mon, Jan 5, 2026 at 9:00 AM the customer wrote:';

  it('folds a plain reply from its attribution line, but never at the first line or in a forward', () => {
    const reply = buildEmailRendering(`Thanks, that works.\nSee you then.\n${attribution}\n> Does Tuesday work?`, null, null, false, null);
    expect(reply.quotedStripped).toBe(true);
    expect(reply.readerHtml).toBe('Thanks, that works.<br>See you then.');
    expect(splitPlainQuote(`${attribution}\nDoes Tuesday work?`)).toBeNull();
    expect(splitPlainQuote('---------- Forwarded message ----------\nFrom: a\n\nOn Mon, Jan 5, 2026 someone wrote:\n> hi')).toBeNull();
  });

  it('folds the quote container of an HTML reply and keeps it for "Show quoted text"', () => {
    const rendering = buildEmailRendering('', '<div>Sounds good to me.</div><div class="gmail_quote"><p>Original words</p></div>', null, false, null);
    expect(rendering.quotedStripped).toBe(true);
    expect(rendering.readerHtml).not.toContain('Original words');
    expect(rendering.fullReaderHtml).toContain('Original words');
  });

  it('notes a quote that no longer says what the earlier message said', () => {
    const previous =
      'Our procurement team approved the pilot budget for twelve seats starting April, pending legal review of the security addendum.';
    expect(checkQuoteEdited(`> ${previous}`, previous)).toBe(false);
    expect(checkQuoteEdited('> Our team rejected everything and wants a refund for all twelve seats immediately, no review needed at all.', previous)).toBe(true);
    expect(checkQuoteEdited(null, previous)).toBe(false);
  });

  it('falls back to the plain text when the HTML renders to nothing', () => {
    expect(buildEmailRendering('Plain words', '<script>x</script>', null, false, null).fullReaderHtml).toBe('Plain words');
  });
});
