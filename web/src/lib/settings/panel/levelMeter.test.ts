import { describe, expect, it } from 'vitest';
import { installFakeNative, type FakeScenario } from '../../../../tests/fake-native';
import { contractAnswer } from '../../../../tests/contracts';
import { settle } from '../../../../tests/settle';
import { bytesToBase64 } from '$lib/audio/pcm';
import { MICROPHONE_AUDIO_EVENT } from '$lib/audio/nativeMicrophone';
import { RESTING_BARS } from './capture';
import { LevelMeter } from './levelMeter.svelte';

const answer = (reference: string) => contractAnswer(reference).answer;

function meterWith(commands: FakeScenario['commands'] = {}) {
  const fake = installFakeNative({
    commands: {
      start_page_microphone: answer('start_page_microphone#started'),
      stop_page_microphone: { result: null },
      set_mic_owner: { result: null },
      ...commands
    }
  });
  const hear = (value: number) =>
    fake.push(MICROPHONE_AUDIO_EVENT, { captureId: 1, audioBase64: bytesToBase64(new Int16Array(1_600).fill(value)) });
  return { fake, hear, meter: new LevelMeter() };
}

describe('microphone level meter', () => {
  it('draws the level of each chunk of the native microphone and gives the microphone back when stopped', async () => {
    const { fake, hear, meter } = meterWith();
    await meter.toggle('usb-1');
    expect([meter.on, fake.callsOf('start_page_microphone')]).toEqual([true, [{ use: 'level', microphoneDeviceId: 'usb-1' }]]);
    hear(1_000);
    await settle();
    expect(meter.level).toBeCloseTo((1_000 / 32_768) * 4.2, 5);
    expect(meter.bars).not.toEqual(RESTING_BARS);
    meter.stop();
    hear(20_000);
    await settle();
    expect([meter.on, meter.level, meter.bars]).toEqual([false, 0, RESTING_BARS]);
    expect(fake.callsOf('stop_page_microphone')).toEqual([{ captureId: 1 }]);
    expect(fake.callsOf('set_mic_owner')).toEqual([{ owner: 'assistant' }, { owner: 'none' }]);
  });

  it.each(['no_microphone', 'sound_server_silent'])('shows the native line when the microphone cannot start (%s)', async (reason) => {
    const failed = answer(`start_page_microphone#${reason}`);
    const { fake, meter } = meterWith({ start_page_microphone: failed });
    await meter.start(null);
    expect([meter.on, meter.error]).toEqual([false, 'error' in failed ? failed.error : null]);
    expect(fake.callsOf('set_mic_owner')).toEqual([]);
  });

  it('closes a microphone that opened after the check was stopped, and draws none of it', async () => {
    const { fake, hear, meter } = meterWith({ start_page_microphone: { ...answer('start_page_microphone#started'), afterMs: 30 } });
    const starting = meter.start(null);
    await settle(3);
    meter.stop();
    hear(20_000);
    await starting;
    await settle();
    expect([meter.on, meter.level, meter.error]).toEqual([false, 0, null]);
    expect(fake.callsOf('stop_page_microphone')).toEqual([{ captureId: 1 }]);
    expect(fake.callsOf('set_mic_owner')).toEqual([]);
  });
});
