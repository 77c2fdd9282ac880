import { invoke } from './native';

/** Operations on the window that hosts this page; the shell knows which window asks. */

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  scaleFactor: number;
}

export const currentWindow = {
  hide: () => invoke<void>('plugin:window|hide'),
  minimize: () => invoke<void>('plugin:window|minimize'),
  /** Moves the window with the pointer; call it from the press that starts the move. */
  startDragging: () => invoke<void>('plugin:window|start_dragging'),
  setFocus: () => invoke<void>('plugin:window|set_focus'),
  outerPosition: () => invoke<PhysicalPosition>('plugin:window|outer_position'),
  innerPosition: () => invoke<PhysicalPosition>('plugin:window|inner_position'),
  outerSize: () => invoke<PhysicalSize>('plugin:window|outer_size'),
  scaleFactor: () => invoke<number>('plugin:window|scale_factor'),
  currentMonitor: () => invoke<Monitor | null>('plugin:window|current_monitor'),
  setPosition: (position: PhysicalPosition) => invoke<void>('plugin:window|set_position', { position }),
  setSize: (size: PhysicalSize) => invoke<void>('plugin:window|set_size', { size })
};

export function appVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

/** Opens a web, mail or telephone link in the user's default application (the shell refuses other schemes). */
export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url });
}
