import { test as base, expect, type BrowserContext, type Page } from '@playwright/test';
import { join } from 'node:path';
import { startBundleServer } from './bundleServer';
import { installFakeNative, type FakeCall, type FakeScenario } from '../tests/fake-native';

/** A page of the built bundle with the fake native side in place of the shell, and what went wrong on it. */
export interface AppPage {
  page: Page;
  calls(command?: string): Promise<FakeCall[]>;
  /** Delivers a native event, waiting until the page listens to it. */
  push(event: string, payload?: unknown): Promise<void>;
  problems: string[];
}

/** A component of the harness, mounted alone with its props; `reported` lists the callbacks it called. */
export interface HarnessPage extends AppPage {
  reported(callback?: string): Promise<unknown[][]>;
}

/**
 * How long an answer the test releases itself takes, on the page clock the test moves: further than the clock's
 * own running carries it while the test looks at what shows before the answer.
 */
export const HELD_ANSWER_MS = 20_000;

/**
 * Window size, and a page clock the test moves (installed at `clockAt`, running until the test pauses it); a harness
 * component can stand on the notch's dark surface.
 */
export interface PageOptions {
  viewport?: { width: number; height: number };
  /** The window's size after a command, as the native side would set it (null: unchanged); the page follows it. */
  windowAfter?: (command: string, args: Record<string, unknown>) => { width: number; height: number } | null;
  /** The events the native side sends after a command, delivered once the window has its size (none: nothing). */
  eventsAfter?: (command: string, args: Record<string, unknown>) => [string, unknown][];
  clockAt?: Date;
  theme?: 'dark';
}

type Fixtures = {
  openApp: (path: string, scenario: FakeScenario, options?: PageOptions) => Promise<AppPage>;
  openHarness: (component: string, props: Record<string, unknown>, scenario: FakeScenario, options?: PageOptions) => Promise<HarnessPage>;
};

async function relayBetweenPages(context: BrowserContext): Promise<void> {
  // An event a page emits reaches every other window too, as the shell's event plug-in does.
  await context.exposeBinding('__voroFakeRelay', async ({ page: source }, event: string, payload: unknown) => {
    for (const page of context.pages()) {
      if (page === source) continue;
      // A page still loading misses the event, as a window whose page has not started does.
      await page.evaluate(([name, value]) => window.__voroFake?.push(name as string, value), [event, payload] as const).catch(() => {});
    }
  });
}

async function openPage(context: BrowserContext, url: string, scenario: FakeScenario, options: PageOptions = {}): Promise<AppPage> {
  const page = await context.newPage();
  if (options.viewport) await page.setViewportSize(options.viewport);
  if (options.clockAt) await page.clock.install({ time: options.clockAt });
  if (options.windowAfter) await followWindowSize(page, options.windowAfter, options.eventsAfter);
  const problems: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(error.message));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  await page.addInitScript(installFakeNative, scenario);
  await page.goto(url);
  return {
    page,
    problems,
    calls: (command) =>
      page.evaluate((name) => (window.__voroFake?.calls ?? []).filter((call) => !name || call.command === name), command),
    push: (event, payload = null) => pushWhenHeard(page, event, payload)
  };
}

/** Resizes the page in the order its commands sized the window, each followed by the events the native side sends. */
async function followWindowSize(page: Page, windowAfter: NonNullable<PageOptions['windowAfter']>, eventsAfter?: PageOptions['eventsAfter']): Promise<void> {
  let resized = Promise.resolve();
  await page.exposeBinding('__voroFakeWindow', (_source, command: string, args: Record<string, unknown>) => {
    const size = windowAfter(command, args);
    const events = eventsAfter?.(command, args) ?? [];
    if (!size && events.length === 0) return;
    resized = resized
      .then(async () => {
        if (size) await page.setViewportSize(size);
        for (const [event, payload] of events) await page.evaluate(([name, value]) => window.__voroFake?.push(name, value), [event, payload] as const);
      })
      .catch(() => {});
  });
}

const LISTEN_DEADLINE_MS = 20_000;

/**
 * Delivers a native event once the page listens to it. A page subscribes after its first render, and the shell
 * drops what nobody listens to, so a push straight after the page shows would race its subscription.
 */
async function pushWhenHeard(page: Page, event: string, payload: unknown): Promise<void> {
  const deadline = Date.now() + LISTEN_DEADLINE_MS;
  for (;;) {
    const delivered = await page.evaluate(([name, value]) => window.__voroFake?.push(name, value) ?? false, [event, payload] as const);
    if (delivered) return;
    if (Date.now() > deadline) throw new Error(`the page never listened to ${event}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function servedFolder(folder: string) {
  return [
    // eslint-disable-next-line no-empty-pattern
    async ({}, use: (url: string) => Promise<void>) => {
      const server = await startBundleServer(join(import.meta.dirname, '..', folder));
      await use(server.url);
      await server.close();
    },
    { scope: 'worker' }
  ] as const;
}

export const test = base.extend<Fixtures, { bundleUrl: string; harnessUrl: string }>({
  bundleUrl: servedFolder('build'),
  harnessUrl: servedFolder('build-harness'),
  context: async ({ context }, use) => {
    await relayBetweenPages(context);
    await use(context);
  },
  openApp: async ({ context, bundleUrl }, use) => {
    await use((path, scenario, options) => openPage(context, bundleUrl + path, scenario, options));
  },
  openHarness: async ({ context, harnessUrl }, use) => {
    await use(async (component, props, scenario, options) => {
      const query = new URLSearchParams({ component, props: JSON.stringify(props), ...(options?.theme ? { theme: options.theme } : {}) });
      const app = await openPage(context, `${harnessUrl}/?${query}`, scenario, options);
      return {
        ...app,
        reported: (callback) =>
          app.page.evaluate(
            (name) => ((window as { __voroHarnessCalls?: { name: string; args: unknown[] }[] }).__voroHarnessCalls ?? []).filter((call) => !name || call.name === name).map((call) => call.args),
            callback
          )
      };
    });
  }
});

/** Where the browser tests leave their screenshots: build/screenshots/<group>/<name>. */
export function screenshotPath(group: string, name: string): string {
  return join(import.meta.dirname, '..', '..', 'build', 'screenshots', group, name);
}

export { expect };
