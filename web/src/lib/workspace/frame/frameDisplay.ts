import { INSTALL_FAILED, UPDATE_VANISHED, type UpdateState } from '$lib/stores/updates';

/** Small readers and texts of the workspace frame's header. */

export interface ScreenRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The notch's cursor stream: [x, y] in screen points; anything else is not a point. */
export function readCursorPoint(payload: unknown): { x: number; y: number } | null {
  if (!Array.isArray(payload) || payload.length !== 2) return null;
  const [x, y] = payload;
  return typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
}

export interface UpdateControl {
  label: string;
  tooltip: string;
  busy: boolean;
  failed: string | null;
}

/** The header's update button while an update is known, else null. */
export function updateControl(state: UpdateState): UpdateControl | null {
  const version = state.pendingVersion;
  if (!version) return null;
  const failed = state.installMessage === INSTALL_FAILED || state.installMessage === UPDATE_VANISHED ? state.installMessage : null;
  return {
    label: state.installing ? `Updating to Voro ${version}` : `Download Voro ${version} and restart`,
    tooltip: state.installing ? 'Updating…' : (failed ?? `Voro ${version} ready — restart to update`),
    busy: state.installing,
    failed
  };
}
