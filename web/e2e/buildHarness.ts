import { build } from 'vite';
import { fileURLToPath } from 'node:url';

/** Builds the component harness before the browser tests; the program's own bundle is built by scripts/build-web. */
export default async function buildHarness(): Promise<void> {
  await build({ configFile: fileURLToPath(new URL('../vite.harness.config.ts', import.meta.url)) });
}
