// Driving the program's pages as a user does: elements are found by their accessible names through the test
// build's control socket (tests/e2e/control_socket.h), and clicks and keys go through XTest (xdotool), so they
// take the program's own paths. Shared by the end-to-end scenario and the desktop benchmark's onboarding run.

import { execFileSync } from 'node:child_process';
import { performance } from 'node:perf_hooks';

import { timeScale } from './control.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Marks the first visible element of a kind whose accessible name matches, and answers whether one was found.
// Kinds: button (buttons, links, radios by name), field (a control by its label), text, heading.
export const MARK = `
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

// Whether a click at the centre of the marked element reaches it: the centre lies in the page's viewport and
// nothing covers it there, nor makes it inert. A page may lay out what its window shows only once the window has
// grown to it (the workspace opens before its window is large), and a click would meanwhile land outside.
const TAKES_CLICK = `
  const element = document.querySelector(args.selector);
  if (!element || element.closest('[inert]')) return false;
  const r = element.getBoundingClientRect();
  const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
  return top !== null &&
    (element.contains(top) || [...(element.labels ?? [])].some((label) => label.contains(top)));
`;

// Polls `probe` every 100 ms until it answers something truthy, for `deadlineMs` times the run's time scale.
export async function until(what, probe, deadlineMs) {
  const deadline = performance.now() + deadlineMs * timeScale;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (failure) {
      last = failure;
    }
    if (performance.now() > deadline) throw new Error(`${what} did not happen within ${(deadlineMs * timeScale) / 1000} s${last ? ` (${last.message})` : ''}`);
    await sleep(100);
  }
}

// The pages of one program behind `control`, with xdotool on the X display of `env` (the process's own when
// absent). `lastWindow` is the window the last step looked at: the one to photograph when a step fails.
export class PageDriver {
  constructor(control, env = process.env) {
    this.control = control;
    this.env = env;
    this.lastWindow = 'onboarding';
    this.tokens = 0;
  }

  xdotool(...args) {
    return execFileSync('xdotool', args.map(String), { env: this.env });
  }

  page(window, script, args = {}) {
    this.lastWindow = window;
    return this.control.request({ op: 'eval', window, script, args });
  }

  windows() {
    return this.control.request({ op: 'windows' });
  }

  async windowShown(label) {
    return (await this.windows()).some((w) => w.label === label && w.visible);
  }

  async find(window, kind, name, { exact = false, deadlineMs = 30_000 } = {}) {
    const token = `t${++this.tokens}`;
    await until(`${kind} "${name}" in ${window}`, () => this.page(window, MARK, { kind, name, exact, token }), deadlineMs);
    return `[data-e2e-target="${token}"]`;
  }

  // Clicks the element like a user: once it takes clicks at its centre and stands still on the screen across two
  // looks, as the window showing it may still be moving or growing. Answers the element's selector.
  async click(window, kind, name, { exact = false, deadlineMs = 30_000 } = {}) {
    const token = `t${++this.tokens}`;
    const selector = `[data-e2e-target="${token}"]`;
    let last = null;
    const rect = await until(`${kind} "${name}" in ${window} to take a click`, async () => {
      const marked = await this.page(window, MARK, { kind, name, exact, token });
      const ready = marked && (await this.page(window, TAKES_CLICK, { selector }));
      const now = ready ? await this.control.request({ op: 'rect', window, selector }) : null;
      const still = now !== null && last !== null && ['x', 'y', 'width', 'height'].every((key) => now[key] === last[key]);
      last = now;
      return still && now;
    }, deadlineMs);
    this.xdotool('mousemove', '--sync', Math.round(rect.x + rect.width / 2), Math.round(rect.y + rect.height / 2));
    this.xdotool('click', '1');
    return selector;
  }

  typeText(text) {
    this.xdotool('type', '--delay', '15', text);
  }

  // Types into a page's field and waits until the field holds the text: a web view takes keys and clicks through
  // queues of their own, so on a loaded machine the next step's click could overtake keys still on their way.
  async typeInto(window, name, text, { replacing = false } = {}) {
    const clicked = await this.click(window, 'field', name);
    // As a user waits for the caret, the keys wait for the field to have the focus: the keys' queue could otherwise
    // deliver the first of them to the field the focus is leaving.
    await until(`the field "${name}" to have the focus`, () =>
      this.page(window, 'return document.activeElement === document.querySelector(args.selector);', { selector: clicked }), 30_000);
    if (replacing) this.xdotool('key', 'ctrl+a');
    this.typeText(text);
    const selector = await this.find(window, 'field', name);
    await until(`the field "${name}" to hold what was typed`, () =>
      this.page(window, 'return document.querySelector(args.selector)?.value === args.text;', { selector, text }), 30_000);
  }
}
