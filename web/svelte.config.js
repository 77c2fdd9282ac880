import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { readFileSync } from 'node:fs';

// A fixed version name (the package's) keeps the bundle byte-identical for identical sources, so an unchanged web
// interface never makes the program relink.
const { version } = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'));

/** @type {import('@sveltejs/kit').Config} */
export default {
  preprocess: vitePreprocess(),
  kit: {
    // One boot document serves every route; the program answers unknown paths with it and the client router decides.
    adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html', precompress: false, strict: true }),
    // The embedded pages may only talk to the shell's IPC channel, so the router must never poll the version file.
    version: { name: version, pollInterval: 0 }
  }
};
