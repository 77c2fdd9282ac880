/**
 * The window sizes the native side gives each page, in logical points, so a browser test renders a page at the size
 * the program would: the declared windows (src/webapp/window_declarations.cpp), the notch's tiers and the sizes its
 * commands ask for (src/notch/notch_tier.cpp, src/notch/panel.cpp), every one fitted to the screen's work area.
 */

export interface Size {
  width: number;
  height: number;
}

export const FULL_HD: Size = { width: 1920, height: 1080 };
/** 1920x1080 at a scale of 2: the smallest screen the windows must fit. */
export const SMALL_SCREEN: Size = { width: 960, height: 540 };

const IDLE: Size = { width: 200, height: 34 };
const STRIP: Size = { width: 240, height: 42 };
const MEDIUM: Size = { width: 660, height: 400 };
const LARGE: Size = { width: 720, height: 580 };
const LIVE_CALL_WORKSPACE: Size = { width: 520, height: 580 };
const ONBOARDING_PANEL: Size = { width: 760, height: 480 };

/** The size each route's window opens at. */
export const ROUTE_WINDOWS: Record<string, Size> = {
  '/notch': IDLE,
  '/onboarding': { width: 900, height: 560 },
  '/meeting': { width: 440, height: 760 }
};

const TIERS: Record<string, Size> = { small: IDLE, call_idle: STRIP, medium: MEDIUM, large: LARGE };
/** `notch_resize` names its tier by the native number. */
const RESIZE_TIERS: Record<number, Size> = { 2: MEDIUM, 3: LARGE };

/** A card's size within a tier's, never below the idle pill; the tier's width when it gives none. */
function fitted(bound: Size, args: Record<string, unknown>): Size {
  const clamp = (value: unknown, low: number, high: number) => Math.min(high, Math.max(low, typeof value === 'number' ? value : high));
  return { width: clamp(args.width, IDLE.width, bound.width), height: clamp(args.height, IDLE.height, bound.height) };
}

const NOTCH_COMMANDS: Record<string, (args: Record<string, unknown>) => Size | null> = {
  notch_collapse: () => IDLE,
  notch_expand: () => MEDIUM,
  notch_expand_answer: () => LARGE,
  notch_expand_draft: () => LARGE,
  notch_expand_call_log: () => LARGE,
  notch_expand_call_panel: () => LARGE,
  notch_expand_contact_detail: () => LARGE,
  notch_expand_call_streaming: () => MEDIUM,
  notch_expand_call_status_panel: () => MEDIUM,
  notch_expand_onboarding: () => ONBOARDING_PANEL,
  notch_open_workspace: () => LARGE,
  notch_open_menu: () => LARGE,
  notch_open_live_call_workspace: () => LIVE_CALL_WORKSPACE,
  notch_call_mode: (args) => (args.active === true ? STRIP : IDLE),
  // A card fitted to its content asks for its tier with its size, which the window takes within the tier.
  notch_set_tier: (args) => {
    const bound = TIERS[String(args.tier)];
    if (!bound || args.tier === 'small' || args.tier === 'call_idle' || typeof args.height !== 'number') return bound ?? null;
    return fitted(bound, args);
  },
  notch_resize: (args) => {
    const bound = RESIZE_TIERS[Number(args.tier)];
    return bound ? fitted(bound, args) : null;
  }
};

/**
 * What the native side tells the notch's page after a command sized its window: the tier it set
 * (`voro://notch-tier`) and whether the panel is open (`voro://notch-panel`), as src/notch/panel.cpp emits them.
 */
const PANEL_OPEN = (tier: string): [string, unknown][] => [
  ['voro://notch-tier', tier],
  ['voro://notch-panel', true]
];
const PANEL_CLOSED: [string, unknown][] = [
  ['voro://notch-tier', 'small'],
  ['voro://notch-panel', false]
];
const NOTCH_EVENTS: Record<string, (args: Record<string, unknown>) => [string, unknown][]> = {
  notch_collapse: () => PANEL_CLOSED,
  notch_expand: () => PANEL_OPEN('medium'),
  notch_expand_answer: () => PANEL_OPEN('large'),
  notch_expand_draft: () => PANEL_OPEN('large'),
  notch_expand_call_log: () => PANEL_OPEN('large'),
  notch_expand_call_panel: () => PANEL_OPEN('large'),
  notch_expand_contact_detail: () => PANEL_OPEN('large'),
  notch_expand_call_streaming: () => PANEL_OPEN('medium'),
  notch_expand_call_status_panel: () => PANEL_OPEN('medium'),
  notch_open_workspace: () => PANEL_OPEN('large'),
  notch_call_mode: (args) => (args.active === true ? PANEL_OPEN('call_idle') : PANEL_CLOSED),
  notch_set_tier: (args) => (args.tier === 'small' ? PANEL_CLOSED : TIERS[String(args.tier)] ? PANEL_OPEN(String(args.tier)) : [])
};

/** The events the native side sends the notch's page after a command, in order. */
export function notchEventsAfter(command: string, args: Record<string, unknown>): [string, unknown][] {
  return NOTCH_EVENTS[command]?.(args) ?? [];
}

/** The size the native side gives the notch when it sets a tier on its own (a shortcut held, the tray). */
export function notchTierSize(tier: string, screen: Size): Size {
  return fitScreen(TIERS[tier] ?? IDLE, screen);
}

export function fitScreen(size: Size, screen: Size): Size {
  return { width: Math.min(size.width, screen.width), height: Math.min(size.height, screen.height) };
}

/** The notch window's size after a command, or null when the command leaves it alone. */
export function notchSizeAfter(command: string, args: Record<string, unknown>, screen: Size): Size | null {
  const size = NOTCH_COMMANDS[command]?.(args);
  return size ? fitScreen(size, screen) : null;
}
