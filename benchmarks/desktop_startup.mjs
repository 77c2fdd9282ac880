#!/usr/bin/env node
// Start-up and memory of the program against the bare WebKitGTK host serving the same web bundle, measured the
// same way in one run: both are started by t0exec (the time just before execve) with the probe preloaded, under
// one private virtual X server, session bus and sound server, interleaved round by round after a warm-up round.
// Each figure is printed with its median for both, the median of the per-round ratios (program / bare host) and
// the middle half of those ratios (their 25th to 75th percentile): how far one round's ratio strays from another's.
//
//   node benchmarks/desktop_startup.mjs [--build DIR] [--bare DIR] [--rounds N] [--ipc-starts N] [--cpus LIST]
//                                       [--runs rest,notch,user,ipc] [--threads] [--processes N]
//                                       [--process-rate N] [--display N] [--compositing off,on]
//                                       [--rest-s N] [--machine-starts]
//
// --build: the program's build folder (default build; a Release build gives figures worth comparing: a Debug build's
//          own code runs about twice as long, which doubles the IPC handler's time against the floor's). The report
//          names the build's type.
// --bare:  the folder holding bare-host/ and probe/ (default ../shared/bench beside the checkout, or
//          $VORO_BARE_HOST_DIR). The bare host and the probe are built into <build>/bare-bench.
// --rounds: rounds of the start-up, memory and rest figures (default 12).
// --ipc-starts: starts of each, interleaved, that only time IPC round trips (default 30).
// --cpus:  run both on these cores only (taskset's list, e.g. 2,3 or 5), so that they meet the same cores.
// --runs:  which kinds of run to make (default all): rest (signed out), notch (signed in), user (signed in, the
//          workspace opened by a hover and closed again), onboarded (signed out, then through onboarding), ipc.
// --threads: also break each rest down by process and thread name: the CPU time and the wake-ups (voluntary and
//          involuntary context switches) of each over the rest, the median of the rounds, for both.
// --processes: pad the machine to N processes for the whole run with idle ones (sleep), stopped at its end: what
//          watches the process table pays per process, and a user's desktop runs a few hundred.
// --process-rate: start N processes a second for the whole run (sleep, each living 0.1 to 4.6 s, as a build's
//          compilers and their helpers do), stopped at its end: what watches the process table pays on a machine
//          that builds software.
// --display: the X display number to run on (default: the first free one); on a machine shared with others, one's own.
// --compositing: the program's environment in each pass of every run (default off,on): off sets WebKit's
//          WEBKIT_DISABLE_COMPOSITING_MODE, as the project's tests do; on leaves it unset, as a user's desktop does.
//          The program chooses its own acceleration policy, so the two must measure the same.
// --rest-s: the rest measured after the memory, in seconds (default 60); a few do for a pass that looks at memory.
// --machine-starts: let the program see the processes the rest of the machine runs and starts. By default (as root)
//          both run in a process namespace of their own, with a mount namespace whose dynamic loader is a copy of the
//          machine's: the call detector looks up every pid handed out and reads process names after it hears a
//          program start (the loader opened), and a shared machine starts processes all the time (a build, the tools
//          watching this run), which a quiet desktop does not; the programs the run itself starts are still heard,
//          and --processes pads each run's namespace instead of the machine. With --process-rate, whose starts are
//          the machine's, every start is seen and heard.
//
// Figures: exec -> shown page (its load-finished), exec -> first IPC round trip done, CPU time of the whole
// process tree at that point, idle RSS / PSS / private memory of the tree 10 s after the shown page loaded, the
// CPU time the tree's threads run over the 60 s of rest that follow (from their scheduler statistics) and its
// wake-ups per second then (voluntary context switches of all its threads: each is a thread going to sleep to be
// woken again), and the median and p99 of
// 1,000 sequential IPC round trips from the page, with the median time of the native handler alone (from the
// message's arrival to the handler's return, which includes sending the reply). The round trips get starts of their
// own, a few seconds after the page loaded and many more than the rounds: on a shared machine the same build's
// figure can double from one start to the next, far more than the two programs differ.
//
// Three states at rest: signed out on the onboarding window; signed in to the demo account (the tests' local
// service, its session in a keyring on the private bus, onboarding finished) with the notch shown and the pointer
// away from it; and the state a user sits in: signed in, the workspace opened by a hover over the notch a few
// seconds after it showed and closed again as the pointer left, the memory and the rest measured from then on
// (with the web process's private memory against the signed-in run's). A fourth: the program started signed out
// goes through onboarding as a new user does (sign-up by e-mail with the service's code, no connections, the
// starter CRM, setup finished) to the notch, and is measured from the moment the notch showed, its web process's
// private memory against the signed-in run's; the program is then the test build that carries the control
// socket its pages are driven through (tests/e2e), and the floor shows the notch. The floor shows the same page, /onboarding
// or /notch, under the policy the program sends with it (desktop_floor.mjs), and a floor whose app did not start
// fails the run.
//
// The bare host sets the acceleration policy "never" itself; the program is measured in both environments
// (--compositing). (The probe's PROBE_HW_NEVER, which changes the policy of each view as its first page is
// requested, stops the program's pages from loading now that its views share one web process.)

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Control } from '../tests/e2e/control.mjs';
import { MARK, PageDriver, until } from '../tests/e2e/page_driver.mjs';
import { appStarted, floorArgs, floorBundle, programPolicy } from './desktop_floor.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const build = path.resolve(option('--build', path.join(root, 'build')));
const bare = path.resolve(option('--bare', process.env.VORO_BARE_HOST_DIR ?? path.join(root, '..', 'shared', 'bench')));
const rounds = Number(option('--rounds', '12'));
const ipcStarts = Number(option('--ipc-starts', '30'));
const cpus = option('--cpus', '');
const runs = option('--runs', 'rest,notch,user,onboarded,ipc').split(',');
const byThread = process.argv.includes('--threads');
const processes = Number(option('--processes', '0'));
const processRate = Number(option('--process-rate', '0'));
const displayNumber = option('--display', '');
const compositingModes = option('--compositing', 'off,on').split(',');
// The starts --process-rate makes are the machine's: they are heard. A container may allow root no mount namespace.
const mountNamespaces = () => {
  try {
    execFileSync('unshare', ['--mount', 'true'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};
const ownDesktop = !process.argv.includes('--machine-starts') && processRate === 0 && process.getuid() === 0 &&
  mountNamespaces();
const bundle = path.join(root, 'web', 'build');
const program = path.join(build, 'voro');
const cmakeCache = path.join(build, 'CMakeCache.txt');
const buildType =
  (fs.existsSync(cmakeCache) && /^CMAKE_BUILD_TYPE:STRING=(.+)$/m.exec(fs.readFileSync(cmakeCache, 'utf8'))?.[1]) || 'unnamed';
const drivenProgram = path.join(build, 'tests', 'e2e', 'voro-e2e');
const policyTool = path.join(build, 'benchmarks', 'voro-page-policy');
const devService = path.join(build, 'tests', 'support', 'voro-dev-service');
const out = path.join(build, 'bare-bench');
const floorServed = path.join(out, 'bundle');
const bootHtml = fs.existsSync(path.join(bundle, 'index.html')) ? fs.readFileSync(path.join(bundle, 'index.html'), 'utf8') : '';
// The page each kind of run shows: signed out, the onboarding window; signed in, the notch. The onboarded run's
// program starts on the onboarding window and ends on the notch, which its floor shows.
const shownRoutes = { rest: '/onboarding', ipc: '/onboarding', notch: '/notch', user: '/notch', onboarded: '/onboarding' };
const floorRoutes = { ...shownRoutes, onboarded: '/notch' };
const signedIn = (kind) => kind === 'notch' || kind === 'user';
// Whether the run does something before its memory and rest are measured: the hover for both, onboarding for the
// program only.
const acts = (kind, variant) => kind === 'user' || (kind === 'onboarded' && variant === 'program');
const idleMs = 10_000;
const restMs = Number(option('--rest-s', '60')) * 1000;
const benchN = 1000;
const benchDelayMs = 3000;  // after the first round trip: the page has done what it does as it starts
const screen = { width: 1280, height: 800 };
const openLimitMs = 20_000;  // the pointer on the notch until the workspace opened, at the most
const workspaceOpenMs = 3000;  // the pointer on the notch after that: the workspace's first tab loads
const onboardingLimitMs = 180_000;  // the onboarding run's program from its first round trip to the notch, at the most
const otp = '246810';  // the one-time code the local service accepts for the onboarding run's sign-up

const run = (file, args, options = {}) => execFileSync(file, args, { stdio: ['ignore', 'ignore', 'inherit'], ...options });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The value below which the share q of the values lies, between the two nearest when it falls between them: the
// median of an even count is the mean of its two middle values.
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const at = (sorted.length - 1) * q;
  const below = Math.floor(at);
  return sorted[below] + (sorted[Math.min(below + 1, sorted.length - 1)] - sorted[below]) * (at - below);
};
const median = (values) => quantile(values, 0.5);

// The loader every dynamically linked program of the machine opens as it starts, and a copy of it made once.
const machineLoader = '/lib64/ld-linux-x86-64.so.2';
const loaderCopy = () => {
  const copy = path.join(out, 'ld-linux-copy.so');
  if (!fs.existsSync(copy)) fs.copyFileSync(machineLoader, copy);
  return copy;
};

function buildBareHost() {
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  // The asset generator writes beside its source, so it runs on a copy.
  const source = path.join(out, 'bare-host-src');
  fs.cpSync(path.join(bare, 'bare-host'), source, { recursive: true });
  run('node', ['gen-assets.mjs'], { cwd: source });
  run('cmake', ['-S', source, '-B', path.join(out, 'bare-host'), '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release']);
  run('ninja', ['-C', path.join(out, 'bare-host')]);
  const webkit = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
  run('gcc', ['-shared', '-fPIC', '-O2', '-o', path.join(out, 'probe.so'), path.join(bare, 'probe', 'probe.c'), ...webkit, '-ldl']);
  run('gcc', ['-O2', '-o', path.join(out, 't0exec'), path.join(bare, 'probe', 't0exec.c')]);
  floorBundle(bundle, floorServed);
}

// A private X server on the display --display names, else on the first free one (-displayfd writes the display it
// took once it accepts connections), a session bus and a sound server, shared by every run so that both variants
// meet the same conditions. A user's desktop runs a sound server; without one the program would try to reach one
// every few seconds, a cost a user does not pay. Keys do not repeat (the first repeat would come after a minute):
// a hotkey held through XTest stays one press.
export async function startSession() {
  const xvfb = spawn('Xvfb', [...(displayNumber ? [`:${displayNumber}`] : []), '-displayfd', '3', '-screen', '0',
    `${screen.width}x${screen.height}x24`, '-nolisten', 'tcp', '-ardelay', '60000'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', () => reject(new Error('Xvfb did not start')));
  });
  const bus = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], { encoding: 'utf8' })
    .trim()
    .split('\n');
  const sound = await startSoundServer();
  return {
    env: { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: bus[0], PULSE_SERVER: sound.address },
    stop() {
      sound.stop();
      xvfb.kill('SIGTERM');
      try {
        process.kill(Number(bus[1]), 'SIGTERM');
      } catch {}
    },
  };
}

