import { invoke } from '$lib/bridge/native';
import { MICROPHONE_DISCONNECTED, openNativeMicrophone, type NativeMicrophone } from '$lib/audio/nativeMicrophone';
import { errorMessageOf } from '$lib/errors/errorText';
import { RESTING_BARS, meterBars, meterLevel } from './capture';

const METER_FAILED = 'Voro could not open the microphone.';
/** A check that lost its microphone asks for it again this often, until it has it or the user stops it. */
export const METER_RETRY_MS = 2_000;

/**
 * The Capture section's microphone check: the saved input's level, drawn as seven bars from each chunk the native
 * microphone sends (ten a second). Every start and stop counts the attempt up: a microphone that opens for an
 * older attempt is closed again and its chunks are not drawn. A check whose microphone could not open or went away
 * says so and tries again by itself, so it comes back with the device or the sound server without a click.
 */
export class LevelMeter {
  on = $state(false);
  level = $state(0);
  bars = $state<number[]>([...RESTING_BARS]);
  error = $state<string | null>(null);

  #microphone: NativeMicrophone | null = null;
  #attempt = 0;
  #retry: ReturnType<typeof setTimeout> | null = null;

  async toggle(deviceId: string | null): Promise<void> {
    if (this.on) this.stop();
    else await this.start(deviceId);
  }

  async start(deviceId: string | null): Promise<void> {
    if (this.on) return;
    this.#cancelRetry();
    this.error = null;
    await this.#open(deviceId, ++this.#attempt);
  }

  /** Opens the microphone for `attempt`; the error of a lost one stays shown while it is tried again. */
  async #open(deviceId: string | null, attempt: number): Promise<void> {
    const draw = (samples: Int16Array) => {
      if (attempt !== this.#attempt) return;
      this.level = meterLevel(samples);
      this.bars = meterBars(this.level);
    };
    const ended = () => {
      if (attempt === this.#attempt) this.#lost(deviceId, MICROPHONE_DISCONNECTED);
    };
    try {
      const microphone = await openNativeMicrophone('level', deviceId, draw, ended);
      if (attempt !== this.#attempt) {
        void microphone.close();
        return;
      }
      this.#microphone = microphone;
      this.on = true;
      this.error = null;
      invoke('set_mic_owner', { owner: 'assistant' }).catch(() => {});
    } catch (error) {
      if (attempt !== this.#attempt) return;
      this.#lost(deviceId, errorMessageOf(error) || METER_FAILED);
    }
  }

  #lost(deviceId: string | null, text: string): void {
    this.stop();
    this.error = text;
    const attempt = this.#attempt;
    this.#retry = setTimeout(() => {
      this.#retry = null;
      if (attempt === this.#attempt) void this.#open(deviceId, attempt);
    }, METER_RETRY_MS);
  }

  #cancelRetry(): void {
    if (this.#retry !== null) clearTimeout(this.#retry);
    this.#retry = null;
  }

  stop(): void {
    const wasOn = this.on;
    this.#attempt += 1;
    this.#cancelRetry();
    void this.#microphone?.close();
    this.#microphone = null;
    this.on = false;
    this.level = 0;
    this.bars = [...RESTING_BARS];
    if (wasOn) invoke('set_mic_owner', { owner: 'none' }).catch(() => {});
  }
}
