#!/usr/bin/env node
// The end-to-end scenario: the program as a user meets it, on the desktop run-scenario.sh prepared. Keys and the
// pointer go through XTest (xdotool), so clicks, hotkeys, hover and paste take the program's own paths; the
// pages are read and photographed through the test build's control socket (tests/e2e/control_socket.h).
//
// Each step has a deadline and no fixed sleeps (the dictation key is held while a tone plays); a step that misses
// its deadline fails with its name and a snapshot of the window it was looking at.

import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

import { Control, timeScale } from './control.mjs';
import { MARK, PageDriver, until } from './page_driver.mjs';

const env = process.env;
const build = env.VORO_E2E_BUILD;
const run = env.VORO_E2E_RUN;
const otp = env.VORO_E2E_OTP;
const shots = path.join(build, 'screenshots', 'e2e');
fs.rmSync(shots, { recursive: true, force: true });
fs.mkdirSync(shots, { recursive: true });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// xdotool's --sync waits without a limit: a request the server drops would hang the run past every deadline.
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { timeout: 30_000 });

// ---- finding things in a page -------------------------------------------------------------------------------

let control;
let driver;
const page = (window, script, args = {}) => driver.page(window, script, args);
const snapshot = (window, file) => control.request({ op: 'snapshot', window, path: path.join(shots, file) });
const windows = () => driver.windows();
const windowShown = (label) => driver.windowShown(label);
const find = (...args) => driver.find(...args);
const click = (...args) => driver.click(...args);
const typeInto = (...args) => driver.typeInto(...args);

// ---- the rest of the desktop ---------------------------------------------------------------------------------

// What the local service says in the scripted call and in dictation (tests/support/demo_call_routes.h and the
// dictation socket's default final text, polished by the service).
const TRANSCRIPT_CUSTOMER = 'Happy to. We want to roll this out to the whole sales team.';
const LIVE_NOTE = 'Jane wants a rollout plan for the whole sales team.';
const CALL_SUMMARY = 'Jane Doe confirmed Acme Corp wants to roll Voro out to the whole sales team next quarter.';
const CALL_TODO = 'Send Jane the rollout plan';
const DICTATED = 'Hello from the local voro service.';
const ENTRY_TITLE = 'Voro dictation target';
const ENTRY_CLIPBOARD = 'kept on the clipboard';

// Moves the pointer to the top centre of the screen, where the notch sits, by way of the middle of the screen so
// that the move is an arrival.
async function hoverTopCentre() {
  xdotool('mousemove', '--sync', 960, 540);
  await sleep(50);
  xdotool('mousemove', '--sync', 960, 8);
}

// Plays a tone into the sound server's sink for `seconds`; its monitor is the default microphone. Resolves when
// the tone has finished.
function playTone(seconds) {
  const rate = 16000;
  const samples = rate * seconds;
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write('RIFF', 0); wav.writeUInt32LE(36 + samples * 2, 4); wav.write('WAVE', 8); wav.write('fmt ', 12);
  wav.writeUInt32LE(16, 16); wav.writeUInt16LE(1, 20); wav.writeUInt16LE(1, 22); wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28); wav.writeUInt16LE(2, 32); wav.writeUInt16LE(16, 34); wav.write('data', 36);
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) wav.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  const file = path.join(run, `tone-${seconds}.wav`);
  fs.writeFileSync(file, wav);
  const player = spawn('paplay', [file], { stdio: 'ignore' });
  return new Promise((resolve) => player.once('exit', resolve));
}

// The dictation target: a GTK window with one entry that reports every change of its text on standard output.
function startEntryWindow() {
  const child = spawn(path.join(build, 'tests', 'support', 'voro-entry-window'), [ENTRY_TITLE, ENTRY_CLIPBOARD], {
    stdio: ['ignore', 'pipe', 'inherit']
  });
  const window = { ready: false, text: '', clipboard: [], output: '' };
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    window.output += chunk;
    const clipboard = [];
    for (const line of window.output.split('\n')) {
      if (line === 'ready') window.ready = true;
      if (line.startsWith('text: ')) window.text = line.slice(6);
      if (line.startsWith('clipboard now: ')) clipboard.push(line.slice(15));
    }
    window.clipboard = clipboard;
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  window.close = async () => {
    child.kill('SIGTERM');
    await Promise.race([exited, sleep(10_000)]);
    return window.output;
  };
  return window;
}

// ---- steps --------------------------------------------------------------------------------------------------

const figures = [];
let currentStep = '';

