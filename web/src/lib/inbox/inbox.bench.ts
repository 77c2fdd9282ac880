import { bench, describe } from 'vitest';
import type { InboxRow } from '$lib/workspace/inbox';
import { buildEmailRendering } from './emailRendering';
import { matchesInboxFilter, splitNeedsYou } from './loopModel';

/** A newsletter of about 300 KB: styled tables, tracked links and images, and a quoted reply at the end. */
function newsletter(): string {
  const story = (index: number) =>
    `<tr><td style="padding:12px;font-family:Arial" class="story"><h2>Story ${index}</h2>` +
    `<img src="https://cdn.example.com/img/${index}.png" width="560" alt="">` +
    `<p style="color:#333">Pipeline reviews, renewals and pricing conversations from this week, with notes ${'and details '.repeat(20)}</p>` +
    `<a href="https://click.example.com/t?id=${index}&amp;u=abc" target="_blank">Read more</a></td></tr>`;
  let html = '<html><head><style>.story{color:#111}</style></head><body><table width="600">';
  for (let index = 0; html.length < 300_000; index += 1) html += story(index);
  return `${html}</table><div class="gmail_quote">On Mon, Mar 2, 2026 at 9:00 AM Dana wrote:<blockquote>Earlier words</blockquote></div></body></html>`;
}

const html = newsletter();
const kinds = [
  { attention: { queue: 'needs_you', action: 'reply', priority: 'high' } },
  { loop_type: 'schedule_book' },
  { loop_type: 'handoff_accept' },
  { segment: 'marketing', entity_kind: 'marketing' },
  { entity_kind: 'event_registration', subject: 'See you Tuesday at 3pm' }
];
const rows = Array.from({ length: 1_000 }, (_, index) => ({
  id: `l${index}`,
  sender_display: `Sender ${index}`,
  subject: `Re: Thread ${index}`,
  last_message_at: '2026-03-02T09:00:00Z',
  ...kinds[index % kinds.length]
})) as InboxRow[];

describe('inbox', () => {
  bench('render a 300 KB newsletter (both views and the quote split)', () => {
    buildEmailRendering('Plain body', html, 'news@example.com', false, 'Earlier words');
  });
  bench('filter and order 1,000 rows', () => {
    const now = Date.parse('2026-03-02T10:00:00Z');
    splitNeedsYou(rows.filter((row) => matchesInboxFilter(row, 'all', now)), now);
    rows.filter((row) => matchesInboxFilter(row, 'reply', now));
  });
});