// A sound server in a folder of its own, as the end-to-end desktop runs it: a null sink for the speakers and its
// monitor remapped as the default microphone, so that the sound server has a real input as a user's does.
async function startSoundServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voro-bench-sound-'));
  const socket = path.join(dir, 'native');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir };
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    '-L', 'module-null-sink sink_name=bench_speakers',
    '-L', 'module-remap-source master=bench_speakers.monitor source_name=bench_mic'], { env, stdio: 'ignore' });
  const address = `unix:${socket}`;
  const pactl = (...args) => execFileSync('pactl', args, { env: { ...env, PULSE_SERVER: address }, stdio: 'ignore' });
  await until('the sound server to answer', () => server.exitCode === null && (pactl('info'), true), 10_000);
  pactl('set-default-sink', 'bench_speakers');
  pactl('set-default-source', 'bench_mic');
  return {
    address,
    stop() {
      server.kill('SIGTERM');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The pointer to (x, y) of the session's screen, as a user's hand moves it.
function movePointer(session, x, y) {
  execFileSync('xdotool', ['mousemove', String(x), String(y)], { env: { ...process.env, ...session.env }, stdio: 'ignore' });
}

// The height of the tallest window `pid` shows: the notch's grows as the workspace opens.
function tallestWindow(session, pid) {
  const env = { ...process.env, ...session.env };
  const shown = (args) => {
    try {
      return execFileSync('xdotool', args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch {
      return '';  // xdotool fails when it finds no window
    }
  };
  const ids = shown(['search', '--onlyvisible', '--pid', String(pid)]).split('\n').filter(Boolean);
  return Math.max(0, ...ids.map((id) => Number(/HEIGHT=(\d+)/.exec(shown(['getwindowgeometry', '--shell', id]))?.[1] ?? 0)));
}

// A hover over the notch at the top centre of the screen, then the pointer away. For the program the pointer stays
// until a window of `pid` has grown (the workspace opened; false when it did not within `openLimitMs`) and then
// `workspaceOpenMs` more while the workspace's first tab loads; the floor, which opens nothing, gets the same
// `workspaceOpenMs`.
async function openAndCloseWorkspace(session, pid, opens) {
  const before = opens ? tallestWindow(session, pid) : 0;
  movePointer(session, screen.width / 2, 2);
  let opened = !opens;
  for (const deadline = Date.now() + openLimitMs; !opened && Date.now() < deadline; await sleep(100)) {
    opened = tallestWindow(session, pid) > before;
  }
  await sleep(workspaceOpenMs);
  movePointer(session, screen.width / 2, screen.height - 100);
  return opened;
}

// Idle processes that bring the machine's count up to `count` (none when it runs that many already), stopped as
// the benchmark exits, however it ends.
function padProcesses(count) {
  if (ownDesktop) return count ? `each run's namespace padded to ${count} processes` : null;
  const running = fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).length;
  const idle = Array.from({ length: Math.max(0, count - running) }, () => {
    const one = spawn('sleep', ['infinity'], { stdio: 'ignore' });
    one.unref();  // they would keep the benchmark from ending
    return one;
  });
  process.on('exit', () => {
    for (const one of idle) one.kill('SIGKILL');
  });
  return count ? `padded to ${count} processes (${running} ran, ${idle.length} idle ones started)` : null;
}

// Idle processes in the process namespace of the run `pid` started (its wrapper's), up to `count` in all, by a shell
// that stays their parent: the program is the namespace's first process, which would adopt them otherwise and count
// them as its own. They end with the namespace.
async function padNamespace(pid, count) {
  let init;
  for (const until = Date.now() + 10_000; !init && Date.now() < until; await sleep(10)) init = children(pid)[1];
  if (!init) throw new Error('the run\'s process namespace did not start');
  if (!count) return;
  const script = `n=$(ls -d /proc/[0-9]* | wc -l); while [ "$n" -lt ${count} ]; do sleep infinity & n=$((n + 1)); ` +
    'done; echo padded; wait';
  const padder = spawn('nsenter', ['--target', String(init), '--pid', '--mount', 'sh', '-c', script],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  padder.unref();
  const stop = () => padder.kill('SIGKILL');
  process.on('exit', stop);
  padder.on('exit', () => process.off('exit', stop));
  await new Promise((resolve, reject) => {
    padder.stdout.on('data', (data) => data.includes('padded') && resolve());
    padder.on('exit', () => reject(new Error('the run\'s namespace was not padded')));
  });
}

// Processes started at `rate` a second until the benchmark exits, however it ends, by a process of its own: the
// benchmark's waits for the X server and its tools would hold up starts made from here.
function startProcesses(rate) {
  if (!rate) return null;
  const script = `
    const { spawn } = require('node:child_process');
    const rate = Number(process.argv[1]);
    const begun = Date.now();
    let started = 0;
    const next = () => {
      spawn('sleep', [String((started % 10) * 0.5 + 0.1)], { stdio: 'ignore' });
      started += 1;
      setTimeout(next, Math.max(0, begun + (started * 1000) / rate - Date.now()));
    };
    next();`;
  const starter = spawn(process.execPath, ['-e', script, String(rate)], { stdio: 'ignore' });
  starter.unref();
  process.on('exit', () => starter.kill('SIGKILL'));
  return `${rate} processes started a second, each living 0.1-4.6 s`;
}

// The demo account: the local service with demo data, and a keyring that owns the Secret Service on the session's
// bus from the start (else the first program to ask would have the bus start one with no keyring unlocked).
// signIn() stores a session the service issued, signOut() removes it; a start of the program in between gets the
// service's address and an onboarding record that has the account finished, so that it starts to the notch.
export async function startDemoAccount(session) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'voro-bench-account-'));
  const service = spawn(devService, ['--port', '0', '--otp', otp], { stdio: ['ignore', 'pipe', 'ignore'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    service.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /listening on (\S+)/.exec(text);
      if (found) resolve(found[1]);
    });
    service.on('exit', () => reject(new Error('the local service did not start')));
  });
  const env = { ...process.env, ...session.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data') };
  fs.mkdirSync(path.join(home, 'control'), { mode: 0o700 });
  // The password comes on standard input; --unlock creates the keyring with it.
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets',
    `--control-directory=${path.join(home, 'control')}`], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  keyring.stdin.end('bench');
  const item = (account) => ['xdg:schema', 'so.voro.desktop.Secret', 'service', 'so.voro.desktop', 'account', account];
  const accounts = ['session_jwt', 'refresh_token'];
  const store = (account, secret) =>
    execFileSync('secret-tool', ['store', '--label=Voro session', ...item(account)], { env, input: secret, stdio: ['pipe', 'ignore', 'ignore'] });
  // secret-tool fails to clear what is not there.
  const clear = (account) => {
    try {
      execFileSync('secret-tool', ['clear', ...item(account)], { env, stdio: 'ignore' });
    } catch {}
  };
  // The keyring answers a moment after it started: wait (asking nothing that would have the bus start another
  // daemon) until it owns the name and its default collection is there and unlocked.
  const gdbus = (...args) => execFileSync('gdbus', ['call', '--session', ...args], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  for (let attempt = 0; ; ++attempt) {
    try {
      const owned = gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method',
        'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets');
      if (/true/.test(owned) && /false/.test(gdbus('--dest', 'org.freedesktop.secrets', '--object-path',
        '/org/freedesktop/secrets/aliases/default', '--method', 'org.freedesktop.DBus.Properties.Get',
        'org.freedesktop.Secret.Collection', 'Locked'))) break;
    } catch {}
    if (attempt >= 200) throw new Error('the keyring did not unlock');
    await sleep(50);
  }
  let onboarding = null;
  return {
    url,
    get onboarding() {
      return onboarding;
    },
    async signIn() {
      const answer = await fetch(`${url}/auth/email/signin`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: 'bench@example.com', password: 'bench' }),
      });
      const tokens = await answer.json();
      store(accounts[0], tokens.access_token);
      store(accounts[1], tokens.refresh_token);
      const claims = JSON.parse(Buffer.from(tokens.access_token.split('.')[1], 'base64url').toString('utf8'));
      onboarding = {
        schema_version: 7, step: 5, completed: true, completed_users: [claims.sub],
        completed_team_users: [`${claims.team_id}:${claims.sub}`],
      };
    },
    signOut() {
      for (const account of accounts) clear(account);
    },
    stop() {
      keyring.kill('SIGTERM');
      service.kill('SIGTERM');
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

function children(pid) {
  const found = [pid];
  for (let i = 0; i < found.length; ++i) {
    for (const entry of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
        const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        if (Number(rest[1]) === found[i]) found.push(Number(entry));
      } catch {}
    }
  }
  return found;
}

