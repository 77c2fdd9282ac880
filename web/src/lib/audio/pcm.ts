/** 16-bit PCM helpers shared by the audio lanes that send microphone audio to the native side. */

/** Float samples to signed 16-bit: clamped to [−1, 1], negatives scaled by 32,768 and the rest by 32,767. */
export function floatToPcm16(samples: ArrayLike<number>): Int16Array {
  const out = new Int16Array(samples.length);
  for (let index = 0; index < samples.length; index += 1) {
    const sample = Math.max(-1, Math.min(1, samples[index]));
    out[index] = Math.trunc(sample < 0 ? sample * 32768 : sample * 32767);
  }
  return out;
}

/** Base64 of the bytes of a buffer, in pieces so a long chunk never overflows the argument list. */
export function bytesToBase64(buffer: ArrayBuffer | ArrayBufferView): string {
  const bytes = buffer instanceof ArrayBuffer ? new Uint8Array(buffer) : new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  let binary = '';
  for (let offset = 0; offset < bytes.length; offset += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(offset, offset + 0x8000));
  }
  return btoa(binary);
}
