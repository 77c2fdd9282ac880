#!/usr/bin/env node
// The end-to-end scenario: the program as a user meets it, on the desktop run-scenario.sh prepared. Keys and the
// pointer go through XTest (xdotool), so clicks, hotkeys, hover and paste take the program's own paths; the
// pages are read and photographed through the test build's control socket (tests/e2e/control_socket.h).
//
// Each step has a deadline and no fixed sleeps (but the key hold); a step that misses its deadline fails with
// its name and a snapshot of the window it was looking at.

import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

const env = process.env;
const build = env.VORO_E2E_BUILD;
const run = env.VORO_E2E_RUN;
const otp = env.VORO_E2E_OTP;
const shots = path.join(build, 'screenshots', 'e2e');
fs.rmSync(shots, { recursive: true, force: true });
fs.mkdirSync(shots, { recursive: true });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (...args) => execFileSync('xdotool', args.map(String));

// ---- the control socket -------------------------------------------------------------------------------------

class Control {
  static async connect(socketPath, deadlineMs) {
    const until = performance.now() + deadlineMs;
    for (;;) {
      try {
        return await new Promise((resolve, reject) => {
          const socket = net.connect(socketPath, () => resolve(new Control(socket)));
          socket.once('error', reject);
        });
      } catch (failure) {
        if (performance.now() > until) throw new Error(`the program's control socket never answered: ${failure}`);
        await sleep(100);
      }
    }
  }

  constructor(socket) {
    this.socket = socket;
    this.pending = [];
    this.buffer = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      this.buffer += chunk;
      for (let at = this.buffer.indexOf('\n'); at >= 0; at = this.buffer.indexOf('\n')) {
        const line = this.buffer.slice(0, at);
        this.buffer = this.buffer.slice(at + 1);
        this.pending.shift()?.(JSON.parse(line));
      }
    });
    socket.on('close', () => this.pending.splice(0).forEach((settle) => settle({ ok: false, error: 'closed' })));
  }

  async request(message) {
    const answer = await new Promise((resolve) => {
      this.pending.push(resolve);
      this.socket.write(`${JSON.stringify(message)}\n`);
    });
    if (!answer.ok) throw new Error(`${message.op} ${message.window ?? ''}: ${answer.error}`);
    return answer.value;
  }

  close() {
    this.socket.end();
  }
}

// ---- finding things in a page -------------------------------------------------------------------------------

// Marks the first visible element of a kind whose accessible name matches, and answers whether one was found.
// Kinds: button (buttons, links, radios by name), field (a control by its label), text, heading.
const MARK = `
  const { kind, name, exact, token } = args;
  const clean = (text) => (text ?? '').replace(/\\s+/g, ' ').trim();
  const matches = (text) => (exact ? clean(text) === name : clean(text).includes(name));
  const visible = (element) => {
    const r = element.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(element).visibility !== 'hidden';
  };
  const labelOf = (element) =>
    element.getAttribute('aria-label') ??
    (element.labels && element.labels.length ? element.labels[0].textContent : null) ??
    element.getAttribute('placeholder');
  const candidates = {
    button: () => [...document.querySelectorAll('button, a, [role=button], [role=radio], input[type=radio]')]
      .filter((e) => matches(e.getAttribute('aria-label') ?? e.textContent) || (e.labels && [...e.labels].some((l) => matches(l.textContent)))),
    field: () => [...document.querySelectorAll('input, textarea, [contenteditable=true]')].filter((e) => matches(labelOf(e))),
    heading: () => [...document.querySelectorAll('h1, h2, h3, h4, [role=heading]')].filter((e) => matches(e.textContent)),
    text: () => [...document.querySelectorAll('body *')].filter((e) => e.children.length === 0 && matches(e.textContent)),
  }[kind];
  document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
  const found = candidates().find(visible);
  if (!found) return false;
  found.setAttribute('data-e2e-target', token);
  return true;
`;

let tokens = 0;
let control;
let lastWindow = 'onboarding';

const page = (window, script, args = {}) => {
  lastWindow = window;
  return control.request({ op: 'eval', window, script, args });
};
const snapshot = (window, file) => control.request({ op: 'snapshot', window, path: path.join(shots, file) });
const windows = () => control.request({ op: 'windows' });
const windowShown = async (label) => (await windows()).some((w) => w.label === label && w.visible);