// utime + stime of the tree, in seconds.
function cpuSeconds(pid) {
  const tick = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  let total = 0;
  for (const one of children(pid)) {
    try {
      const stat = fs.readFileSync(`/proc/${one}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(rest[11]) + Number(rest[12])) / tick;
    } catch {}
  }
  return total;
}

// The time a thread has run, in ms, from its scheduler statistics: counted in nanoseconds, where the stat's utime
// and stime count whole clock ticks, and a thread that runs a tenth of a millisecond at each of its wake-ups is
// counted there only by the ticks that happen to fall on it.
function runMs(taskDir) {
  return Number(fs.readFileSync(`${taskDir}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
}

// Every thread of the tree by thread id: its voluntary context switches and the time it has run (runMs).
function tasks(pid) {
  const sample = new Map();
  for (const one of children(pid)) {
    let ids = [];
    try {
      ids = fs.readdirSync(`/proc/${one}/task`);
    } catch {}
    for (const task of ids) {
      try {
        const dir = `/proc/${one}/task/${task}`;
        const status = fs.readFileSync(`${dir}/status`, 'utf8');
        sample.set(task, {
          switches: Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0),
          run_ms: runMs(dir),
        });
      } catch {}
    }
  }
  return sample;
}

// What the threads did between two samples of tasks(): each thread alive at the second since the first (all of it
// for a thread started meanwhile); a thread that ended meanwhile is not counted. Its wake-ups and its CPU time in ms.
function tasksSince(before, after) {
  let wakeups = 0;
  let cpuMs = 0;
  for (const [task, now] of after) {
    const then = before.get(task) ?? { switches: 0, run_ms: 0 };
    wakeups += now.switches - then.switches;
    cpuMs += now.run_ms - then.run_ms;
  }
  return { wakeups, cpuMs };
}

// Every thread of the tree by thread id: its process's and its own name, its CPU time in ms and its context
// switches, voluntary and involuntary (an involuntary one is a thread that was running and had to wait).
function threadSample(pid) {
  const sample = new Map();
  for (const one of children(pid)) {
    let ids = [];
    let owner = '?';
    try {
      owner = fs.readFileSync(`/proc/${one}/comm`, 'utf8').trim();
      ids = fs.readdirSync(`/proc/${one}/task`);
    } catch {}
    for (const task of ids) {
      try {
        const dir = `/proc/${one}/task/${task}`;
        const status = fs.readFileSync(`${dir}/status`, 'utf8');
        const count = (key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? 0);
        sample.set(task, {
          name: `${owner}/${fs.readFileSync(`${dir}/comm`, 'utf8').trim()}`,
          cpu_ms: runMs(dir),
          switches: count('voluntary_ctxt_switches') + count('nonvoluntary_ctxt_switches'),
        });
      } catch {}
    }
  }
  return sample;
}

// What each process/thread name did between two samples, threads of one name summed (as tasksSince counts).
function threadsSince(before, after, seconds) {
  const names = new Map();
  for (const [task, now] of after) {
    const then = before.get(task) ?? { cpu_ms: 0, switches: 0 };
    const entry = names.get(now.name) ?? { cpu_ms: 0, wakeups_per_s: 0 };
    entry.cpu_ms += now.cpu_ms - then.cpu_ms;
    entry.wakeups_per_s += (now.switches - then.switches) / seconds;
    names.set(now.name, entry);
  }
  return names;
}

// Rss, Pss and private memory of the tree, the private memory of its web processes (where the pages live) and of
// the program's own process, and the dirty part of the web processes' private memory, in MB. Pss and the clean
// private pages move with what else runs: a library page the tree alone maps counts as private, and as shared once
// another program maps it (another WebKit program, a test of the suite), so a round beside one reads tens of MB
// less; the dirty pages are the web processes' own whatever runs beside them.
export function memory(pid) {
  const total = { rss: 0, pss: 0, private: 0, web_private: 0, own_private: 0, web_dirty: 0 };
  for (const one of children(pid)) {
    try {
      const web = fs.readFileSync(`/proc/${one}/comm`, 'utf8').trim() === 'WebKitWebProces';
      for (const line of fs.readFileSync(`/proc/${one}/smaps_rollup`, 'utf8').split('\n')) {
        const [key, value] = line.split(/\s+/);
        const mb = Number(value) / 1024;
        if (key === 'Rss:') total.rss += mb;
        if (key === 'Pss:') total.pss += mb;
        if (key === 'Private_Clean:' || key === 'Private_Dirty:') {
          total.private += mb;
          if (web) total.web_private += mb;
          if (web && key === 'Private_Dirty:') total.web_dirty += mb;
          if (one === pid) total.own_private += mb;
        }
      }
    } catch {}
  }
  return total;
}

const probeLines = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n') : []);
const markAt = (lines, pattern) => {
  const line = lines.find((l) => pattern.test(l));
  return line ? Number(line.split(' ')[1]) : undefined;
};

// The floor's page must have run the app by the time it is measured, or the figures compare with a page that
// never started.
function floorStarted(variant, round, hostOut) {
  if (variant !== 'bare' || appStarted(fs.readFileSync(hostOut, 'utf8'), bootHtml)) return;
  throw new Error(`bare round ${round}: the bare host's page did not start the app (its policy refused the ` +
    'start-up script, or the page failed to load)');
}

// A new account through the onboarding window of the program whose control socket is `socket`, to the notch.
async function onboard(session, socket, email) {
  const control = await Control.connect(socket, 60_000);
  try {
    const driver = new PageDriver(control, { ...process.env, ...session.env });
    await until('the onboarding page to load', () => driver.page('onboarding', `return document.readyState === 'complete' && !!document.querySelector('[data-route=onboarding]');`), 60_000);
    await until('the onboarding window to show', () => driver.windowShown('onboarding'), 60_000);
    await driver.click('onboarding', 'button', 'Continue with email', { exact: true });
    await driver.typeInto('onboarding', 'Email', email);
    await driver.typeInto('onboarding', 'Password', 'a long bench pass phrase');
    await driver.click('onboarding', 'button', 'Continue', { exact: true });
    await driver.typeInto('onboarding', 'Verification code', otp);
    await driver.click('onboarding', 'button', 'Verify email', { exact: true });
    await driver.click('onboarding', 'button', 'Skip for now', { exact: true });
    await driver.click('onboarding', 'button', 'Use Voro CRM starter');
    await driver.click('onboarding', 'button', 'Continue', { exact: true });
    // Setup finishes with every permission granted, else it is skipped (a session without a sound server grants
    // no microphone).
    await driver.find('onboarding', 'heading', 'Enable Voro on this computer');
    const granted = await driver.page('onboarding', MARK, { kind: 'button', name: 'Finish setup', exact: true, token: 'finish' });
    await driver.click('onboarding', 'button', granted ? 'Finish setup' : 'Skip for now', { exact: true });
    await until('the onboarding window to hide', async () => !(await driver.windowShown('onboarding')), 60_000);
    await until('the notch to show', () => driver.windowShown('notch'), 60_000);
    // The pointer away from the notch, where the clicks left it in the middle of the screen.
    movePointer(session, screen.width / 2, screen.height - 100);
  } finally {
    control.close();
  }
}

// kind 'rest': start-up, memory and the rest, signed out; 'notch': the same signed in, the notch shown; 'user': the
// same after a hover opened the workspace and the pointer left (the floor gets the same pointer); 'onboarded': the
// same after the program went through onboarding to the notch (the floor shows the notch); 'ipc': the sequential
// round trips alone.
async function measure(variant, session, round, kind, account, compositing) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `voro-bench-${variant}-`));
  const probeOut = path.join(dir, 'probe.txt');
  const hostOut = path.join(dir, 'host.txt');
  const shownRoute = (variant === 'bare' ? floorRoutes : shownRoutes)[kind];
  const socket = path.join(dir, 'control', 'voro.sock');
  const env = {
    ...process.env,
    ...session.env,
    HOME: dir,
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    PROBE_PRELOAD: path.join(out, 'probe.so'),
    PROBE_OUT: probeOut,
    PROBE_TARGET: shownRoute,
    PROBE_BENCH_N: String(kind === 'ipc' ? benchN : 0),
    PROBE_BENCH_DELAY_MS: String(benchDelayMs),
    VORO_LOG: 'warn',
  };
  let args;
  if (variant === 'program') {
    env.PROBE_MODE = 'voro';
    if (compositing === 'off') env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
    else delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
    if (signedIn(kind)) {
      env.VORO_API_URL = account.url;
      const data = path.join(dir, 'data', 'com.voro.app');
      fs.mkdirSync(data, { recursive: true });
      fs.writeFileSync(path.join(data, 'onboarding.json'), JSON.stringify(account.onboarding));
    }
    if (kind === 'onboarded') {
      env.VORO_API_URL = account.url;
      env.VORO_E2E_CONTROL = socket;
      fs.mkdirSync(path.dirname(socket), { mode: 0o700 });
      account.signOut();  // the keyring holds no session: the program starts signed out
    }
    args = [kind === 'onboarded' ? drivenProgram : program];
  } else {
    Object.assign(env, { PROBE_MODE: 'bare' });
    args = floorArgs({ host: path.join(out, 'bare-host', 'bare-host'), bundle: floorServed, route: shownRoute,
      policy: programPolicy(policyTool, shownRoute), dataDir: path.join(dir, 'data') });
  }
  const output = fs.openSync(hostOut, 'w');
  let command = cpus ? ['taskset', ['-c', cpus, path.join(out, 't0exec'), ...args]] : [path.join(out, 't0exec'), args];
  // The wrapper waits for a line, so that the namespace is padded before the program starts.
  if (ownDesktop) command = ['unshare', ['--mount', '--propagation', 'private', '--pid', '--fork', '--mount-proc',
    'sh', '-c', 'mount --bind "$0" "$1" && shift && read -r _ && exec "$@" </dev/null', loaderCopy(),
    fs.realpathSync(machineLoader), command[0], ...command[1]]];
  const child = spawn(...command, { env, stdio: [ownDesktop ? 'pipe' : 'ignore', output, 'ignore'], detached: true });
  fs.closeSync(output);
  if (ownDesktop) {
    await padNamespace(child.pid, processes);
    child.stdin.end('\n');
  }
  const deadline = Date.now() + 90_000 + restMs;
  const result = { variant, round };
  try {
    while (Date.now() < deadline) {
      const lines = probeLines(probeOut);
      const shown = markAt(lines, new RegExp(`load-finished #\\d+ \\S*${shownRoute}$`));
      const first = markAt(lines, /probe-roundtrip-done/);
      if (first !== undefined && result.first_ipc_ms === undefined) {
        result.shown_ms = shown;
        result.first_ipc_ms = first;
        result.cpu_s = cpuSeconds(child.pid);
        result.loaded_at = Date.now() - (first - shown);
      }
      if (kind === 'ipc') {
        const bench = lines.find((l) => / bench n=/.test(l));
        if (bench) {
          floorStarted(variant, round, hostOut);
          result.ipc_median_us = Number(/median_us=([\d.]+)/.exec(bench)[1]);
          result.ipc_p99_us = Number(/ p99_us=([\d.]+)/.exec(bench)[1]);
          result.ipc_handler_us = Number(/handler_median_us=([\d.]+)/.exec(bench)[1]);
          break;
        }
      } else if (kind === 'user' && result.first_ipc_ms !== undefined && result.acted_at === undefined &&
                 Date.now() >= result.loaded_at + benchDelayMs) {
        if (!await openAndCloseWorkspace(session, child.pid, variant === 'program')) {
          throw new Error(`program round ${round}: the hover did not open the workspace`);
        }
        result.acted_at = Date.now();
      } else if (kind === 'onboarded' && variant === 'program' && result.first_ipc_ms !== undefined &&
                 result.acted_at === undefined) {
        const limit = new Promise((_, reject) => setTimeout(() => reject(new Error(`program round ${round}: ` +
          `onboarding did not reach the notch within ${onboardingLimitMs / 1000} s`)), onboardingLimitMs).unref());
        await Promise.race([onboard(session, socket, `bench-${round}-${Date.now()}@example.com`), limit]);
        result.acted_at = Date.now();
      } else if (result.first_ipc_ms !== undefined && result.mem === undefined && (!acts(kind, variant) || result.acted_at) &&
                 Date.now() >= (result.acted_at ?? result.loaded_at) + idleMs) {
        floorStarted(variant, round, hostOut);
        result.mem = memory(child.pid);
        result.rest = { at: Date.now(), tasks: tasks(child.pid) };
        if (byThread) result.rest.threads = threadSample(child.pid);
      }
      if (result.rest && result.rest_cpu_s === undefined && Date.now() >= result.rest.at + restMs) {
        const seconds = (Date.now() - result.rest.at) / 1000;
        const since = tasksSince(result.rest.tasks, tasks(child.pid));
        result.rest_cpu_s = since.cpuMs / 1000;
        result.wakeups_per_s = since.wakeups / seconds;
        if (byThread) result.threads = threadsSince(result.rest.threads, threadSample(child.pid), seconds);
        break;
      }
      if (lines.some((l) => /error/.test(l))) throw new Error(`${variant}: ${lines.filter((l) => /error/.test(l)).join('; ')}`);
      await sleep(20);
    }
    if (result[kind === 'ipc' ? 'ipc_median_us' : 'rest_cpu_s'] === undefined) {
      const reached = ['first_ipc_ms', 'mem', 'rest_cpu_s'].filter((key) => result[key] !== undefined).join(', ');
      const last = probeLines(probeOut).filter(Boolean).at(-1) ?? 'nothing';
      throw new Error(`${variant} round ${round}: no complete measurement (measured: ${reached || 'nothing'}; ` +
        `the probe's last line: ${last})`);
    }
  } finally {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {}
    for (const pid of children(child.pid)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {}
    }
    await sleep(300);
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return result;
}

