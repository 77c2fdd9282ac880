import { invoke, listen } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';

/**
 * The microphone recorded by the native side, heard as 16-bit mono chunks: the only way a page records. The web
 * view's own microphone connects to the sound server on the page's thread: a server that hangs would hold every
 * script of the page until it answered. The native side opens the device off its main thread within its own limit
 * and answers a failure with the line to show.
 */

export const MICROPHONE_AUDIO_EVENT = 'voro://microphone-audio';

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
 * `onChunk`, in order; rejects with the native side's line when no capture could start.
 */
export async function openNativeMicrophone(
  use: MicrophoneUse,
  deviceId: string | null,
  onChunk: (samples: Int16Array) => void
): Promise<NativeMicrophone> {
  // Chunks can come before the start's answer names its capture: they wait for it, and those of another capture
  // (one that was stopping) are dropped.
  let captureId: number | null = null;
  let early: [unknown, Int16Array][] = [];
  let open = true;
  const unlisten = await listen(MICROPHONE_AUDIO_EVENT, (payload) => {
    if (!open || !isRecord(payload) || typeof payload.audioBase64 !== 'string') return;
    const samples = pcm16FromBase64(payload.audioBase64);
    if (!samples) return;
    if (captureId === null) early.push([payload.captureId, samples]);
    else if (payload.captureId === captureId) onChunk(samples);
  });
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
  for (const [from, samples] of early) if (from === id) onChunk(samples);
  early = [];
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
