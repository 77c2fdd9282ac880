import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';
import { classifyMicPlacement, chosenInputPlacement, openMicrophone, selectedDevices, streamLabel } from '$lib/audio/microphone';
import { bytesToBase64, floatToPcm16 } from '$lib/audio/pcm';
import { setMicOwner, warn } from '../notchPage.svelte';
import { microphoneErrorText } from './callRules';
import type { StreamTarget } from './liveSignals.svelte';

/**
 * The rep's lane of a live call: the native capture when the platform offers it, else the microphone recorded in
 * this web view and sent as 16-bit chunks. One attempt counts at a time; a stop makes every pending step of an older
 * attempt end silently and undo what it started.
 */

export const NO_AUDIO_TEXT = 'Voro is not receiving microphone audio. Check the selected input device and microphone access, then retry.';
const NO_AUDIO_MS = 4_000;
const SCRIPT_BUFFER_FRAMES = 4_096;
const NATIVE_RATE = 16_000;

export interface MicrophoneHost {
  /** Whether the account and the call are still those of the target. */
  isCurrent(target: StreamTarget): boolean;
  /** The lane's own problem changed (null clears it); the host shows it and publishes the capture state. */
  setMicrophoneError(text: string | null): void;
  /** A send failed or the microphone went away: the call fails with this text. */
  failCall(text: string): void;
}

export class CallMicrophoneError extends Error {
  constructor(
    message: string,
    readonly permissionDenied: boolean
  ) {
    super(message);
  }
}

interface WebCapture {
  stream: MediaStream;
  context: AudioContext;
  source: MediaStreamAudioSourceNode;
  node: AudioWorkletNode | ScriptProcessorNode;
  gain: GainNode | null;
}

