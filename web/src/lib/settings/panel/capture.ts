import { isRecord, textOrNull } from '$lib/bridge/events';
import type { AudioInput } from '$lib/audio/microphone';
import type { PermissionStatus } from '$lib/onboarding/records';

/** The Capture section's rules: access rows, device choices, the level meter and the detector probe. */

// ---- access rows -------------------------------------------------------------------------------------------------

export type AccessKey = 'microphone' | 'system_audio' | 'screen_recording' | 'accessibility';
export type PermissionRequestKey = AccessKey | 'calendar';
export type RowTone = 'ok' | 'muted' | 'action' | 'pending';

export interface AccessRow {
  key: AccessKey;
  label: string;
  sub: string;
  status: string;
  tone: RowTone;
}

const ROW_TEXTS: { key: AccessKey; label: string; sub: string }[] = [
  { key: 'microphone', label: 'Microphone', sub: 'Your voice · selected input only' },
  { key: 'system_audio', label: 'System audio', sub: 'Customer voice from Meet, Zoom, Teams or other calling apps' },
  { key: 'screen_recording', label: 'Screen recording', sub: 'Fallback for customer audio when System Audio is unavailable' },
  { key: 'accessibility', label: 'Dictation & actions', sub: 'Accessibility pastes into the focused field and detects calls' }
];

/** The access rows in their order; `requested` tells that accessibility was already requested in this panel. */
export function accessRows(
  status: PermissionStatus | null,
  pending: PermissionRequestKey | null,
  accessibilityRequested: boolean
): AccessRow[] {
  return ROW_TEXTS.map(({ key, label, sub }) => {
    if (key === 'screen_recording' && status?.system_audio) {
      return { key, label, sub: 'Fallback only · not used while System Audio works', status: 'Not needed', tone: 'muted' };
    }
    if (status?.[key]) return { key, label, sub, status: 'Granted', tone: 'ok' };
    if (pending === key) return { key, label, sub, status: 'Requesting…', tone: 'pending' };
    const status_ = key === 'accessibility' && accessibilityRequested ? 'Open Settings' : 'Grant';
    return { key, label, sub, status: status_, tone: 'action' };
  });
}

/** "Ready for calls", or how many access rows still need the user. */
export function readinessChip(rows: AccessRow[]): string {
  const needed = rows.filter((row) => row.tone === 'action').length;
  return needed === 0 ? 'Ready for calls' : `${needed} needed`;
}

// ---- devices -----------------------------------------------------------------------------------------------------

export interface AudioOutput {
  id: string;
  name: string;
  is_default: boolean;
}

export function readOutputs(list: unknown[]): AudioOutput[] {
  return list.filter(isRecord).flatMap((entry) => {
    const id = textOrNull(entry.id);
    return id ? [{ id, name: textOrNull(entry.name) ?? id, is_default: entry.is_default === true }] : [];
  });
}

export const SAVED_INPUT_UNAVAILABLE =
  'Your saved microphone is unavailable. Voro will not switch inputs silently; choose another microphone.';
export const SAVED_OUTPUT_UNAVAILABLE = 'Your saved output is unavailable. Choose another source for guest audio.';

/**
 * A saved device counts as unplugged only when the list it belongs to is known: an empty list (nothing reported
 * at all) flags nothing.
 */
export function savedUnavailable(savedId: string | null, ids: string[]): boolean {
  return savedId !== null && ids.length > 0 && !ids.includes(savedId);
}

/** The option of a saved device that the list does not hold: flagged as unplugged, or just not named. */
export function unlistedDeviceLabel(unavailable: boolean, kind: 'input' | 'output'): string {
  if (unavailable) return kind === 'input' ? 'Unavailable saved microphone' : 'Unavailable saved output';
  return kind === 'input' ? 'Selected microphone' : 'Selected output';
}

export function inputName(inputs: AudioInput[], id: string | null): string | null {
  return inputs.find((input) => input.deviceId === id)?.label ?? null;
}

// ---- level meter -------------------------------------------------------------------------------------------------

export const RESTING_BARS = [0.15, 0.2, 0.25, 0.2, 0.18, 0.15, 0.12];
export const BAR_FLOOR = 0.12;
export const BAR_HEIGHT_PX = 28;
export const HEALTHY_LEVEL = 0.04;

/** The level (0..1) of one chunk of 16-bit samples. */
export function meterLevel(samples: Int16Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (const value of samples) {
    const sample = value / 32_768;
    sum += sample * sample;
  }
  return Math.min(1, Math.sqrt(sum / samples.length) * 4.2);
}

