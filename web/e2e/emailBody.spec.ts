import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect } from './fixtures';

const hostile = readFileSync(join(import.meta.dirname, '..', 'tests', 'mail', 'hostile.html'), 'utf8');


test('hostile mail runs nothing and fetches nothing in either view; links leave only through the opener', async ({ openHarness, context }) => {
  const outside: string[] = [];
  context.on('request', (request) => {
    // Every request must go to the harness's own server.
    if (new URL(request.url()).hostname !== '127.0.0.1') outside.push(request.url());
  });
  const app = await openHarness(
    'EmailBodyView',
    { body: 'Hi Dana', bodyHtml: hostile, senderEmail: 'events@acme.example' },
    { commands: { 'plugin:opener|open_url': { result: null } } },
    { viewport: { width: 720, height: 580 } }
  );
  const pwned = () => app.page.evaluate(() => (window as { __voroPwned?: string }).__voroPwned ?? null);

  await expect(app.page.getByText('Hi Dana, the quote is attached.')).toBeVisible();
  await app.page.getByText('Hover me').hover();
  await app.page.getByText('Hover me').click();
  await app.page.getByText('js link').click();
  await app.page.getByRole('link', { name: 'pricing' }).click();
  await expect.poll(async () => (await app.calls('plugin:opener|open_url')).map((call) => call.args)).toEqual([
    { url: 'https://acme.example/pricing?a=1&b=2' }
  ]);
  await expect(app.page.getByText('Remote images are blocked')).toBeVisible();
  await expect(app.page.getByText('Sender-related domain · forms.acme.example')).toBeVisible();


  await app.page.getByRole('tab', { name: 'Original' }).click();
  const frame = app.page.locator('iframe[title="Original email design"]');
  await expect(frame).toHaveAttribute('sandbox', 'allow-same-origin');
  await expect(frame).toHaveAttribute('referrerpolicy', 'no-referrer');
  const inner = app.page.frameLocator('iframe[title="Original email design"]');
  await expect(inner.getByText('Hover me')).toBeVisible();
  await inner.getByText('Hover me').click();
  await inner.getByText('pricing').click();
  await expect.poll(async () => (await app.calls('plugin:opener|open_url')).length).toBe(2);
  const framePwned = await inner.locator('body').evaluate(() => (window as { __voroPwned?: string }).__voroPwned ?? null);

  expect(await pwned()).toBeNull();
  expect(framePwned).toBeNull();
  expect(outside).toEqual([]);
  // Parsing mail in the page checks each on… attribute against the page policy, which reports and blocks it even in
  // the inert parsed copy; those reports are the policy doing its work (nothing ran, as the checks above show).
  const policyBlocks = /inline event handler|script-src-attr/;
  expect(app.problems.filter((problem) => !policyBlocks.test(problem))).toEqual([]);

  await app.page.getByRole('button', { name: 'Load images' }).click();
  await expect(frame).toHaveAttribute('srcdoc', /img-src data: https:;/);
});