// Each figure with the kind of run that measures it.
const figures = [
  ['exec -> shown page (ms)', 'rest', (r) => r.shown_ms],
  ['exec -> first IPC round trip (ms)', 'rest', (r) => r.first_ipc_ms],
  ['CPU of the process tree to it (ms)', 'rest', (r) => r.cpu_s * 1000],
  ['idle RSS after 10 s (MB)', 'rest', (r) => r.mem.rss],
  ['idle PSS after 10 s (MB)', 'rest', (r) => r.mem.pss],
  ['idle private after 10 s (MB)', 'rest', (r) => r.mem.private],
  [`idle CPU over the next ${restMs / 1000} s (ms)`, 'rest', (r) => r.rest_cpu_s * 1000],
  ['wake-ups per second at rest', 'rest', (r) => r.wakeups_per_s],
  ['signed in: exec -> shown notch (ms)', 'notch', (r) => r.shown_ms],
  ['signed in: idle PSS after 10 s (MB)', 'notch', (r) => r.mem.pss],
  [`signed in: idle CPU over ${restMs / 1000} s (ms)`, 'notch', (r) => r.rest_cpu_s * 1000],
  ['signed in: wake-ups per second', 'notch', (r) => r.wakeups_per_s],
  ['used: idle private after 10 s (MB)', 'user', (r) => r.mem.private],
  ['used: web process private (MB)', 'user', (r) => r.mem.web_private],
  [`used: idle CPU over ${restMs / 1000} s (ms)`, 'user', (r) => r.rest_cpu_s * 1000],
  ['used: wake-ups per second', 'user', (r) => r.wakeups_per_s],
  ['onboarded: idle private after 10 s (MB)', 'onboarded', (r) => r.mem.private],
  ['onboarded: web process private (MB)', 'onboarded', (r) => r.mem.web_private],
  [`onboarded: idle CPU over ${restMs / 1000} s (ms)`, 'onboarded', (r) => r.rest_cpu_s * 1000],
  ['onboarded: wake-ups per second', 'onboarded', (r) => r.wakeups_per_s],
  ['IPC round trip median (us)', 'ipc', (r) => r.ipc_median_us],
  ['IPC native handler median (us)', 'ipc', (r) => r.ipc_handler_us],
  ['IPC round trip p99 (us)', 'ipc', (r) => r.ipc_p99_us],
];

