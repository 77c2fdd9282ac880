import { currentWindow, openUrl } from '$lib/bridge/window';

/** The product's legal pages on its public web site, opened outside the app. */
export const TERMS_URL = 'https://voro.so/terms';
export const PRIVACY_URL = 'https://voro.so/privacy';

export function openOutside(url: string): void {
  openUrl(url).catch((error) => console.warn('opening a link failed', error));
}

/** A press on a drag region moves the window, unless it starts on a control. */
export function dragWindow(event: MouseEvent): void {
  if (event.button !== 0) return;
  if (event.target instanceof Element && event.target.closest('button, a, input, textarea, select, label')) return;
  currentWindow.startDragging().catch((error) => console.warn('window drag failed', error));
}
