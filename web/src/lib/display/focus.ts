/** Where the keyboard goes when a card, a screen or a dialog appears or changes under it. */

const CONTROL = 'button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

/** Nothing the user can type into holds the focus: the page itself has it, or a control hidden or made inert. */
function nothingFocused(): boolean {
  const active = document.activeElement;
  if (active === null || active === document.body) return true;
  return active.closest('[inert]') !== null || !(active.checkVisibility?.() ?? true);
}

const isDisabled = (element: Element) => element.matches(':disabled');

/** The controls Tab reaches inside `root`, in order. */
export function tabbableIn(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(CONTROL)].filter(
    (element) => !isDisabled(element) && !element.closest('[inert]') && (element.checkVisibility?.() ?? true)
  );
}

/** Focuses the first control inside `root` that takes the focus; false when none does. */
export function focusFirstControl(root: Element): boolean {
  for (const control of root.querySelectorAll<HTMLElement>(CONTROL)) {
    if (isDisabled(control)) continue;
    control.focus();
    if (document.activeElement === control) return true;
  }
  return false;
}

/**
 * The Tab key, with or without Shift. WebKitGTK names Shift+Tab (the ISO_Left_Tab keysym) "Unidentified" in `key`;
 * `code` still names the physical Tab key.
 */
export const isTabKey = (event: KeyboardEvent) => event.key === 'Tab' || event.code === 'Tab';

/** Tab past the last control of `root` comes back to its first, Shift+Tab before the first goes to its last. */
export function wrapTab(root: Element, event: KeyboardEvent): void {
  if (!isTabKey(event)) return;
  const controls = tabbableIn(root);
  if (controls.length === 0) return;
  const first = controls[0];
  const last = controls[controls.length - 1];
  const active = document.activeElement;
  const outside = !active || !root.contains(active);
  if (event.shiftKey && (outside || active === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (outside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}

export interface KeepFocusOptions {
  /** Where the first control is looked for: the first match inside the node (nothing while none matches). */
  within?: string;
  /**
   * Tab and Shift+Tab go round inside the node and never leave it: past the page's last control the web view would
   * hand the keyboard to the window around it, where nothing is ringed.
   */
  wrap?: boolean;
}

/**
 * Keeps the keyboard in a card whose content changes. When nothing holds the focus as the card appears, its first
 * control takes it. When the control that held it is disabled while something runs, it gets the focus back once it
 * is enabled again; when that control leaves the page (a new stage, a row that became a label), the card's first
 * control takes it. A focus the user moved elsewhere is left where it is.
 */
export function keepFocus(node: HTMLElement, options: KeepFocusOptions = {}) {
  let { within } = options;
  const onKey = options.wrap ? (event: KeyboardEvent) => wrapTab(node, event) : null;
  let holder: HTMLElement | null = null;
  let holderDisabled = false;

  const region = () => (within ? node.querySelector(within) : node);
  const settle = () => {
    // A disabled control may keep the focus a moment before the web view lets it go: note it at once.
    if (holder?.isConnected && isDisabled(holder)) {
      holderDisabled = true;
      return;
    }
    if (!nothingFocused()) return;
    if (holder?.isConnected) {
      if (holderDisabled) {
        holderDisabled = false;
        holder.focus();
      }
      return;
    }
    holder = null;
    holderDisabled = false;
    const inside = region();
    if (inside) focusFirstControl(inside);
  };
  const remember = (event: FocusEvent) => {
    if (event.target instanceof HTMLElement && event.target !== node) {
      holder = event.target;
      holderDisabled = false;
    }
  };

  node.addEventListener('focusin', remember);
  if (onKey) document.addEventListener('keydown', onKey, true);
  const watch = new MutationObserver(settle);
  watch.observe(node, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled'] });
  settle();
  return {
    update(next: KeepFocusOptions = {}) {
      within = next.within;
    },
    destroy() {
      watch.disconnect();
      node.removeEventListener('focusin', remember);
      if (onKey) document.removeEventListener('keydown', onKey, true);
    }
  };
}

/**
 * A modal dialog takes the keyboard: its first control has the focus as it opens and keeps it as its content
 * changes, Tab and Shift+Tab go round inside it and never to the page behind, and on close the focus goes back to
 * the control that had it before.
 */
export function modalFocus(node: HTMLElement) {
  const opener = document.activeElement;
  if (opener instanceof HTMLElement) opener.blur();
  const kept = keepFocus(node, { wrap: true });
  return {
    destroy() {
      kept.destroy();
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    }
  };
}
