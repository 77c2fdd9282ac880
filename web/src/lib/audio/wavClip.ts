/**
 * A recording kept as 16-bit mono PCM, as the native microphone sends it, and handed out as a WAV clip: the form
 * every recorded clip a page sends (a dictation's, a voice note's, a spoken question's) takes.
 */

export const WAV_TYPE = 'audio/wav';
const HEADER_BYTES = 44;

/** A RIFF/WAVE file of 16-bit mono samples at the given rate. */
export function encodeWav(samples: Int16Array, sampleRate: number): Uint8Array<ArrayBuffer> {
  const dataBytes = samples.length * 2;
  const bytes = new Uint8Array(HEADER_BYTES + dataBytes);
  const view = new DataView(bytes.buffer);
  const text = (offset: number, value: string) => [...value].forEach((char, index) => view.setUint8(offset + index, char.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, dataBytes, true);
  for (let index = 0; index < samples.length; index += 1) view.setInt16(HEADER_BYTES + index * 2, samples[index], true);
  return bytes;
}

export interface AudioClip {
  blob: Blob;
  type: string;
  durationMs: number;
  size: number;
}

/** Collects chunks of 16-bit samples as they are recorded; `clip()` answers the recording so far. */
export class PcmClipRecorder {
  private chunks: Int16Array[] = [];
  private count = 0;

  constructor(readonly sampleRate: number) {}

  push(chunk: Int16Array): void {
    if (chunk.length === 0) return;
    this.chunks.push(chunk);
    this.count += chunk.length;
  }

  get sampleCount(): number {
    return this.count;
  }

  clip(): AudioClip {
    const samples = new Int16Array(this.count);
    let offset = 0;
    for (const chunk of this.chunks) {
      samples.set(chunk, offset);
      offset += chunk.length;
    }
    const bytes = encodeWav(samples, this.sampleRate);
    return { blob: new Blob([bytes], { type: WAV_TYPE }), type: WAV_TYPE, durationMs: (this.count * 1000) / this.sampleRate, size: bytes.length };
  }

  clear(): void {
    this.chunks = [];
    this.count = 0;
  }
}
