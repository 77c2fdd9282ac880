#!/usr/bin/env node
// Screen readers read the program's own pages: the program on a private desktop with its own accessibility bus
// (tests/support/with_accessibility_bus.sh), started signed out and then signed in to the local service with
// onboarding finished, and a screen reader's walk of the registry (tests/support/accessible_names.py) finds, under
// the program's process, the onboarding page and then the notch with their accessible names. Also run by hand: it
// prints what each walk read. accessible-pages.sh gives it the desktop and a run folder it removes afterwards.
//
//   accessible_pages.mjs <voro> <voro-dev-service> <run folder>

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { until } from './page_driver.mjs';

const [program, devService, home] = process.argv.slice(2);
const walker = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'support', 'accessible_names.py');
const otp = '135790';

// What a screen reader must find on each page: [role, accessible name].
const ONBOARDING = [['heading', 'Always be closing.'], ['push button', 'Close'], ['push button', 'Minimise'],
  ['push button', 'Continue with email']];
// The notch at rest shows no name; the pointer over it opens the workspace.
const NOTCH = [['landmark', 'Voro workspace'], ['toggle button', 'Settings'], ['page tab', 'Home'],
  ['page tab', 'Records']];

const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'),
  XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') };
// The toolkit's bridge is on, as on a user's desktop.
delete env.NO_AT_BRIDGE;
const started = [];
const stopAll = () => started.forEach((child) => child.kill('SIGTERM'));
process.on('exit', stopAll);

function startService() {
  const service = spawn(devService, ['--port', '0', '--otp', otp], { stdio: ['ignore', 'pipe', 'ignore'] });
  started.push(service);
  return new Promise((resolve, reject) => {
    let text = '';
    service.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /listening on (\S+)/.exec(text);
      if (found) resolve(found[1]);
    });
    service.on('exit', () => reject(new Error('the local service did not start')));
  });
}

// A keyring that owns the Secret Service on the private bus from the first start on, unlocked (else the first
// program to ask would have the bus start one of its own).
async function startKeyring() {
  fs.mkdirSync(path.join(home, 'keyring'), { mode: 0o700 });
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets',
    `--control-directory=${path.join(home, 'keyring')}`], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  started.push(keyring);
  keyring.stdin.end('accessible-pages');
  const gdbus = (...args) => execFileSync('gdbus', ['call', '--session', ...args], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  await until('the keyring to unlock', () => {
    try {
      return /true/.test(gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method',
        'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets')) &&
        /false/.test(gdbus('--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets/aliases/default',
          '--method', 'org.freedesktop.DBus.Properties.Get', 'org.freedesktop.Secret.Collection', 'Locked'));
    } catch {
      return false;
    }
  }, 60_000);
}

// A session the local service issued, in the keyring, and an onboarding record that has the account finished: the
// next start shows the notch.
async function signIn(service) {
  const answer = await fetch(`${service}/auth/email/signin`, { method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: 'reader@example.com', password: 'a long pass phrase' }) });
  const tokens = await answer.json();
  for (const [account, secret] of [['session_jwt', tokens.access_token], ['refresh_token', tokens.refresh_token]]) {
    execFileSync('secret-tool', ['store', '--label=Voro session', 'xdg:schema', 'so.voro.desktop.Secret', 'service',
      'so.voro.desktop', 'account', account], { env, input: secret, stdio: ['pipe', 'ignore', 'ignore'] });
  }
  const claims = JSON.parse(Buffer.from(tokens.access_token.split('.')[1], 'base64url').toString('utf8'));
  const data = path.join(home, 'data', 'com.voro.app');
  fs.mkdirSync(data, { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(data, 'onboarding.json'), JSON.stringify({ schema_version: 7, step: 5, completed: true,
    completed_users: [claims.sub], completed_team_users: [`${claims.team_id}:${claims.sub}`] }));
}

// The program's nodes as a screen reader reads them, or null while it is not on the registry.
function walk(pid) {
  const line = execFileSync('/usr/bin/python3', [walker, '--pid', String(pid)], { env, encoding: 'utf8', timeout: 60_000 }).trim();
  return line ? JSON.parse(line) : null;
}

const missing = (nodes, wanted) =>
  wanted.filter(([role, name]) => !nodes.some(([r, n]) => r === role && n.replace(/\s+/g, ' ').trim() === name));

// The pointer moving over the notch at the top centre of the screen, which opens the workspace: a pointer that only
// rests there opens nothing, so each call moves it by a pixel.
let hoverStep = 0;
const hoverNotch = () =>
  execFileSync('xdotool', ['mousemove', String(screenWidth() / 2 + (hoverStep++ % 2)), '2'], { env, stdio: 'ignore' });
const screenWidth = () => Number(/(\d+)x\d+/.exec(execFileSync('xdotool', ['getdisplaygeometry'], { env, encoding: 'utf8' }).replace(' ', 'x'))[1]);

// Starts the program and walks the registry until its nodes hold what is `wanted`, doing `meanwhile` before each
// walk.
async function readPage(what, wanted, service, meanwhile = () => {}) {
  const log = fs.openSync(path.join(home, `${what}.log`), 'w');
  const voro = spawn(program, [], { env: { ...env, VORO_API_URL: service }, stdio: ['ignore', log, log] });
  started.push(voro);
  let read = null;
  try {
    await until(`a screen reader to read the ${what}`, () => {
      meanwhile();
      read = walk(voro.pid);
      return read !== null && read.nodes.length > 0 && missing(read.nodes, wanted).length === 0;
    }, 120_000);
  } catch (failure) {
    throw new Error(`${failure.message}; missing ${JSON.stringify(missing(read?.nodes ?? [], wanted))} in ${JSON.stringify(read)}`);
  } finally {
    voro.kill('SIGTERM');
    await new Promise((resolve) => (voro.exitCode !== null ? resolve() : voro.once('exit', resolve)));
  }
  console.log(`${what}: ${read.nodes.length} nodes read in ${read.took_ms} ms under "${read.name}":`);
  for (const [role, name] of read.nodes) if (name) console.log(`  ${role}: ${name}`);
}

let failed = false;
try {
  const service = await startService();
  await startKeyring();
  await readPage('onboarding page', ONBOARDING, service);
  await signIn(service);
  await readPage('notch', NOTCH, service, hoverNotch);
} catch (failure) {
  failed = true;
  console.error(failure.message);
  for (const file of fs.readdirSync(home).filter((name) => name.endsWith('.log'))) {
    console.error(`--- ${file}\n${fs.readFileSync(path.join(home, file), 'utf8').slice(-4000)}`);
  }
} finally {
  stopAll();
}
process.exit(failed ? 1 : 0);
