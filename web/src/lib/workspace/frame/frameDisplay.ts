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

/** How long a read of the window's origin is trusted while the cursor streams: the window may be dragged meanwhile. */
export const ORIGIN_FRESH_MS = 1_000;

/**
 * Where the window's inner top-left sits on the screen, in points, to place the cursor stream's points. Each read is
 * two bridge round trips, so it is read when the workspace opens and again, at most once a second, while points
 * arrive; a closed workspace gets no points and so costs no reads.
 */
export class WindowOrigin {
  x = 0;
  y = 0;
  private readAt = -Infinity;
  private reading: Promise<void> | null = null;

  constructor(
    private readonly read: () => Promise<{ x: number; y: number; scale: number }>,
    private readonly now: () => number = () => performance.now()
  ) {}

  /** Reads the origin now, joining a read under way; a failed read leaves the last known origin. */
  refresh(): Promise<void> {
    this.reading ??= this.read()
      .then(({ x, y, scale }) => {
        const factor = scale > 0 ? scale : 1;
        this.x = x / factor;
        this.y = y / factor;
      })
      .catch(() => {})
      .finally(() => {
        this.readAt = this.now();
        this.reading = null;
      });
    return this.reading;
  }

  /** The origin for a point that just arrived: the last one while fresh, else read again first. */
  async current(): Promise<{ x: number; y: number }> {
    if (this.reading || this.now() - this.readAt >= ORIGIN_FRESH_MS) await this.refresh();
    return { x: this.x, y: this.y };
  }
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
