import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
export default {
  preprocess: vitePreprocess(),
  kit: {
    // One boot document serves every route; the program answers unknown paths with it and the client router decides.
    adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html', precompress: false, strict: true }),
    // The embedded pages may only talk to the shell's IPC channel, so the router must never poll the version file.
    version: { pollInterval: 0 }
  }
};
