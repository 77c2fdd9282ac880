import '../src/app.css';
import { mount } from 'svelte';
import { components } from './components';

/**
 * Mounts one component for the browser tests: `?component=<name>&props=<JSON>`, with `&theme=dark` on the notch's
 * dark surface as the notch places it. Every callback the registry names is recorded in `window.__voroHarnessCalls`
 * as {name, args}.
 */

declare global {
  interface Window {
    __voroHarnessCalls?: { name: string; args: unknown[] }[];
    /** What the mounted component exports (its methods), for tests that drive it as its owner would. */
    __voroHarnessExports?: Record<string, unknown>;
  }
}

async function start(): Promise<void> {
  const query = new URLSearchParams(location.search);
  const name = query.get('component') ?? '';
  const entry = Object.hasOwn(components, name) ? components[name] : undefined;
  const target = document.getElementById('harness');
  if (!entry || !target) throw new Error(`the harness has no component named "${name}"`);
  const props: Record<string, unknown> = JSON.parse(query.get('props') ?? '{}');
  const calls: { name: string; args: unknown[] }[] = [];
  window.__voroHarnessCalls = calls;
  for (const callback of entry.callbacks) props[callback] = (...args: unknown[]) => calls.push({ name: callback, args });
  const { default: component } = await entry.component();
  target.dataset.component = name;
  if (query.get('theme') === 'dark') target.classList.add('voro-dark');
  window.__voroHarnessExports = mount(component, { target, props });
}

void start();
