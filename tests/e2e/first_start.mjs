#!/usr/bin/env node
// The program's first start on an empty data folder, on the desktop first-start.sh prepared: the onboarding window
// shows and the notch does not, the engine does not start, a second start with an invitation link hands the link
// to the first and ends, the onboarding page hears the invitation's outcome, the invitation's token reaches no log,
// and SIGTERM ends the program with status 0.
//
//   first_start.mjs <voro-e2e> <run folder> <snapshot folder>

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

import { Control } from './control.mjs';

const [program, run, shots] = process.argv.slice(2);
const TOKEN = 't0k3n';
const CORE_STARTED = 'Voro core started';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, probe, deadlineMs) {
  const deadline = performance.now() + deadlineMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (performance.now() > deadline) throw new Error(`${what} did not happen within ${deadlineMs / 1000} s`);
    await sleep(100);
  }
}

function start(name, args, env) {
  const log = fs.openSync(path.join(run, `${name}.log`), 'w');
  const child = spawn(program, args, { stdio: ['ignore', log, log], env });
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  // The deadline's timer does not keep the check alive once the process has ended.
  const deadline = (ms) => new Promise((resolve) => setTimeout(resolve, ms, 'still running').unref());
  return { child, ended: (ms) => Promise.race([ended, deadline(ms)]) };
}

const env = { ...process.env, VORO_E2E_CONTROL: path.join(run, 'control', 'voro.sock') };
const begun = performance.now();
const mark = (what) => console.log(`${((performance.now() - begun) / 1000).toFixed(1)} s: ${what}`);
const first = start('first', [], env);
let failure;
try {
  const control = await Control.connect(env.VORO_E2E_CONTROL, 60_000);
  const shown = async (label) => (await control.request({ op: 'windows' })).some((w) => w.label === label && w.visible);
  await until('the onboarding window to show', () => shown('onboarding'), 60_000);
  await until('the onboarding page to load', () => control.request({
    op: 'eval', window: 'onboarding',
    script: "return document.readyState === 'complete' && !!document.querySelector('[data-route=onboarding] h1');" }),
  60_000);
  mark('onboarding shown');
  if (await shown('notch')) throw new Error('the notch shows before sign-in');
  fs.mkdirSync(shots, { recursive: true });
  await control.request({ op: 'snapshot', window: 'onboarding', path: path.join(shots, 'first-start-onboarding.png') });

  await control.request({ op: 'eval', window: 'onboarding', script: `
    window.heard = [];
    window.__VORO_IPC__.setEventSink((event, payload) => window.heard.push({ event, payload }));
    await window.__VORO_IPC__.invoke('plugin:event|listen', { event: 'team:invite-accept' });
    return true;` });
  const { VORO_E2E_CONTROL, ...secondEnv } = env;
  const second = start('second', [`voro://invite/accept?token=${TOKEN}`], secondEnv);
  const secondEnded = await second.ended(30_000);
  if (secondEnded !== 0) throw new Error(`the second start ended with ${secondEnded}`);
  mark('second start ended');
  const heard = await until('the onboarding page to hear the invitation', async () => {
    const events = await control.request({ op: 'eval', window: 'onboarding', script: 'return window.heard;' });
    return events.length ? events : undefined;
  }, 30_000);
  if (heard[0].event !== 'team:invite-accept' || heard[0].payload.state !== 'sign_in_required') {
    throw new Error(`the onboarding page heard ${JSON.stringify(heard)}`);
  }
  mark('invitation heard');
  control.close();
} catch (error) {
  failure = error.message;
}

first.child.kill('SIGTERM');
const status = await first.ended(30_000);
mark('ended');
if (status !== 0) failure ??= `the program ended with ${status} on SIGTERM`;
const logs = ['first.log', 'second.log', path.join('data', 'com.voro.app', 'voro.log')]
  .map((file) => path.join(run, file))
  .filter((file) => fs.existsSync(file))
  .map((file) => [file, fs.readFileSync(file, 'utf8')]);
for (const [file, text] of logs) {
  if (text.includes(TOKEN)) failure ??= `the invitation's token is in ${file}`;
  if (text.includes(CORE_STARTED)) failure ??= `the engine started before sign-in (${file})`;
}
if (failure) {
  console.error(failure);
  for (const [file, text] of logs) console.error(`--- ${file}\n${text.split('\n').slice(-30).join('\n')}`);
  process.exit(1);
}
console.log('ok');
