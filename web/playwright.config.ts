import { defineConfig } from '@playwright/test';

// The machine's own Chromium: browsers are never downloaded. Playwright gives every launch a fresh profile.
export default defineConfig({
  testDir: 'e2e',
  globalSetup: './e2e/buildHarness.ts',
  // Generous deadlines: on a slow or busy machine a page can take seconds to boot; a passing test never waits them.
  timeout: 60_000,
  expect: { timeout: 15_000 },
  fullyParallel: true,
  workers: 2,
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: {
      executablePath: process.env.VORO_CHROMIUM ?? '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync'
      ]
    }
  }
});
