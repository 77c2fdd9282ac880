import { svelte, vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

/**
 * The component harness: a page built only for the browser tests, into build-harness/. It never enters build/,
 * the bundle the program embeds.
 */
const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  root: here('./harness'),
  base: './',
  logLevel: 'warn',
  plugins: [svelte({ preprocess: vitePreprocess() })],
  resolve: { alias: { $lib: here('./src/lib') } },
  build: {
    outDir: here('./build-harness'),
    emptyOutDir: true,
    rolldownOptions: { checks: { bundlerTimings: false } }
  }
});
