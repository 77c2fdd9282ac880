import { floatToPcm16 } from './pcm';
import { PcmClipRecorder, WAV_TYPE } from './wavClip';

/**
 * Records a microphone stream into one audio file. The web view's media recorder is used when it can build one;
 * the Linux desktop web view usually cannot (no codecs), and then the samples are kept as a WAV clip instead.
 */
export interface ClipRecording {
  /** Stops and answers the recorded file; an empty blob when nothing was recorded. */
  stop(): Promise<Blob>;
  /** Stops at once and drops whatever was recorded. */
  discard(): void;
}

const DEFAULT_TYPE = 'audio/webm';
const BUFFER_FRAMES = 1_024;

function mediaRecorderFor(stream: MediaStream): MediaRecorder | null {
  if (typeof MediaRecorder === 'undefined') return null;
  try {
    return new MediaRecorder(stream);
  } catch {
    return null;
  }
}

function withMediaRecorder(recorder: MediaRecorder): ClipRecording {
  const chunks: Blob[] = [];
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  };
  recorder.start();
  return {
    stop: () =>
      new Promise((resolve) => {
        const finish = () => resolve(new Blob(chunks, { type: recorder.mimeType || DEFAULT_TYPE }));
        if (recorder.state === 'inactive') return finish();
        recorder.onstop = finish;
        recorder.stop();
      }),
    discard: () => {
      recorder.ondataavailable = null;
      recorder.onstop = null;
      if (recorder.state !== 'inactive') recorder.stop();
      chunks.length = 0;
    }
  };
}

function withWavClip(stream: MediaStream): ClipRecording {
  const context = new AudioContext();
  const source = context.createMediaStreamSource(stream);
  const processor = context.createScriptProcessor(BUFFER_FRAMES, 1, 1);
  const silent = context.createGain();
  silent.gain.value = 0;
  const clip = new PcmClipRecorder(Math.round(context.sampleRate));
  processor.onaudioprocess = (event) => clip.push(floatToPcm16(event.inputBuffer.getChannelData(0)));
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
      close();
      // A clip without samples is only a header: it counts as no recording.
      return clip.sampleCount === 0 ? new Blob([], { type: WAV_TYPE }) : clip.clip().blob;
    },
    discard: () => {
      close();
      clip.clear();
    }
  };
}

export function recordClip(stream: MediaStream): ClipRecording {
  const recorder = mediaRecorderFor(stream);
  return recorder ? withMediaRecorder(recorder) : withWavClip(stream);
}