// Every thread's stack of a process that is still running, into the snapshots' folder: a step that waits in vain
// on the program or the local service shows there which call it is waiting in.
function saveStacks(name, pid) {
  if (!pid) return;
  const dumped = spawnSync('gdb', ['-p', String(pid), '-batch', '-nx', '-ex', 'thread apply all bt'], {
    encoding: 'utf8', timeout: 60_000 * timeScale
  });
  // A debugger ended by the timeout while attached leaves the process stopped, and the run's clean-up would then
  // wait on it to its own limit.
  try {
    process.kill(pid, 'SIGCONT');
  } catch {
    // It has ended meanwhile.
  }
  const text = dumped.error ? `gdb could not run: ${dumped.error.message}` : `${dumped.stdout}${dumped.stderr}`;
  fs.writeFileSync(path.join(shots, `stacks-${name}.txt`), text);
}

async function step(name, body) {
  currentStep = name;
  console.log(`step: ${name}`);
  try {
    await body();
  } catch (failure) {
    const file = `failed-${name.replace(/[^a-z0-9]+/gi, '-')}.png`;
    await snapshot(driver?.lastWindow ?? 'onboarding', file).catch(() => {});
    saveStacks('program', program.exitCode === null && program.signalCode === null ? program.pid : 0);
    saveStacks('service', Number(env.VORO_E2E_SERVICE_PID));
    const shown = await windows().catch(() => []);
    throw new Error(`step "${name}" failed: ${failure.message} (last snapshot: ${path.join(shots, file)}; ` +
      `windows: ${JSON.stringify(shown)})`);
  }
}

const programLog = fs.openSync(path.join(run, 'program.log'), 'w');
const started = performance.now();
const program = spawn(path.join(build, 'tests', 'e2e', 'voro-e2e'), [], { stdio: ['ignore', programLog, programLog] });
const programEnded = new Promise((resolve) => program.once('exit', (code, signal) => resolve({ code, signal })));

