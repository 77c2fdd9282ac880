import type { Page } from '@playwright/test';
import { expect } from './fixtures';

/*
 * Where the keyboard is, as the user sees it: rings measured from the pixels, and cards that keep the keyboard on
 * every Tab and Shift+Tab.
 */

/** How many pixels of two same-sized PNG screenshots differ by at least 3:1 in relative luminance. */
function pixelsChangedByThreeToOne(page: Page, focused: Buffer, resting: Buffer): Promise<number> {
  return page.evaluate(
    async ([first, second]) => {
      const decode = async (base64: string) => {
        const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(base64), (char) => char.charCodeAt(0))], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d')!;
        context.drawImage(bitmap, 0, 0);
        return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      };
      const [a, b] = await Promise.all([decode(first), decode(second)]);
      const channel = (value: number) => ((value /= 255) <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4);
      const luminance = (data: Uint8ClampedArray, at: number) => 0.2126 * channel(data[at]) + 0.7152 * channel(data[at + 1]) + 0.0722 * channel(data[at + 2]);
      let changed = 0;
      for (let at = 0; at < a.length; at += 4) {
        const [x, y] = [luminance(a, at), luminance(b, at)];
        if ((Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05) >= 3) changed += 1;
      }
      return changed;
    },
    [focused.toString('base64'), resting.toString('base64')] as const
  );
}

/**
 * From the control that holds the focus (else the page's start), Tab through every control to the page's end:
 * each one reached must show where the focus is, with at least a one-pixel outline's worth of pixels that differ
 * 3:1 from what the same pixels show without the focus.
 */
export async function expectFocusVisibleAll(page: Page, state: string): Promise<string[]> {
  const reached: string[] = [];
  const faults: string[] = [];
  const view = page.viewportSize()!;
  for (let step = 0; step < 80; step += 1) {
    const holding = step === 0 && (await page.evaluate(() => document.activeElement !== null && document.activeElement !== document.body));
    if (!holding) await page.keyboard.press('Tab');
    const focused = await page.evaluateHandle(() => document.activeElement);
    const element = focused.asElement();
    const name = await focused.evaluate((node) => {
      if (!(node instanceof HTMLElement) || node === document.body) return null;
      const label = node.getAttribute('aria-label') ?? node.getAttribute('placeholder') ?? node.textContent?.trim().slice(0, 30) ?? '';
      return `${node.tagName.toLowerCase()} "${label}"`;
    });
    if (!element || !name || (await focused.evaluate((node) => (node as Element).hasAttribute('data-focus-walked')))) break;
    await element.evaluate((node) => node.setAttribute('data-focus-walked', ''));
    reached.push(name);
    // A card is drawn only once the window has its size (until then it is there but transparent): measure it seen.
    await expect
      .poll(() => element.evaluate((node) => {
        let opacity = 1;
        for (let at: Element | null = node as Element; at; at = at.parentElement) opacity *= parseFloat(getComputedStyle(at).opacity);
        return opacity;
      }), { message: `${name} is drawn`, timeout: 15_000 })
      .toBeGreaterThan(0);
    const box = await element.boundingBox();
    if (!box) continue;
    const left = Math.max(0, Math.floor(box.x - 6));
    const top = Math.max(0, Math.floor(box.y - 6));
    const clip = { x: left, y: top, width: Math.min(view.width, Math.ceil(box.x + box.width + 6)) - left, height: Math.min(view.height, Math.ceil(box.y + box.height + 6)) - top };
    if (clip.width <= 0 || clip.height <= 0) continue;
    const withFocus = await page.screenshot({ clip, animations: 'disabled' });
    await element.evaluate((node) => (node as HTMLElement).blur());
    const without = await page.screenshot({ clip, animations: 'disabled' });
    await element.evaluate((node) => (node as HTMLElement).focus());
    const changed = await pixelsChangedByThreeToOne(page, withFocus, without);
    // A one-pixel line around the control; a rounded corner's quarter circle is shorter than the square's two sides.
    const [width, height] = [Math.min(box.width, view.width), Math.min(box.height, view.height)];
    const radius = Math.min(width / 2, height / 2, await element.evaluate((node) => parseFloat(getComputedStyle(node).borderTopLeftRadius) || 0));
    const needed = Math.round(2 * (width + height) - (8 - 2 * Math.PI) * radius);
    if (changed < needed) faults.push(`${name}: ${changed} of ${needed} pixels`);
  }
  await page.evaluate(() => document.querySelectorAll('[data-focus-walked]').forEach((node) => node.removeAttribute('data-focus-walked')));
  expect(faults, `controls whose keyboard focus cannot be seen in ${state}`).toEqual([]);
  return reached;
}

/**
 * A card that keeps the keyboard keeps it on every Tab and Shift+Tab: Tab from its last control comes back to its
 * first and Shift+Tab from its first goes to its last, the page keeping the focus all the while.
 */
export async function expectKeyboardStaysIn(page: Page, card: string): Promise<void> {
  const CONTROL = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), a[href], [tabindex]:not([tabindex="-1"])';
  const stop = () =>
    page.evaluate(
      ([selector, control]) => {
        const root = document.querySelector(selector);
        const controls = root ? [...root.querySelectorAll<HTMLElement>(control)].filter((element) => element.checkVisibility()) : [];
        return { pageHasFocus: document.hasFocus(), index: controls.indexOf(document.activeElement as HTMLElement), count: controls.length };
      },
      [card, CONTROL] as const
    );
  const count = (await stop()).count;
  expect(count, `controls in ${card}`).toBeGreaterThan(0);
  await page.evaluate(
    ([selector, control]) => [...document.querySelector(selector)!.querySelectorAll<HTMLElement>(control)].filter((element) => element.checkVisibility()).at(-1)!.focus(),
    [card, CONTROL] as const
  );
  await page.keyboard.press('Tab');
  expect(await stop(), `Tab past the last control of ${card}`).toEqual({ pageHasFocus: true, index: 0, count });
  await page.keyboard.press('Shift+Tab');
  expect(await stop(), `Shift+Tab before the first control of ${card}`).toEqual({ pageHasFocus: true, index: count - 1, count });
}
