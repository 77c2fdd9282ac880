import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';

export { AudioDevicesChangedEvent } from '$lib/bridge/events';

export const NO_MICROPHONE = 'No microphone detected. Connect a mic and try again.';

export interface AudioInput {
  deviceId: string;
  label: string;
  isDefault: boolean;
}

export interface SelectedDevices {
  microphoneDeviceId: string | null;
  speakerDeviceId: string | null;
}

export type MicPlacement = 'near-field' | 'far-field' | null;

/** Whether a failure means the chosen device is gone or refused its constraints (so the default may still work). */
export function isDeviceConstraintError(error: unknown): boolean {
  const fields = (typeof error === 'object' && error !== null ? error : {}) as { name?: unknown; message?: unknown };
  if (fields.name === 'OverconstrainedError' || fields.name === 'NotFoundError') return true;
  const message = typeof error === 'string' ? error : fields.message;
  if (typeof message !== 'string') return false;
  return /invalid\s+constraint|overconstrained|device\s*id/i.test(message);
}

function readNativeInputs(result: unknown): AudioInput[] {
  if (!Array.isArray(result)) return [];
  return result.filter(isRecord).map((entry) => ({
    deviceId: textOrNull(entry.id) ?? '',
    label: textOrNull(entry.name) ?? '',
    isDefault: entry.is_default === true
  }));
}

export async function listAudioInputs(): Promise<AudioInput[]> {
  try {
    return readNativeInputs(await invoke('list_audio_input_devices'));
  } catch {
    // The web view has no device list of its own (pages record through the native microphone).
    return [];
  }
}

export async function listAudioOutputs(): Promise<unknown[]> {
  try {
    const result = await invoke('list_audio_output_devices');
    return Array.isArray(result) ? result : [];
  } catch {
    return [];
  }
}

function readSelected(result: unknown): SelectedDevices {
  const fields = isRecord(result) ? result : {};
  return {
    microphoneDeviceId: textOrNull(fields.microphone_device_id),
    speakerDeviceId: textOrNull(fields.speaker_device_id)
  };
}

export async function selectedDevices(): Promise<SelectedDevices> {
  try {
    return readSelected(await invoke('get_app_preferences'));
  } catch {
    return { microphoneDeviceId: null, speakerDeviceId: null };
  }
}

export async function chooseMicrophone(deviceId: string | null): Promise<SelectedDevices> {
  return readSelected(await invoke('set_microphone_device_id', { deviceId: deviceId?.trim() || null }));
}

export async function chooseSpeaker(deviceId: string | null): Promise<SelectedDevices> {
  return readSelected(await invoke('set_speaker_device_id', { deviceId: deviceId?.trim() || null }));
}

const NEAR_FIELD = ['airpods', 'earpods', 'earbuds', 'headset', 'headphones', 'handset', 'lavalier', 'lapel', 'boom mic',
  'modmic', 'jabra', 'plantronics', 'poly voyager', 'shokz'];
const FAR_FIELD = ['macbook', 'built-in', 'internal microphone', 'studio display', 'conference', 'room mic', 'webcam',
  'camera microphone', 'continuity camera'];

/** How far the microphone is from the speaker's mouth, guessed from its label. */
export function classifyMicPlacement(label: string | null | undefined): MicPlacement {
  const text = (label ?? '').trim().toLowerCase();
  if (text === '') return null;
  if (NEAR_FIELD.some((word) => text.includes(word))) return 'near-field';
  if (FAR_FIELD.some((word) => text.includes(word))) return 'far-field';
  return null;
}

export async function chosenInputPlacement(deviceId: string | null): Promise<MicPlacement> {
  const inputs = await listAudioInputs();
  const id = deviceId?.trim() || null;
  const input = id ? inputs.find((candidate) => candidate.deviceId === id) : inputs.find((candidate) => candidate.isDefault);
  return classifyMicPlacement(input?.label);
}