// What a kind of run did, printed beside its figures so that a figure is never read without its conditions.
const runOptions = (kind, count, compositing) => [
  `${kind}: ${count} ${kind === 'ipc' ? `starts, ${benchN} round trips each` : 'rounds'} on ${shownRoutes[kind]}`,
  signedIn(kind) ? 'signed in' : 'signed out',
  kind === 'onboarded' ? `through onboarding to /notch (the floor: ${floorRoutes[kind]})` : null,
  kind === 'user' ? `workspace opened by a hover held ${workspaceOpenMs} ms after it opened, then closed` : null,
  kind === 'ipc' ? null : `memory ${idleMs / 1000} s after, rest over ${restMs / 1000} s`,
  cpus ? `cores ${cpus}` : 'all cores',
  `the program's compositing ${compositing === 'off' ? 'off (WEBKIT_DISABLE_COMPOSITING_MODE)' : 'left to it'}`,
  'a sound server with a null sink',
  padding,
  starting,
  ownDesktop ? "the machine's other processes unseen (a process namespace and a loader of its own)"
    : 'every process of the machine seen and its starts heard',
].filter(Boolean).join(', ');

// `count` rounds of the program and the bare host, one after the other, after a warm-up round that is not kept,
// with the machine's 1-minute load average after each run: the figures hold only beside it.
async function interleave(session, kind, count, account, compositing) {
  const kept = { program: [], bare: [], loads: [] };
  for (let round = 0; round <= count; ++round) {
    for (const variant of ['program', 'bare']) {
      const result = await measure(variant, session, round, kind, account, compositing);
      if (round > 0) kept[variant].push(result);
      kept.loads.push(os.loadavg()[0]);
      process.stderr.write(kind === 'ipc'
        ? `ipc start ${round} ${variant}: median ${result.ipc_median_us} us\n`
        : `${compositing} round ${round} ${variant}: shown ${result.shown_ms} ms, PSS ${result.mem.pss.toFixed(0)} MB\n`);
    }
  }
  return kept;
}

