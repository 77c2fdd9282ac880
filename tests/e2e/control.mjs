// The client of the test build's control socket (tests/e2e/control_socket.h): one JSON request per line, answered
// in order.

import net from 'node:net';
import { performance } from 'node:perf_hooks';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// How many times longer than usual every wait may take: a sanitizer build runs the program several times slower
// (VORO_E2E_TIME_SCALE, set by the test's build).
export const timeScale = Math.max(1, Number(process.env.VORO_E2E_TIME_SCALE) || 1);

export class Control {
  static async connect(socketPath, deadlineMs) {
    const until = performance.now() + deadlineMs * timeScale;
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
