import { floatToPcm16 } from '$lib/audio/pcm';
import { startClipRecorder } from '$lib/audio/clipRecorder';
import { WAV_TYPE } from '$lib/audio/wavClip';

/**
 * A spoken question recorded into one file. The samples are read from the stream for the clip recorder, which
 * keeps them only where the web view builds no media recorder.
 */
export interface ChatRecording {
  /** Stops and answers the recorded file; an empty blob when nothing was recorded. */
  stop(): Promise<Blob>;
  /** Stops at once and drops whatever was recorded. */
  discard(): void;
}

const BUFFER_FRAMES = 1_024;

export function recordChatClip(stream: MediaStream): ChatRecording {
  const context = new AudioContext();
  const source = context.createMediaStreamSource(stream);
  const processor = context.createScriptProcessor(BUFFER_FRAMES, 1, 1);
  const silent = context.createGain();
  silent.gain.value = 0;
  const recorder = startClipRecorder(stream, Math.round(context.sampleRate));
  processor.onaudioprocess = (event) => recorder.push(floatToPcm16(event.inputBuffer.getChannelData(0)));
  source.connect(processor);
  processor.connect(silent);
  silent.connect(context.destination);
  const close = () => {
    processor.onaudioprocess = null;
    source.disconnect();
    processor.disconnect();
    void context.close().catch(() => {});
  };
  return {
    stop: async () => {
      const clip = await recorder.finish();
      close();
      // A clip of no samples is only a header: it counts as no recording.
      return clip.type === WAV_TYPE && clip.durationMs === 0 ? new Blob([], { type: WAV_TYPE }) : clip.blob;
    },
    discard: () => {
      recorder.discard();
      close();
    }
  };
}