let padding = null;
let starting = null;

const describeLoad = (loads) =>
  `load average ${median(loads).toFixed(1)} (${Math.min(...loads).toFixed(1)}-${Math.max(...loads).toFixed(1)})`;

async function main() {
  if (!fs.existsSync(program)) throw new Error(`no program at ${program}: build it first`);
  if (!bootHtml) throw new Error(`no web bundle at ${bundle}: run scripts/build-web`);
  buildBareHost();
  padding = padProcesses(processes);
  starting = startProcesses(processRate);
  const session = await startSession();
  const passes = {};
  let account = null;
  try {
    account = await startDemoAccount(session);
    for (const compositing of compositingModes) passes[compositing] = await measurePass(session, account, compositing);
  } finally {
    account?.stop();
    session.stop();
  }
  console.log(`${build} (a ${buildType} build) against the bare host of ${bare}, both interleaved, on a machine of ` +
    `${os.cpus().length} cores; ratio = median of per-round program / bare host`);
  for (const [compositing, results] of Object.entries(passes)) report(results, compositing);
}

// Every kind of run asked for, with the program's compositing as `compositing` says.
async function measurePass(session, account, compositing) {
  const results = {};
  if (runs.includes('rest')) results.rest = await interleave(session, 'rest', rounds, null, compositing);
  if (runs.some(signedIn)) {
    await account.signIn();
    for (const kind of ['notch', 'user'].filter((k) => runs.includes(k))) {
      results[kind] = await interleave(session, kind, rounds, account, compositing);
    }
    account.signOut();
  }
  if (runs.includes('onboarded')) results.onboarded = await interleave(session, 'onboarded', rounds, account, compositing);
  if (runs.includes('ipc')) results.ipc = await interleave(session, 'ipc', ipcStarts, null, compositing);
  return results;
}

