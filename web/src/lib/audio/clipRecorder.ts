import { PcmClipRecorder, type AudioClip } from './wavClip';

/**
 * The recording behind a dictation, a voice note or a spoken message. The web view's media recorder records when
 * one can be built on the stream; the desktop web view on Linux builds none without extra codecs, so the recording
 * is then kept as the 16-bit samples the caller already reads from the same stream and handed out as a WAV clip.
 */
export interface ClipRecorder {
  /** Samples read from the recorded stream; kept only when no media recorder records. */
  push(samples: Int16Array): void;
  /** Stops recording and answers the clip: its blob, type, length and size. */
  finish(): Promise<AudioClip>;
  /** Stops recording and drops what was recorded. */
  discard(): void;
}

export const MEDIA_RECORDER_DEFAULT_TYPE = 'audio/webm';

export function startClipRecorder(stream: MediaStream, sampleRate: number, now: () => number = Date.now): ClipRecorder {
  if (typeof MediaRecorder === 'function') {
    try {
      const recorder = new MediaRecorder(stream);
      recorder.start();
      return new MediaClipRecorder(recorder, now);
    } catch {
      // A recorder that cannot be built or started leaves the samples to record.
    }
  }
  return new SampleClipRecorder(sampleRate);
}

class SampleClipRecorder implements ClipRecorder {
  private readonly samples: PcmClipRecorder;

  constructor(sampleRate: number) {
    this.samples = new PcmClipRecorder(sampleRate);
  }

  push(samples: Int16Array): void {
    this.samples.push(samples);
  }

  finish(): Promise<AudioClip> {
    return Promise.resolve(this.samples.clip());
  }

  discard(): void {
    this.samples.clear();
  }
}

class MediaClipRecorder implements ClipRecorder {
  private readonly chunks: Blob[] = [];
  private readonly startedAt: number;
  private readonly stopped: Promise<void>;

  constructor(
    private readonly recorder: MediaRecorder,
    private readonly now: () => number
  ) {
    this.startedAt = now();
    recorder.addEventListener('dataavailable', (event) => {
      if (event.data.size > 0) this.chunks.push(event.data);
    });
    this.stopped = new Promise((resolve) => recorder.addEventListener('stop', () => resolve(), { once: true }));
  }

  push(): void {}

  async finish(): Promise<AudioClip> {
    const durationMs = this.now() - this.startedAt;
    if (this.recorder.state !== 'inactive') this.recorder.stop();
    await this.stopped;
    const type = this.recorder.mimeType || MEDIA_RECORDER_DEFAULT_TYPE;
    const blob = new Blob(this.chunks, { type });
    return { blob, type, durationMs, size: blob.size };
  }

  discard(): void {
    this.chunks.length = 0;
    if (this.recorder.state !== 'inactive') this.recorder.stop();
  }
}
