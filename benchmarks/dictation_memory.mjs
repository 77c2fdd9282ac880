#!/usr/bin/env node
// The program's memory over many dictations: whether what a dictation leaves behind levels off (a cache) or grows
// with every dictation (a leak). The test build with the control socket (tests/e2e) starts signed in to the demo
// account on the desktop session of desktop_startup.mjs (virtual X server, session bus, keyring, sound server),
// with the end-to-end scenario's entry window holding the focus. Each dictation is a user's: the hotkey held
// through XTest until the pill names its target and a second longer, released, and the text awaited in the entry
// (the local service answers every dictation with the same text), then the clipboard given back. The private memory
// of the web process (where the pages live) and of the program's own process is read from smaps_rollup before the
// first dictation and after each count, once the program has been left alone for a while.
//
//   node benchmarks/dictation_memory.mjs [--build DIR] [--counts 10,30,50,100] [--settle-ms N] [--display N]
//                                        [--compositing off,on]
//
// --build: the build folder holding tests/e2e/voro-e2e, tests/support/voro-entry-window and voro-dev-service.
// --counts: after how many dictations memory is read (ascending).
// --settle-ms: how long the program is left alone before each reading (default 10000): timers the dictation left,
//          the collector's next turn.
// --compositing: a run of the program for each (default off,on): off sets WebKit's WEBKIT_DISABLE_COMPOSITING_MODE,
//          as the project's tests do; on leaves it unset, as a user's desktop does.
// Alongside memory, the notch page's element count: a page that keeps what each dictation showed grows there too,
// and the notch page's frame times while the pill shows (the intervals between its animation frames over each hold).

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Control } from '../tests/e2e/control.mjs';
import { until } from '../tests/e2e/page_driver.mjs';
import { memory, startDemoAccount, startSession } from './desktop_startup.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const build = path.resolve(option('--build', path.join(root, 'build')));
const counts = option('--counts', '10,30,50,100').split(',').map(Number);
const settleMs = Number(option('--settle-ms', '10000'));
const compositingModes = option('--compositing', 'off,on').split(',');
const program = path.join(build, 'tests', 'e2e', 'voro-e2e');
const entryWindow = path.join(build, 'tests', 'support', 'voro-entry-window');
const DICTATED = 'Hello from the local voro service.';
const ENTRY_TITLE = 'Voro dictation target';
const ENTRY_CLIPBOARD = 'kept on the clipboard';
const HOTKEY = 'super+grave';
const holdMs = 2500;
const landMs = 30_000;  // from the release to the text in the entry, at the most
const stepMs = 60_000;  // any one step of a dictation, at the most

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * q + 0.5))] : NaN;
};
// The intervals between the page's animation frames over `ms`, in ms.
const FRAMES = `return await new Promise((done) => {
  const gaps = [];
  let last = performance.now();
  const end = last + args.ms;
  const frame = (now) => {
    gaps.push(now - last);
    last = now;
    if (now < end) requestAnimationFrame(frame); else done(gaps);
  };
  requestAnimationFrame(frame);
});`;

// The entry window: its text and the clipboard's texts as it reports them, line by line.
function startEntry(env) {
  const child = spawn(entryWindow, [ENTRY_TITLE, ENTRY_CLIPBOARD], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const entry = { ready: false, text: '', clipboardChanges: 0, clipboard: '', stop: () => child.kill('SIGTERM') };
  let pending = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    const lines = (pending + chunk).split('\n');
    pending = lines.pop();
    for (const line of lines) {
      if (line === 'ready') entry.ready = true;
      if (line.startsWith('text: ')) entry.text = line.slice(6);
      if (line.startsWith('clipboard now: ')) [entry.clipboardChanges, entry.clipboard] = [entry.clipboardChanges + 1, line.slice(15)];
    }
  });
  return entry;
}

async function main() {
  for (const file of [program, entryWindow]) if (!fs.existsSync(file)) throw new Error(`no ${file}: build it first`);
  // Each run on a desktop of its own: nothing the last program left on the display meets the next.
  for (const compositing of compositingModes) {
    const session = await startSession();
    let account = null;
    try {
      account = await startDemoAccount(session);
      await account.signIn();
      report(compositing, await dictate(session, account, compositing));
    } finally {
      account?.stop();
      session.stop();
    }
  }
}