function report(results, compositing) {
  console.log(`\nthe program's compositing ${compositing}:`);
  for (const [kind, kept] of Object.entries(results)) {
    console.log(`  ${runOptions(kind, kind === 'ipc' ? ipcStarts : rounds, compositing)}; ${describeLoad(kept.loads)}`);
  }
  console.log(`${'figure'.padEnd(36)} ${'program'.padStart(10)} ${'bare host'.padStart(10)} ${'ratio'.padStart(7)} ` +
    `${'middle half'.padStart(13)}`);
  for (const [name, kind, read] of figures.filter(([, kind]) => results[kind])) {
    const { program: ours, bare: theirs } = results[kind];
    const ratios = ours.map((r, i) => read(r) / read(theirs[i]));
    const spread = `${quantile(ratios, 0.25).toFixed(2)}-${quantile(ratios, 0.75).toFixed(2)}x`;
    console.log(`${name.padEnd(36)} ${median(ours.map(read)).toFixed(1).padStart(10)} ` +
      `${median(theirs.map(read)).toFixed(1).padStart(10)} ${median(ratios).toFixed(2).padStart(6)}x ${spread.padStart(13)}`);
  }
  // Both of the program, so the ratio is of the medians: the rounds of two kinds are not paired.
  const of = (kind, key) => median(results[kind].program.map((r) => r.mem[key]));
  for (const [kind, name] of [['user', 'used'], ['onboarded', 'onboarded']].filter(([k]) => results.notch && results[k])) {
    console.log(`${name} / signed in (program): private ${(of(kind, 'private') / of('notch', 'private')).toFixed(2)}x, ` +
      `web process private ${(of(kind, 'web_private') / of('notch', 'web_private')).toFixed(2)}x, ` +
      `its dirty part ${(of(kind, 'web_dirty') / of('notch', 'web_dirty')).toFixed(2)}x ` +
      `(${of(kind, 'web_dirty').toFixed(1)} MB against ${of('notch', 'web_dirty').toFixed(1)} MB)`);
  }
  if (byThread) for (const kind of ['rest', 'notch', 'user', 'onboarded'].filter((k) => results[k])) printThreads(kind, results[kind]);
}