export class CallMicrophone {
  private attempt = 0;
  private native: StreamTarget | null = null;
  private pendingNativeStop: Promise<void> | null = null;
  private web: WebCapture | null = null;
  private watchdog: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly host: MicrophoneHost) {}

  get running(): boolean {
    return this.native !== null || this.web !== null;
  }

  get webRunning(): boolean {
    return this.web !== null;
  }

  async start(target: StreamTarget): Promise<void> {
    if (this.running) return;
    const attempt = ++this.attempt;
    const stale = () => attempt !== this.attempt || !this.host.isCurrent(target);
    await this.pendingNativeStop;
    if (stale()) return;
    const deviceId = (await selectedDevices()).microphoneDeviceId;
    const voiceFocus = await chosenInputPlacement(deviceId).catch(() => null);
    if (stale()) return;

    let reason: string;
    try {
      await invoke('live_call_stream_set_rep_sample_rate', { sampleRate: NATIVE_RATE, voiceFocus, ...ids(target) });
      await invoke('live_call_stream_wait_transcription_ready', { ...ids(target), source: 'rep' });
      const answer = await invoke('start_native_microphone_capture', { ...ids(target), microphoneDeviceId: deviceId });
      const active = isRecord(answer) && answer.active === true;
      if (stale()) {
        if (active) invoke('stop_native_microphone_capture', ids(target)).catch(() => {});
        return;
      }
      if (active) {
        this.native = target;
        this.host.setMicrophoneError(null);
        setMicOwner('call');
        return;
      }
      reason = (isRecord(answer) && typeof answer.reason === 'string' ? answer.reason.trim() : '') || 'native capture did not start';
    } catch (error) {
      if (stale()) return;
      reason = errorMessageOf(error);
    }

    try {
      await this.startWeb(target, deviceId, stale);
    } catch (error) {
      if (stale()) return;
      const text = errorMessageOf(error);
      const permissionDenied = error instanceof CallMicrophoneError && error.permissionDenied;
      this.stop();
      throw new CallMicrophoneError(`Microphone capture could not start. Native capture: ${reason}. ${text || 'Web compatibility capture unavailable'}`, permissionDenied);
    }
  }

  private async startWeb(target: StreamTarget, deviceId: string | null, stale: () => boolean): Promise<void> {
    let stream: MediaStream;
    try {
      stream = await openMicrophone(deviceId);
    } catch (error) {
      const mapped = microphoneErrorText(error);
      throw new CallMicrophoneError(mapped.permissionDenied ? mapped.text : `Web microphone pipeline failed: ${mapped.text}`, mapped.permissionDenied);
    }
    if (stale()) {
      stream.getTracks().forEach((track) => track.stop());
      return;
    }
    setMicOwner('call');
    const context = new AudioContext();
    const source = context.createMediaStreamSource(stream);
    this.web = { stream, context, source, node: null as unknown as AudioWorkletNode, gain: null };
    try {
      await invoke('live_call_stream_set_rep_sample_rate', {
        sampleRate: Math.round(context.sampleRate),
        voiceFocus: classifyMicPlacement(streamLabel(stream)),
        ...ids(target)
      });
      await invoke('live_call_stream_wait_transcription_ready', { ...ids(target), source: 'rep' });
    } catch (error) {
      warn('rep transcription preparation failed', error);
      throw new CallMicrophoneError(`Web microphone pipeline failed: ${errorMessageOf(error)}`, false);
    }
    if (stale()) return;

    const send = (chunk: Int16Array) => this.sendChunk(target, chunk, stale);
    this.web.node = await this.connectProcessor(context, source, send);
    this.startWatchdog();
    if (context.state === 'suspended') await context.resume();
    if (context.state !== 'running') throw new CallMicrophoneError(`Web microphone pipeline failed: microphone audio context did not start (state: ${context.state})`, false);
    for (const track of stream.getTracks()) {
      track.addEventListener('ended', () => {
        if (this.web?.stream !== stream || stale()) return;
        this.stop();
        this.host.failCall('Microphone was disconnected.');
      });
    }
    this.host.setMicrophoneError(null);
  }

  private async connectProcessor(context: AudioContext, source: MediaStreamAudioSourceNode, send: (chunk: Int16Array) => void) {
    try {
      await context.audioWorklet.addModule('/pcm-native-worklet.js');
      const node = new AudioWorkletNode(context, 'pcm-native');
      node.port.onmessage = (message: MessageEvent<ArrayBuffer>) => send(new Int16Array(message.data));
      source.connect(node);
      return node;
    } catch (error) {
      warn('AudioWorklet unavailable; using PCM compatibility processor', error);
    }
    const processor = context.createScriptProcessor(SCRIPT_BUFFER_FRAMES, 1, 1);
    const gain = context.createGain();
    gain.gain.value = 0;
    const blockLength = Math.max(1, Math.round(context.sampleRate * 0.2));
    let queue: number[] = [];
    processor.onaudioprocess = (event) => {
      queue.push(...floatToPcm16(event.inputBuffer.getChannelData(0)));
      while (queue.length >= blockLength) {
        send(Int16Array.from(queue.slice(0, blockLength)));
        queue = queue.slice(blockLength);
      }
    };
    source.connect(processor);
    processor.connect(gain);
    gain.connect(context.destination);
    if (this.web) this.web.gain = gain;
    return processor;
  }

  private sendChunk(target: StreamTarget, chunk: Int16Array, stale: () => boolean): void {
    if (stale()) return;
    this.clearWatchdog();
    this.host.setMicrophoneError(null);
    // Chunks go out as they come: waiting for each answer would hold the audio back behind the slowest send.
    invoke('live_call_stream_send_audio', { audioBase64: bytesToBase64(chunk), ...ids(target) }).catch((error) => {
      if (stale()) return;
      this.stop();
      this.host.failCall(errorMessageOf(error));
      invoke('stop_system_audio_capture', ids(target)).catch(() => {});
      invoke('live_call_stream_stop', ids(target)).catch(() => {});
    });
  }

  private startWatchdog(): void {
    this.clearWatchdog();
    this.watchdog = setTimeout(() => {
      this.watchdog = null;
      this.host.setMicrophoneError(NO_AUDIO_TEXT);
    }, NO_AUDIO_MS);
  }

  private clearWatchdog(): void {
    if (this.watchdog !== null) clearTimeout(this.watchdog);
    this.watchdog = null;
  }

  stop(keepOwner = false): void {
    this.attempt += 1;
    const native = this.native;
    this.native = null;
    if (native) {
      this.pendingNativeStop = invoke('stop_native_microphone_capture', ids(native))
        .then(() => {}, (error) => warn('stop_native_microphone_capture failed', error))
        .finally(() => (this.pendingNativeStop = null));
    }
    this.clearWatchdog();
    const web = this.web;
    this.web = null;
    if (web) {
      if ('port' in web.node) web.node.port.onmessage = null;
      else web.node.onaudioprocess = null;
      web.node.disconnect();
      web.gain?.disconnect();
      web.source.disconnect();
      web.stream.getTracks().forEach((track) => track.stop());
      web.context.close().catch(() => {});
    }
    if (!keepOwner) setMicOwner('none');
  }
}

const ids = (target: StreamTarget) => ({ callId: target.callId, streamGeneration: target.streamGeneration });
