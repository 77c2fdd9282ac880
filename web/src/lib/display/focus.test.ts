import { afterEach, describe, expect, it } from 'vitest';
import { wrapTab } from './focus';

describe('a modal keeps Tab inside it', () => {
  afterEach(() => document.body.replaceChildren());

  const modal = () => {
    document.body.innerHTML = '<button id="behind">behind</button><div id="modal"><button id="first">first</button><input id="middle"><button id="last">last</button></div>';
    return document.getElementById('modal')!;
  };
  const press = (root: Element, init: KeyboardEventInit) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    wrapTab(root, event);
    return event;
  };

  // WebKitGTK sends Shift+Tab with key "Unidentified" and code "Tab"; Chromium and Firefox send key "Tab".
  it.each([
    ['as most engines send it', { key: 'Tab', code: 'Tab', shiftKey: true }],
    ['as WebKitGTK sends it', { key: 'Unidentified', code: 'Tab', shiftKey: true }]
  ])('Shift+Tab on the first control goes to the last, %s', (_, init) => {
    const root = modal();
    document.getElementById('first')!.focus();
    const event = press(root, init);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe('last');
  });

  it('Tab on the last control goes to the first, and a key that is not Tab is left alone', () => {
    const root = modal();
    document.getElementById('last')!.focus();
    expect(press(root, { key: 'Tab', code: 'Tab' }).defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe('first');
    expect(press(root, { key: 'Unidentified', code: 'KeyQ' }).defaultPrevented).toBe(false);
    expect(document.activeElement?.id).toBe('first');
  });

  it('Tab from the page behind comes into the modal', () => {
    const root = modal();
    document.getElementById('behind')!.focus();
    press(root, { key: 'Unidentified', code: 'Tab', shiftKey: true });
    expect(document.activeElement?.id).toBe('last');
  });
});