// Per process/thread name, the median over the rounds of its CPU time and wake-ups at rest (a name missing from a
// round counts as zero there), busiest first.
function printThreads(kind, kept) {
  for (const variant of ['program', 'bare']) {
    const rounds = kept[variant].map((r) => r.threads);
    const names = new Set(rounds.flatMap((threads) => [...threads.keys()]));
    const rows = [...names].map((name) => {
      const of = (key) => median(rounds.map((threads) => threads.get(name)?.[key] ?? 0));
      return { name, cpu_ms: of('cpu_ms'), wakeups_per_s: of('wakeups_per_s') };
    });
    rows.sort((a, b) => b.cpu_ms - a.cpu_ms || b.wakeups_per_s - a.wakeups_per_s);
    console.log(`\n${kind} at rest, ${variant}: ${'process/thread'.padEnd(40)} ${'CPU ms'.padStart(8)} ${'wake-ups/s'.padStart(11)}`);
    for (const row of rows.filter((r) => r.cpu_ms > 0 || r.wakeups_per_s > 0.01)) {
      console.log(`${''.padEnd(kind.length + variant.length + 12)}${row.name.padEnd(40)} ${row.cpu_ms.toFixed(0).padStart(8)} ` +
        `${row.wakeups_per_s.toFixed(2).padStart(11)}`);
    }
  }
}

// Run as a script; imported (dictation_memory.mjs), it lends its desktop session, demo account and memory reading.
if (process.argv[1] === new URL(import.meta.url).pathname) {
  main().catch((error) => {
    console.error(error.message);
    process.exit(1);
  });
}