// Polls `probe` every 100 ms until it answers something truthy.
async function until(what, probe, deadlineMs) {
  const deadline = performance.now() + deadlineMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (failure) {
      last = failure;
    }
    if (performance.now() > deadline) throw new Error(`${what} did not happen within ${deadlineMs / 1000} s${last ? ` (${last.message})` : ''}`);
    await sleep(100);
  }
}

async function find(window, kind, name, { exact = false, deadlineMs = 30_000 } = {}) {
  const token = `t${++tokens}`;
  await until(`${kind} "${name}" in ${window}`, () => page(window, MARK, { kind, name, exact, token }), deadlineMs);
  return `[data-e2e-target="${token}"]`;
}

async function click(window, kind, name, options) {
  const selector = await find(window, kind, name, options);
  const rect = await control.request({ op: 'rect', window, selector });
  xdotool('mousemove', '--sync', Math.round(rect.x + rect.width / 2), Math.round(rect.y + rect.height / 2));
  xdotool('click', '1');
}

const typeText = (text) => xdotool('type', '--delay', '15', text);

// ---- steps --------------------------------------------------------------------------------------------------

const figures = [];
let currentStep = '';

async function step(name, body) {
  currentStep = name;
  console.log(`step: ${name}`);
  try {
    await body();
  } catch (failure) {
    const file = `failed-${name.replace(/[^a-z0-9]+/gi, '-')}.png`;
    await snapshot(lastWindow, file).catch(() => {});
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
    await until('the onboarding page to load', () => page('onboarding', `return document.readyState === 'complete' && !!document.querySelector('[data-route=onboarding]');`), 60_000);
    figures.push(['process start to the onboarding page loaded', performance.now() - started]);
    await until('the onboarding window to show', () => windowShown('onboarding'), 60_000);
    await find('onboarding', 'heading', 'Always be closing.');
    await snapshot('onboarding', '01-signin.png');
    await click('onboarding', 'button', 'Continue with email', { exact: true });
    await click('onboarding', 'field', 'Email');
    typeText('closer@example.com');
    await click('onboarding', 'field', 'Password');
    typeText('a long pass phrase');
    await click('onboarding', 'button', 'Continue', { exact: true });
    await find('onboarding', 'heading', 'Check your email');
    const wrong = String((Number(otp) % 89_999_999) + 10_000_001);
    await click('onboarding', 'field', 'Verification code');
    typeText(wrong);
    await click('onboarding', 'button', 'Verify email', { exact: true });
    await find('onboarding', 'text', 'Invalid code');
    await snapshot('onboarding', '02-code-error.png');
    await click('onboarding', 'field', 'Verification code');
    xdotool('key', 'ctrl+a');
    typeText(otp);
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
    lastWindow = 'notch';
    await snapshot('notch', '04-first-run.png');
    execFileSync('import', ['-window', 'root', path.join(shots, 'screen.png')]);
  });
}

let failed = false;
try {
  await scenario();
} catch (failure) {
  failed = true;
  console.error(failure.message);
}
control?.close();
program.kill('SIGTERM');
const ended = await Promise.race([programEnded, sleep(30_000).then(() => null)]);
if (ended === null) {
  program.kill('SIGKILL');
  console.error('the program did not end within 30 s of SIGTERM');
  failed = true;
} else if (ended.code !== 0) {
  console.error(`the program ended with ${ended.code ?? ended.signal}`);
  failed = true;
}

// No file the run wrote may hold the one-time code the service issued.
for (const folder of ['data', 'config', 'cache']) {
  const root = path.join(run, folder);
  const hits = spawnSync('grep', ['-rlF', '--binary-files=text', otp, root], { encoding: 'utf8' }).stdout.trim();
  if (hits) {
    console.error(`the one-time code is stored in: ${hits}`);
    failed = true;
  }
}

for (const [name, ms] of figures) console.log(`figure: ${name}: ${ms.toFixed(0)} ms`);
if (failed) {
  console.error(`program log: ${fs.readFileSync(path.join(run, 'program.log'), 'utf8').split('\n').slice(-40).join('\n')}`);
  process.exit(1);
}
console.log('the scenario passed');