/** The seven bars for a level; the middle bar stands a little taller. */
export function meterBars(level: number): number[] {
  return Array.from({ length: 7 }, (_, index) =>
    Math.max(BAR_FLOOR, Math.min(1, level * (0.55 + (index % 3) * 0.12) + (index === 3 ? 0.08 : 0)))
  );
}

export const barPixels = (value: number) => Math.round(value * BAR_HEIGHT_PX);

// ---- detector probe ----------------------------------------------------------------------------------------------

export interface ProbeLine {
  label: string;
  tag: string;
  highlighted: boolean;
  detail: string;
}

type CheckResult = { kind: 'ok'; matched: boolean } | { kind: 'permission_denied' } | { kind: 'error'; message: string };

function readCheck(value: unknown): CheckResult {
  if (!isRecord(value)) return { kind: 'error', message: 'no answer' };
  if (value.kind === 'ok') return { kind: 'ok', matched: value.matched === true };
  if (value.kind === 'permission_denied') return { kind: 'permission_denied' };
  return { kind: 'error', message: textOrNull(value.message) ?? '' };
}

export function checkLabel(check: CheckResult): string {
  if (check.kind === 'ok') return check.matched ? 'Matched' : 'No match';
  if (check.kind === 'permission_denied') return 'Permission denied';
  return `Error: ${check.message}`;
}

const matched = (check: CheckResult) => check.kind === 'ok' && check.matched;
const activity = (value: unknown) => (value === true ? 'active' : 'idle');
const texts = (value: unknown) => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : []);

function processInputsText(value: unknown): string {
  const entries = Array.isArray(value) ? value.filter(isRecord) : [];
  if (entries.length === 0) return 'none listed';
  const active = entries.flatMap((entry) => {
    const mic = entry.input_active === true;
    const audio = entry.output_active === true;
    if (!mic && !audio) return [];
    const use = mic && audio ? 'mic+audio' : mic ? 'mic' : 'audio';
    return [`${textOrNull(entry.bundle_id) ?? 'unknown'} (${typeof entry.pid === 'number' ? entry.pid : '?'} ${use})`];
  });
  return active.length === 0 ? 'no active input' : active.join(', ');
}

/** The probe's lines as the detector saw them. */
export function probeLines(record: unknown): ProbeLine[] {
  const fields = isRecord(record) ? record : {};
  const zoomScan = readCheck(fields.zoom_window_scan);
  const zoomTitles = texts(fields.zoom_observed_window_titles);
  const tabs = readCheck(fields.meet_chrome_automation);
  const titles = readCheck(fields.meet_title_scan);
  const micActive = fields.mic_input_active;
  const platform = textOrNull(fields.current_platform);
  return [
    {
      label: 'Zoom',
      tag: fields.zoom_cpthost_running === true ? 'Active call' : 'No active call',
      highlighted: fields.zoom_cpthost_running === true,
      detail:
        `UDP media ${activity(fields.zoom_udp_media_active)} · subprocess ${activity(fields.zoom_subprocess_active)}` +
        ` · window scan ${checkLabel(zoomScan)}${zoomTitles.length > 0 ? ` · titles: ${zoomTitles.join(', ')}` : ''}`
    },
    {
      label: 'Microsoft Teams',
      tag: fields.teams_audio_running === true ? 'Active call' : 'No active call',
      highlighted: fields.teams_audio_running === true,
      detail: ''
    },
    {
      label: 'Google Meet',
      tag: matched(titles) ? checkLabel(titles) : checkLabel(tabs),
      highlighted: matched(tabs) || matched(titles),
      detail:
        `Tab automation ${checkLabel(tabs)} · window title ${checkLabel(titles)}` +
        `${fields.chrome_running === true ? ' · Chrome running' : ''}${fields.safari_running === true ? ' · Safari running' : ''}` +
        ' · Window titles are read on this computer, browser tabs are not'
    },
    {
      label: 'Microphone in use',
      tag: micActive === true ? 'Active' : micActive === false ? 'Idle' : 'Unknown',
      highlighted: micActive === true,
      detail:
        `Voro's own use is tagged as ${textOrNull(fields.mic_owner) ?? 'none'}. ` +
        (fields.process_mic_api_available === true
          ? `Per-process mic: ${processInputsText(fields.process_mic_inputs)}`
          : 'Per-process mic API unavailable.')
    },
    { label: 'Current state', tag: '', highlighted: false, detail: `Detector says: ${platform ?? 'no active call'}` }
  ];
}
