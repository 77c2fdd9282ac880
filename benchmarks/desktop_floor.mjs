// The floor of the desktop benchmark: the bare WebKitGTK host showing the same page of the same web bundle as the
// program, under the security policy the program sends with that page. Under any other policy the host refuses the
// bundle's inline start-up script and shows a page that never starts the app.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// The policy the program sends with the page at `route`, as its own build prints it.
export function programPolicy(policyTool, route) {
  return execFileSync(policyTool, [route], { encoding: 'utf8' }).trim();
}

// A copy of `bundle` for the host to serve. The host answers a path that names a folder with an empty file, and the
// bundle's notch/ folder (the image of the call strip) has the name of the notch page's route: the copy leaves the
// folder out, so /notch falls back to the boot document as it does in the program. A notch at rest shows no strip.
export function floorBundle(bundle, into) {
  fs.rmSync(into, { recursive: true, force: true });
  fs.cpSync(bundle, into, { recursive: true });
  fs.rmSync(path.join(into, 'notch'), { recursive: true, force: true });
  return into;
}

// The host's arguments for showing `route` of `bundle` under `policy`, keeping its web storage in `dataDir`.
export function floorArgs({ host, bundle, route, policy, dataDir }) {
  return [host, '--serve-dir', bundle, '--url', `voro://app${route}`, '--csp', policy, '--data-dir', dataDir, '--stay',
    '--timeout-ms', '300000'];
}

// Whether the host's output shows that the app started: its router fetched a page module that the boot document
// does not preload, which only the start-up script does. (The host logs every request as "SCHEME GET <uri>".)
export function appStarted(hostOutput, bootHtml) {
  const preloaded = new Set([...bootHtml.matchAll(/href="([^"]+)"/g)].map((match) => match[1]));
  return hostOutput.split('\n').some((line) => {
    const fetched = /^SCHEME GET voro:\/\/app(\/_app\/immutable\/nodes\/\S+)$/.exec(line);
    return fetched !== null && !preloaded.has(fetched[1]);
  });
}