function report(compositing, { readings, missed, frames }) {
  console.log(`${program}, compositing ${compositing === 'off' ? 'off (WEBKIT_DISABLE_COMPOSITING_MODE)' : 'left to it'}: ` +
    `private memory over ${counts.at(-1)} dictations (${missed} more brought no text; hold ${holdMs} ms, read ` +
    `${settleMs / 1000} s after the last one; load average ${os.loadavg()[0].toFixed(1)})`);
  console.log(`${'dictations'.padStart(10)} ${'web process MB'.padStart(15)} ${'per dictation'.padStart(14)} ${'program MB'.padStart(11)} ` +
    `${'page elements'.padStart(14)}`);
  readings.forEach((r, i) => {
    const previous = readings[i - 1];
    const slope = previous ? `${(((r.web - previous.web) * 1024) / (r.done - previous.done)).toFixed(0)} kB` : '';
    console.log(`${String(r.done).padStart(10)} ${r.web.toFixed(1).padStart(15)} ${slope.padStart(14)} ${r.own.toFixed(1).padStart(11)} ` +
      `${String(r.elements).padStart(14)}`);
  });
  console.log(`frame times while the pill shows: ${frames.length} frames, median ${quantile(frames, 0.5).toFixed(1)} ms, ` +
    `95th percentile ${quantile(frames, 0.95).toFixed(1)} ms, longest ${Math.max(...frames).toFixed(1)} ms\n`);
}

// One start of the program, signed in, through every dictation: its readings, the dictations that brought no text
// and the frame intervals of every hold.
async function dictate(session, account, compositing) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voro-bench-dictation-'));
  let child = null;
  let entry = null;
  try {
    const data = path.join(dir, 'data', 'com.voro.app');
    fs.mkdirSync(data, { recursive: true });
    fs.writeFileSync(path.join(data, 'onboarding.json'), JSON.stringify(account.onboarding));
    const socket = path.join(dir, 'control', 'voro.sock');
    fs.mkdirSync(path.dirname(socket), { mode: 0o700 });
    const env = { ...process.env, ...session.env, HOME: dir, XDG_DATA_HOME: path.join(dir, 'data'),
      XDG_CACHE_HOME: path.join(dir, 'cache'), XDG_CONFIG_HOME: path.join(dir, 'config'), VORO_API_URL: account.url,
      VORO_E2E_CONTROL: socket, VORO_LOG: 'warn' };
    if (compositing === 'off') env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
    else delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
    child = spawn(program, [], { env, stdio: 'ignore' });
    const control = await Control.connect(socket, 60_000);
    const page = (script, args = {}) => control.request({ op: 'eval', window: 'notch', script, args });
    const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env, timeout: 30_000 });
    await until('the notch to show', async () => (await control.request({ op: 'windows' })).some((w) => w.label === 'notch' && w.visible), stepMs);

    entry = startEntry(env);
    await until('the entry window to show', () => entry.ready, stepMs);
    const target = xdotool('search', '--sync', '--name', ENTRY_TITLE).toString().trim().split('\n')[0];
    await until('the entry window to take the focus', () => {
      if (xdotool('getwindowfocus').toString().trim() === target) return true;
      xdotool('windowfocus', target);
      return false;
    }, stepMs);
    xdotool('mousemove', '--window', target, '--sync', 60, 20);
    xdotool('click', '1');

    const readings = [];
    const frames = [];
    let missed = 0;
    const read = async (done) => {
      await sleep(settleMs);
      const mem = memory(child.pid);
      const elements = await page('return document.getElementsByTagName("*").length;');
      readings.push({ done, web: mem.web_private, own: mem.own_private, elements });
      process.stderr.write(`${compositing} after ${done}: web process ${mem.web_private.toFixed(1)} MB, program ${mem.own_private.toFixed(1)} MB, ` +
        `${elements} elements\n`);
    };
    await read(0);
    for (let done = 0; done < counts.at(-1);) {
      if (entry.text !== '') {
        xdotool('key', 'ctrl+a', 'BackSpace');
        await until('the entry to be cleared', () => entry.text === '', stepMs);
      }
      const clipboardChanges = entry.clipboardChanges;
      xdotool('keydown', HOTKEY);
      await until('the dictation pill to name its target', () => page('return document.querySelector(\'[aria-label^="Dictating into"]\') !== null;'), stepMs);
      // The hold is spent watching the page's frames.
      frames.push(...await page(FRAMES, { ms: holdMs }));
      xdotool('keyup', HOTKEY);
      // A microphone that opened late may leave the hold too short to be heard: that dictation is counted apart
      // and tried again, and the benchmark ends only after too many of them.
      const landed = await until('the text to land in the entry', () => entry.text === DICTATED, landMs).then(() => true, () => false);
      if (!landed) {
        if (++missed > counts.at(-1) / 10 + 3) throw new Error(`${missed} dictations brought no text; ${done} did`);
        continue;
      }
      await until('the clipboard to be given back', () => entry.clipboardChanges >= clipboardChanges + 2 && entry.clipboard === ENTRY_CLIPBOARD, stepMs);
      done += 1;
      if (counts.includes(done)) await read(done);
    }
    control.close();
    return { readings, missed, frames };
  } finally {
    entry?.stop();
    child?.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