async function scenario() {
  await step('sign in by e-mail', async () => {
    control = await Control.connect(env.VORO_E2E_CONTROL, 60_000);
    driver = new PageDriver(control);
    await until('the onboarding page to load', () => page('onboarding', `return document.readyState === 'complete' && !!document.querySelector('[data-route=onboarding]');`), 60_000);
    figures.push(['process start to the onboarding page loaded', performance.now() - started]);
    await until('the onboarding window to show', () => windowShown('onboarding'), 60_000);
    await find('onboarding', 'heading', 'Always be closing.');
    await snapshot('onboarding', '01-signin.png');
    await click('onboarding', 'button', 'Continue with email', { exact: true });
    await typeInto('onboarding', 'Email', 'closer@example.com');
    await typeInto('onboarding', 'Password', 'a long pass phrase');
    await click('onboarding', 'button', 'Continue', { exact: true });
    await find('onboarding', 'heading', 'Check your email');
    const wrong = String((Number(otp) % 89_999_999) + 10_000_001);
    await typeInto('onboarding', 'Verification code', wrong);
    await click('onboarding', 'button', 'Verify email', { exact: true });
    await find('onboarding', 'text', 'Invalid code');
    await snapshot('onboarding', '02-code-error.png');
    await typeInto('onboarding', 'Verification code', otp, { replacing: true });
    await click('onboarding', 'button', 'Verify email', { exact: true });
    await find('onboarding', 'heading', 'Connect your work');
  });

  await step('finish onboarding', async () => {
    await click('onboarding', 'button', 'Skip for now', { exact: true });
    await click('onboarding', 'button', 'Use Voro CRM starter');
    await click('onboarding', 'button', 'Continue', { exact: true });
    await find('onboarding', 'heading', 'Enable Voro on this computer');
    await find('onboarding', 'button', 'Finish setup', { exact: true });
    await snapshot('onboarding', '03-permissions.png');
    await click('onboarding', 'button', 'Finish setup', { exact: true });
    await until('the onboarding window to hide', async () => !(await windowShown('onboarding')), 60_000);
    await until('the notch to show', () => windowShown('notch'), 60_000);
    driver.lastWindow = 'notch';
    await snapshot('notch', '04-first-run.png');
    execFileSync('import', ['-window', 'root', path.join(shots, 'screen.png')]);
  });

  await step('a scripted call', async () => {
    await find('notch', 'text', 'Meeting prep', { deadlineMs: 60_000 });
    // The first-run view dismisses itself after a few seconds without interaction; then hovering the top centre
    // opens the workspace as it would for anyone.
    await until('the first-run view to dismiss itself', async () => !(await page('notch', MARK, { kind: 'text', name: 'Meeting prep', exact: false, token: 'probe' })), 30_000);
    await hoverTopCentre();
    await click('notch', 'button', 'Calls', { exact: true });
    await click('notch', 'button', 'Start meeting', { exact: true });
    await find('notch', 'button', 'Start', { exact: true });
    await snapshot('notch', '05-consent.png');
    await click('notch', 'button', 'Start', { exact: true });
    await playTone(4);
    await hoverTopCentre();
    await find('notch', 'text', TRANSCRIPT_CUSTOMER, { deadlineMs: 60_000 });
    await click('notch', 'button', 'Voro notes', { exact: true });
    await until('the Voro notes tab to be chosen', () => page('notch', `return [...document.querySelectorAll('[role=tab][aria-selected=true]')].some((tab) => tab.textContent.trim() === 'Voro notes');`), 30_000);
    await find('notch', 'text', LIVE_NOTE, { deadlineMs: 60_000 });
    await snapshot('notch', '06-live-call.png');
  });

  await step('end the call and close the loop', async () => {
    await click('notch', 'button', 'End call', { exact: true });
    await find('notch', 'heading', "Close the loop while it's fresh.", { deadlineMs: 60_000 });
    await find('notch', 'text', CALL_SUMMARY, { deadlineMs: 60_000 });
    await find('notch', 'text', CALL_TODO);
    await snapshot('notch', '07-close-the-loop.png');
    // The chat's shortcut lies over the card, and Escape brings the card back whole.
    xdotool('key', 'super+shift+a');
    await find('notch', 'field', 'Ask or tell Voro to do something');
    await sleep(1_500);
    await snapshot('notch', '07-chat-over-the-card.png');
    xdotool('key', 'Escape');
    await find('notch', 'text', CALL_SUMMARY, { deadlineMs: 30_000 });
    await snapshot('notch', '07-the-card-again.png');
    await click('notch', 'button', 'Done', { exact: true }).catch(() => click('notch', 'button', 'Dismiss', { exact: true }));
    await until('the close-the-loop card to close', async () => !(await page('notch', MARK, { kind: 'text', name: CALL_SUMMARY, exact: false, token: 'probe' })), 30_000);
  });

  await step('the next call is offered', async () => {
    await hoverTopCentre();
    await click('notch', 'button', 'Calls', { exact: true });
    await click('notch', 'button', 'Start meeting', { exact: true });
    await find('notch', 'button', 'Start', { exact: true });
    await sleep(1_500);
    await snapshot('notch', '07-the-next-call.png');
    await click('notch', 'button', 'Skip', { exact: true });
    await until('the consent card to go', async () => !(await page('notch', MARK, { kind: 'button', name: 'Skip', exact: true, token: 'probe' })), 30_000);
  });

  await step('the workspace’s Home and Records tabs', async () => {
    await hoverTopCentre();
    // Another tab and back: Home opens in its main view even when it last showed a meeting's dossier.
    await click('notch', 'button', 'Inbox', { exact: true });
    await click('notch', 'button', 'Home', { exact: true });
    await find('notch', 'text', 'Voro handled');
    await find('notch', 'heading', 'Today’s calendar');
    await snapshot('notch', '08-home.png');
    await click('notch', 'button', 'Records', { exact: true });
    await click('notch', 'button', 'Open Contacts', { exact: true });
    await find('notch', 'field', 'Search contacts');
    await snapshot('notch', '08-records-contacts.png');
    // Away from the notch, so the workspace closes before dictation needs the notch's pill.
    xdotool('mousemove', '--sync', 960, 900);
    await until('the workspace to close', () => page('notch', `return document.querySelector('.workspace-host.closed') !== null;`), 30_000);
  });

  await step('dictate into another application', async () => {
    const entry = startEntryWindow();
    await until('the entry window to show', () => entry.ready, 30_000);
    const geometry = xdotool('search', '--sync', '--name', ENTRY_TITLE).toString().trim().split('\n')[0];
    // A focus asked for while the window is still settling can be lost: ask again until the server says it holds.
    await until('the entry window to take the focus', () => {
      if (xdotool('getwindowfocus').toString().trim() === geometry) return true;
      xdotool('windowfocus', geometry);
      return false;
    }, 30_000);
    xdotool('mousemove', '--window', geometry, '--sync', 60, 20);
    xdotool('click', '1');
    const timings = [];
    const pills = [];
    for (let round = 0; round < 3; round++) {
      if (round > 0) {
        xdotool('key', 'ctrl+a', 'BackSpace');
        await until('the entry to be cleared', () => entry.text === '', 30_000);
      }
      const tone = playTone(4);
      const clipboardChanges = entry.clipboard.length;
      const pressed = performance.now();
      xdotool('keydown', 'super+grave');
      await until('the dictation pill to name its target', () => page('notch', `return [...document.querySelectorAll('[aria-label^="Dictating into"]')].map((e) => e.getAttribute('aria-label')).join('|');`), 30_000);
      pills.push(performance.now() - pressed);
      if (round === 0) await snapshot('notch', '08-dictation-pill.png');
      // The key is held while the tone plays, as a user holds it while speaking. The pill shows at the key, not
      // once the microphone hears: this desktop's microphone (the sink's monitor) sends its first audio a second
      // or two after its stream opened, and a hold that ends before then is rightly refused as one that heard
      // nothing.
      await tone;
      xdotool('keyup', 'super+grave');
      const released = performance.now();
      await until('the dictated text to land in the entry', () => entry.text === DICTATED, 60_000).catch((failure) => {
        throw new Error(`round ${round + 1}: ${failure.message}; the entry holds ${JSON.stringify(entry.text)}`);
      });
      timings.push(performance.now() - released);
      // The paste puts the text on the clipboard and gives the clipboard back a moment later: the entry reads
      // the clipboard after both changes of owner.
      await until('the clipboard to be given back', () => {
        const changes = entry.clipboard.slice(clipboardChanges);
        return changes.length >= 2 && changes[changes.length - 1] === ENTRY_CLIPBOARD;
      }, 30_000);
    }
    for (const series of [pills, timings]) series.sort((a, b) => a - b);
    // The pill is looked for every 100 ms: its figure is that close.
    figures.push(['hotkey press to the pill naming its target (median of three)', pills[1]]);
    figures.push(['hotkey release to the text in the entry (median of three)', timings[1]]);
    execFileSync('import', ['-window', geometry, path.join(shots, '09-entry-with-text.png')]);
    const report = await entry.close();
    if (!report.includes(`clipboard: ${ENTRY_CLIPBOARD}`)) throw new Error(`the clipboard was not restored: ${report}`);
    if (!report.includes(`entry: ${DICTATED}`)) throw new Error(`the entry holds: ${report}`);
  });
}

