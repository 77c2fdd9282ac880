import { invoke } from '$lib/bridge/native';
import { openNativeMicrophone, type NativeMicrophone } from '$lib/audio/nativeMicrophone';
import { errorMessageOf } from '$lib/errors/errorText';
import { RESTING_BARS, meterBars, meterLevel } from './capture';

const METER_FAILED = 'Voro could not open the microphone.';

/**
 * The Capture section's microphone check: the saved input's level, drawn as seven bars from each chunk the native
 * microphone sends (ten a second). Every start and stop counts the attempt up: a microphone that opens for an
 * older attempt is closed again and its chunks are not drawn.
 */
export class LevelMeter {
  on = $state(false);
  level = $state(0);
  bars = $state<number[]>([...RESTING_BARS]);
  error = $state<string | null>(null);

  #microphone: NativeMicrophone | null = null;
  #attempt = 0;

  async toggle(deviceId: string | null): Promise<void> {
    if (this.on) this.stop();
    else await this.start(deviceId);
  }

  async start(deviceId: string | null): Promise<void> {
    if (this.on) return;
    this.error = null;
    const attempt = ++this.#attempt;
    const draw = (samples: Int16Array) => {
      if (attempt !== this.#attempt) return;
      this.level = meterLevel(samples);
      this.bars = meterBars(this.level);
    };
    try {
      const microphone = await openNativeMicrophone('level', deviceId, draw);
      if (attempt !== this.#attempt) {
        void microphone.close();
        return;
      }
      this.#microphone = microphone;
      this.on = true;
      invoke('set_mic_owner', { owner: 'assistant' }).catch(() => {});
    } catch (error) {
      if (attempt !== this.#attempt) return;
      this.stop();
      this.error = errorMessageOf(error) || METER_FAILED;
    }
  }

  stop(): void {
    const wasOn = this.on;
    this.#attempt += 1;
    void this.#microphone?.close();
    this.#microphone = null;
    this.on = false;
    this.level = 0;
    this.bars = [...RESTING_BARS];
    if (wasOn) invoke('set_mic_owner', { owner: 'none' }).catch(() => {});
  }
}
