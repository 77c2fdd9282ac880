import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';
import { classifyMicPlacement, chosenInputPlacement, selectedDevices } from '$lib/audio/microphone';
import { MICROPHONE_DISCONNECTED, NO_MICROPHONE_AUDIO, openNativeMicrophone, type NativeMicrophone } from '$lib/audio/nativeMicrophone';
import { bytesToBase64 } from '$lib/audio/pcm';
import { setMicOwner, warn } from '../notchPage.svelte';
import { microphoneErrorText } from './callRules';
import type { StreamTarget } from './liveSignals.svelte';

/**
 * The rep's lane of a live call: the native capture when the platform offers it, else the compatibility capture:
 * the page's native microphone, heard here and sent on as 16-bit chunks (the page never opens a microphone itself,
 * which would hold it while a sound server hangs). One attempt counts at a time; a stop makes every pending step of
 * an older attempt end silently and undo what it started.
 */

const NO_AUDIO_MS = 4_000;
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

export class CallMicrophone {
  private attempt = 0;
  private native: StreamTarget | null = null;
  private pendingNativeStop: Promise<void> | null = null;
  private compatibility: NativeMicrophone | null = null;
  private watchdog: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly host: MicrophoneHost) {}

  get running(): boolean {
    return this.native !== null || this.compatibility !== null;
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
      await this.startCompatibility(target, deviceId, stale);
    } catch (error) {
      if (stale()) return;
      const text = errorMessageOf(error);
      const permissionDenied = error instanceof CallMicrophoneError && error.permissionDenied;
      this.stop();
      throw new CallMicrophoneError(`Microphone capture could not start. Native capture: ${reason}. ${text || 'Web compatibility capture unavailable'}`, permissionDenied);
    }
  }

  private async startCompatibility(target: StreamTarget, deviceId: string | null, stale: () => boolean): Promise<void> {
    // Chunks count once the lane knows their rate and is ready for them.
    let ready = false;
    let microphone: NativeMicrophone;
    try {
      microphone = await openNativeMicrophone(
        'call',
        deviceId,
        (chunk) => {
          if (ready) this.sendChunk(target, chunk, stale);
        },
        () => this.disconnected(target, stale)
      );
    } catch (error) {
      const mapped = microphoneErrorText(error);
      throw new CallMicrophoneError(mapped.permissionDenied ? mapped.text : `Web microphone pipeline failed: ${mapped.text}`, mapped.permissionDenied);
    }
    if (stale()) {
      void microphone.close();
      return;
    }
    setMicOwner('call');
    this.compatibility = microphone;
    try {
      await invoke('live_call_stream_set_rep_sample_rate', {
        sampleRate: microphone.sampleRate,
        voiceFocus: classifyMicPlacement(microphone.deviceName),
        ...ids(target)
      });
      await invoke('live_call_stream_wait_transcription_ready', { ...ids(target), source: 'rep' });
    } catch (error) {
      warn('rep transcription preparation failed', error);
      throw new CallMicrophoneError(`Web microphone pipeline failed: ${errorMessageOf(error)}`, false);
    }
    if (stale()) return;
    ready = true;
    this.startWatchdog();
    this.host.setMicrophoneError(null);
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

  /** The microphone went away under the call: the lane fails rather than send a rep who went silent. */
  private disconnected(target: StreamTarget, stale: () => boolean): void {
    if (stale()) return;
    this.stop();
    this.host.failCall(MICROPHONE_DISCONNECTED);
    invoke('stop_system_audio_capture', ids(target)).catch(() => {});
  }

  private startWatchdog(): void {
    this.clearWatchdog();
    this.watchdog = setTimeout(() => {
      this.watchdog = null;
      this.host.setMicrophoneError(NO_MICROPHONE_AUDIO);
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
    void this.compatibility?.close();
    this.compatibility = null;
    if (!keepOwner) setMicOwner('none');
  }
}

const ids = (target: StreamTarget) => ({ callId: target.callId, streamGeneration: target.streamGeneration });