let failed = false;
try {
  await scenario();
} catch (failure) {
  failed = true;
  console.error(failure.message);
}
// The session the program keeps in the keyring, read before the program ends, for the check below.
const secrets = [otp];
for (const account of ['session_jwt', 'refresh_token']) {
  const stored = spawnSync('secret-tool', ['lookup', 'account', account], { encoding: 'utf8' }).stdout.trim();
  if (stored) secrets.push(stored);
  else if (!failed) {
    console.error(`the keyring holds no ${account} after signing in`);
    failed = true;
  }
}
control?.close();
program.kill('SIGTERM');
const ended = await Promise.race([programEnded, sleep(30_000 * timeScale).then(() => null)]);
if (ended === null) {
  program.kill('SIGKILL');
  console.error(`the program did not end within ${30 * timeScale} s of SIGTERM`);
  failed = true;
} else if (ended.code !== 0) {
  console.error(`the program ended with ${ended.code ?? ended.signal}`);
  failed = true;
}

// No file the run wrote may hold the session token, the refresh token or the one-time code in the clear (the
// keyring's own file is encrypted with the run's password).
for (const folder of ['data', 'config', 'cache']) {
  const root = path.join(run, folder);
  for (const [index, secret] of secrets.entries()) {
    const hits = spawnSync('grep', ['-rlF', '--binary-files=text', secret, root], { encoding: 'utf8' }).stdout.trim();
    if (hits) {
      console.error(`${['the one-time code', 'the session token', 'the refresh token'][index]} is stored in: ${hits}`);
      failed = true;
    }
  }
}

for (const [name, ms] of figures) console.log(`figure: ${name}: ${ms.toFixed(0)} ms`);
if (failed) {
  // The run's folder goes with the run: keep the logs beside the snapshots for whoever reads the failure.
  for (const log of ['program.log', 'service.out']) fs.copyFileSync(path.join(run, log), path.join(shots, log));
  console.error(`program log (whole in ${shots}): ${fs.readFileSync(path.join(run, 'program.log'), 'utf8').split('\n').slice(-40).join('\n')}`);
  for (const name of ['program', 'service']) {
    const stacks = path.join(shots, `stacks-${name}.txt`);
    if (!fs.existsSync(stacks)) continue;
    console.error(`stacks of the ${name} when the step failed:\n${fs.readFileSync(stacks, 'utf8')}`);
  }
  process.exit(1);
}
console.log('the scenario passed');
