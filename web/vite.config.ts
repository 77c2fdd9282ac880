import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [sveltekit(), svelteTesting()],
  server: { port: 1420, strictPort: true },
  // The build's own timing report is noise in every program build that embeds the bundle. The bundle is read from
  // the executable, never downloaded, so a chunk's size costs no load time: only a chunk far beyond today's
  // largest (the notch page, about 620 kB) is worth a warning.
  build: { chunkSizeWarningLimit: 1024, rolldownOptions: { checks: { bundlerTimings: false } } },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'tests/**/*.test.ts'],
    setupFiles: ['tests/setup.ts'],
    restoreMocks: true
  }
});
