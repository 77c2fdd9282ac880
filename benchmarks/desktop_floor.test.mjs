// The desktop benchmark's floor runs the app: the bare host gets a policy that admits the bundle's inline start-up
// script, and a run counts as started only on the app's own request.
//   VORO_PAGE_POLICY=build/benchmarks/voro-page-policy VORO_WEB_BUNDLE_DIR=web/build node --test benchmarks/

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { appStarted, floorArgs, programPolicy } from './desktop_floor.mjs';

const bundle = process.env.VORO_WEB_BUNDLE_DIR;
const policyTool = process.env.VORO_PAGE_POLICY;
const bootHtml = fs.readFileSync(path.join(bundle, 'index.html'), 'utf8');

test('the floor serves every page under a policy that admits the boot document\'s inline scripts', () => {
  const inline = [...bootHtml.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
  assert.ok(inline.length > 0, 'the boot document starts the app from an inline script');
  for (const route of ['/onboarding', '/notch']) {
    const args = floorArgs({ host: 'bare-host', bundle, route, policy: programPolicy(policyTool, route), dataDir: 'data' });
    assert.equal(args[args.indexOf('--url') + 1], `voro://app${route}`);
    const policy = args[args.indexOf('--csp') + 1];
    const scriptSources = policy.split(';').map((directive) => directive.trim().split(/\s+/))
      .find(([name]) => name === 'script-src');
    assert.ok(scriptSources, `${route}: the policy has a script-src (${policy})`);
    for (const script of inline) {
      const hash = `'sha256-${createHash('sha256').update(script).digest('base64')}'`;
      assert.ok(scriptSources.includes(hash), `${route}: ${hash} is not in ${scriptSources.join(' ')}`);
    }
  }
});

test('the floor counts as started only once the app fetched a page module the boot document does not preload', () => {
  const preloaded = /href="(\/_app\/immutable\/nodes\/[^"]+)"/.exec(bootHtml)?.[1] ?? '/_app/immutable/nodes/0.js';
  const cases = [
    ['nothing fetched', '', false],
    ['the boot document and its preloads only', `SCHEME GET voro://app/onboarding\nSCHEME GET voro://app${preloaded}\n`, false],
    ['a page module of the router', `SCHEME GET voro://app${preloaded}\nSCHEME GET voro://app/_app/immutable/nodes/9.x.js\n`, true],
  ];
  for (const [what, output, started] of cases) assert.equal(appStarted(output, bootHtml), started, what);
});
