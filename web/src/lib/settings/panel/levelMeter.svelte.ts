import { invoke } from '$lib/bridge/native';
import { openMicrophone } from '$lib/audio/microphone';
import { errorMessageOf } from '$lib/errors/errorText';
import { RESTING_BARS, meterBars, meterLevel } from './capture';

const METER_FAILED = 'Voro could not open the microphone.';

/** The Capture section's microphone check: the saved input's level, drawn as seven bars each animation frame. */
export class LevelMeter {
  on = $state(false);
  level = $state(0);
  bars = $state<number[]>([...RESTING_BARS]);
  error = $state<string | null>(null);

  #stream: MediaStream | null = null;
  #context: AudioContext | null = null;
  #frame: number | null = null;

  async toggle(deviceId: string | null): Promise<void> {
    if (this.on) this.stop();
    else await this.start(deviceId);
  }

  async start(deviceId: string | null): Promise<void> {
    if (this.on) return;
    this.error = null;
    try {
      this.#stream = await openMicrophone(deviceId);
      this.#context = new AudioContext();
      const analyser = this.#context.createAnalyser();
      analyser.fftSize = 256;
      this.#context.createMediaStreamSource(this.#stream).connect(analyser);
      const bytes = new Uint8Array(analyser.fftSize);
      this.on = true;
      invoke('set_mic_owner', { owner: 'assistant' }).catch(() => {});
      const draw = () => {
        analyser.getByteTimeDomainData(bytes);
        this.level = meterLevel(bytes);
        this.bars = meterBars(this.level);
        this.#frame = requestAnimationFrame(draw);
      };
      draw();
    } catch (error) {
      this.stop();
      this.error = errorMessageOf(error) || METER_FAILED;
    }
  }

  stop(): void {
    const wasOn = this.on || this.#stream !== null;
    if (this.#frame !== null) cancelAnimationFrame(this.#frame);
    this.#frame = null;
    this.#stream?.getTracks().forEach((track) => track.stop());
    this.#stream = null;
    void this.#context?.close().catch(() => {});
    this.#context = null;
    this.on = false;
    this.level = 0;
    this.bars = [...RESTING_BARS];
    if (wasOn) invoke('set_mic_owner', { owner: 'none' }).catch(() => {});
  }
}
