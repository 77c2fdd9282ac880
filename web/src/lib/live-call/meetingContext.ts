import { isRecord, textOrNull } from '$lib/bridge/events';

/** The live call the meeting window shows, as the native side keeps it. */
export interface MeetingContext {
  call_id: string | null;
  stream_generation: number | null;
  platform: string | null;
  contact_name: string | null;
  started_at_ms: number | null;
  title: string | null;
  customer_capture_unavailable: boolean;
  customer_capture_degraded: boolean;
}

export const EMPTY_MEETING_CONTEXT: MeetingContext = Object.freeze({
  call_id: null,
  stream_generation: null,
  platform: null,
  contact_name: null,
  started_at_ms: null,
  title: null,
  customer_capture_unavailable: false,
  customer_capture_degraded: false
});

export const UNTITLED_CALL = 'Untitled call';

/** The first candidate with text in it, trimmed: an empty or blank title falls back exactly as a missing one. */
export function firstFilled(...candidates: (string | null | undefined)[]): string | null {
  for (const candidate of candidates) {
    const text = candidate?.trim();
    if (text) return text;
  }
  return null;
}

/** What a call is called: the first of its names with text, else "Untitled call". */
export const callTitle = (...candidates: (string | null | undefined)[]) => firstFilled(...candidates) ?? UNTITLED_CALL;

const integerOrNull = (value: unknown) => (typeof value === 'number' && Number.isInteger(value) ? value : null);

/** Missing or mistyped fields read as null or false. */
export function readMeetingContext(value: unknown): MeetingContext {
  const fields = isRecord(value) ? value : {};
  return {
    call_id: textOrNull(fields.call_id),
    stream_generation: integerOrNull(fields.stream_generation),
    platform: textOrNull(fields.platform),
    contact_name: textOrNull(fields.contact_name),
    started_at_ms: integerOrNull(fields.started_at_ms),
    title: textOrNull(fields.title),
    customer_capture_unavailable: fields.customer_capture_unavailable === true,
    customer_capture_degraded: fields.customer_capture_degraded === true
  };
}

const PLATFORM_NAMES: Record<string, string> = {
  zoom: 'Zoom',
  meet: 'Google Meet',
  teams: 'Microsoft Teams',
  facetime: 'FaceTime',
  phone: 'Phone',
  demo: 'Demo',
  other: 'Call'
};

export function platformName(platform: string | null | undefined): string {
  return platform && Object.hasOwn(PLATFORM_NAMES, platform) ? PLATFORM_NAMES[platform] : 'Call';
}

/** Whole seconds since the start; 0 without a usable start or for one in the future. */
export function elapsedSeconds(startedAtMs: number | null, nowMs: number): number {
  if (startedAtMs === null || !Number.isFinite(startedAtMs) || startedAtMs <= 0 || startedAtMs > nowMs) return 0;
  return Math.floor((nowMs - startedAtMs) / 1000);
}

export type CaptureState = 'listening' | 'paused' | 'error';

export function readCaptureState(value: unknown): CaptureState | null {
  return value === 'listening' || value === 'paused' || value === 'error' ? value : null;
}
