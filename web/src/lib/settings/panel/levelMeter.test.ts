import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeScenario } from '../../../../tests/fake-native';
import { contractAnswer } from '../../../../tests/contracts';
import { settle } from '../../../../tests/settle';
import { bytesToBase64 } from '$lib/audio/pcm';
import { MICROPHONE_AUDIO_EVENT, MICROPHONE_DISCONNECTED, MICROPHONE_ENDED_EVENT } from '$lib/audio/nativeMicrophone';
import { eventPayload } from '../../../../tests/contracts';
import { RESTING_BARS } from './capture';
import { LevelMeter, METER_RETRY_MS } from './levelMeter.svelte';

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
  afterEach(() => vi.useRealTimers());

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

  // The sound server was away at the click, or went away under the check: the check says so and, once the
  // microphone is back, runs again without a click; a stop ends the tries.
  it.each([
    ['could not start', answer('start_page_microphone#sound_server_silent')],
    ['went away', null]
  ])('tries the microphone again by itself after it %s', async (_case, failed) => {
    vi.useFakeTimers();
    const turns = async (ms = 30) => vi.advanceTimersByTimeAsync(ms);
    const away = answer('start_page_microphone#sound_server_silent');
    const back = answer('start_page_microphone#started');
    const { fake, hear, meter } = meterWith();
    if (failed) fake.script({ start_page_microphone: [failed, away, back] });
    const starting = meter.start('usb-1');
    await turns();
    await starting;
    if (!failed) {
      expect(meter.on).toBe(true);
      fake.script({ start_page_microphone: [away, back] });
      fake.push(MICROPHONE_ENDED_EVENT, eventPayload('microphone-ended#ended').payload);
      await turns();
    }
    const line = failed && 'error' in failed ? failed.error : MICROPHONE_DISCONNECTED;
    expect([meter.on, meter.error]).toEqual([false, line]);
    // Still away at the first try, which says why; back at the second.
    await turns(METER_RETRY_MS);
    expect([meter.on, meter.error]).toEqual([false, 'error' in away ? away.error : null]);
    await turns(METER_RETRY_MS);
    expect([meter.on, meter.error]).toEqual([true, null]);
    hear(1_000);
    await turns();
    expect(meter.level).toBeGreaterThan(0);
    meter.stop();
    const starts = fake.callsOf('start_page_microphone');
    await turns(METER_RETRY_MS * 3);
    expect(fake.callsOf('start_page_microphone')).toEqual(starts);
    expect(starts.map((args) => args.microphoneDeviceId)).toEqual(['usb-1', 'usb-1', 'usb-1']);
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
