import { defineConfig } from '@playwright/test';

// The machine's own Chromium: browsers are never downloaded. Playwright gives every launch a fresh profile.
export default defineConfig({
  testDir: 'e2e',
  globalSetup: './e2e/buildHarness.ts',
  timeout: 30_000,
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
