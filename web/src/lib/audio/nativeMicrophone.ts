import { invoke, listen } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';

/**
 * The microphone recorded by the native side, heard as 16-bit mono chunks: the only way a page records. The web
 * view's own microphone connects to the sound server on the page's thread: a server that hangs would hold every
 * script of the page until it answered. The native side opens the device off its main thread within its own limit
 * and answers a failure with the line to show.
 */

export const MICROPHONE_AUDIO_EVENT = 'voro://microphone-audio';
/** The capture's microphone stopped for good on its own (its device or the sound server went away). */
export const MICROPHONE_ENDED_EVENT = 'voro://microphone-ended';
/** What a page says when the microphone it records goes away under it. */
export const MICROPHONE_DISCONNECTED = 'Microphone was disconnected.';
/** What a page says when the microphone it records sends nothing at all. */
export const NO_MICROPHONE_AUDIO = 'Voro is not receiving microphone audio. Check the selected input device and microphone access, then retry.';

/** What a page records for; the native side keeps one capture per page and use. */
export type MicrophoneUse = 'dictation' | 'question' | 'level' | 'call';

export interface NativeMicrophone {
  readonly sampleRate: number;
  /** The input the native side records, as the desktop names it. */
  readonly deviceName: string;
  /** Stops the capture; chunks that arrive afterwards are dropped. Never fails. */
  close(): Promise<void>;
}

/** Little-endian 16-bit samples from their Base64 bytes; null for a text that is not such a chunk. */
export function pcm16FromBase64(text: string): Int16Array | null {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return null;
  }
  if (binary.length % 2 !== 0) return null;
  const samples = new Int16Array(binary.length / 2);
  for (let index = 0; index < samples.length; index += 1) {
    const value = binary.charCodeAt(index * 2) | (binary.charCodeAt(index * 2 + 1) << 8);
    samples[index] = value >= 0x8000 ? value - 0x10000 : value;
  }
  return samples;
}

/**
 * Starts the native capture of the chosen input (the default one when it is gone) and hands each chunk to
 * `onChunk`, in order; rejects with the native side's line when no capture could start. `onEnded` hears, after the
 * last chunk, that the microphone went away on its own: the recording is shorter than the time it ran.
 */
export async function openNativeMicrophone(
  use: MicrophoneUse,
  deviceId: string | null,
  onChunk: (samples: Int16Array) => void,
  onEnded: () => void = () => {}
): Promise<NativeMicrophone> {
  // Chunks and the end can come before the start's answer names its capture: they wait for it, in order, and those
  // of another capture (one that was stopping) are dropped.
  let captureId: number | null = null;
  let early: [unknown, Int16Array | null][] = [];
  let open = true;
  const heard = (from: unknown, samples: Int16Array | null) => {
    if (captureId === null) early.push([from, samples]);
    else if (from !== captureId) return;
    else if (samples) onChunk(samples);
    else onEnded();
  };
  const unlistenAudio = await listen(MICROPHONE_AUDIO_EVENT, (payload) => {
    if (!open || !isRecord(payload) || typeof payload.audioBase64 !== 'string') return;
    const samples = pcm16FromBase64(payload.audioBase64);
    if (samples) heard(payload.captureId, samples);
  });
  const unlistenEnd = await listen(MICROPHONE_ENDED_EVENT, (payload) => {
    if (open && isRecord(payload)) heard(payload.captureId, null);
  }).catch((error: unknown) => {
    unlistenAudio();
    throw error;
  });
  const unlisten = () => {
    unlistenAudio();
    unlistenEnd();
  };
  let answer: unknown;
  try {
    answer = await invoke('start_page_microphone', { use, microphoneDeviceId: deviceId?.trim() || null });
  } catch (error) {
    unlisten();
    throw error;
  }
  const id = isRecord(answer) && typeof answer.captureId === 'number' ? answer.captureId : null;
  if (!isRecord(answer) || id === null) {
    unlisten();
    // No line of the native side's to show: the caller's default says it.
    throw new Error('');
  }
  captureId = id;
  for (const [from, samples] of early.splice(0)) heard(from, samples);
  let closing: Promise<void> | null = null;
  const close = async () => {
    // The native side sends the last chunks before it answers the stop.
    await invoke('stop_page_microphone', { captureId: id }).catch(() => {});
    open = false;
    unlisten();
  };
  return {
    sampleRate: typeof answer.sampleRateHz === 'number' ? answer.sampleRateHz : 16_000,
    deviceName: typeof answer.deviceName === 'string' ? answer.deviceName : '',
    close: () => (closing ??= close())
  };
}
