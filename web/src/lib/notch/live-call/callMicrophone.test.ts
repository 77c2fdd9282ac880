import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeScenario } from '../../../../tests/fake-native';
import { contractAnswer } from '../../../../tests/contracts';
import { settle } from '../../../../tests/settle';
import { bytesToBase64 } from '$lib/audio/pcm';
import { MICROPHONE_AUDIO_EVENT, MICROPHONE_DISCONNECTED, MICROPHONE_ENDED_EVENT } from '$lib/audio/nativeMicrophone';
import { CallMicrophone, CallMicrophoneError } from './callMicrophone';

const answer = (reference: string) => contractAnswer(reference).answer;
const quiet = { result: null };
const target = { callId: 'c1', streamGeneration: 7 };

/** A call whose native rep capture the platform does not offer, so the lane falls back to the page microphone. */
function laneWith(commands: FakeScenario['commands'] = {}) {
  const getUserMedia = vi.fn();
  vi.stubGlobal('navigator', { ...navigator, mediaDevices: { getUserMedia } });
  const fake = installFakeNative({
    commands: {
      get_app_preferences: { result: { microphone_device_id: 'usb-1' } },
      list_audio_input_devices: { result: [] },
      live_call_stream_set_rep_sample_rate: quiet,
      live_call_stream_wait_transcription_ready: quiet,
      start_native_microphone_capture: answer('start_native_microphone_capture#inactive'),
      start_page_microphone: answer('start_page_microphone#started'),
      stop_page_microphone: quiet,
      live_call_stream_send_audio: quiet,
      stop_system_audio_capture: quiet,
      set_mic_owner: quiet,
      notch_log: quiet,
      ...commands
    }
  });
  const host = { isCurrent: () => true, setMicrophoneError: vi.fn(), failCall: vi.fn() };
  const lane = new CallMicrophone(host);
  const hear = (samples: Int16Array) => fake.push(MICROPHONE_AUDIO_EVENT, { captureId: 1, audioBase64: bytesToBase64(samples) });
  return { fake, host, lane, hear, getUserMedia };
}

describe('the call microphone compatibility capture', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('records the page microphone natively and sends its chunks to the call, never opening the page\'s own', async () => {
    const { fake, lane, hear, getUserMedia } = laneWith();
    await lane.start(target);
    expect(lane.running).toBe(true);
    expect(fake.callsOf('start_page_microphone')).toEqual([{ use: 'call', microphoneDeviceId: 'usb-1' }]);
    // The rate of the native capture, and the class of the input it names.
    expect(fake.callsOf('live_call_stream_set_rep_sample_rate').at(-1)).toEqual({ sampleRate: 16_000, voiceFocus: 'far-field', ...target });
    const chunk = Int16Array.of(1, -2, 3);
    hear(chunk);
    await settle();
    expect(fake.callsOf('live_call_stream_send_audio')).toEqual([{ audioBase64: bytesToBase64(chunk), ...target }]);
    lane.stop();
    await settle();
    expect([lane.running, fake.callsOf('stop_page_microphone')]).toEqual([false, [{ captureId: 1 }]]);
    expect(fake.callsOf('set_mic_owner')).toEqual([{ owner: 'call' }, { owner: 'none' }]);
    expect(getUserMedia).not.toHaveBeenCalled();
  });

  it('fails with both reasons when the sound server does not answer the page microphone either', async () => {
    const { lane, getUserMedia } = laneWith({ start_page_microphone: answer('start_page_microphone#sound_server_silent') });
    const started = lane.start(target);
    await expect(started).rejects.toBeInstanceOf(CallMicrophoneError);
    await expect(started).rejects.toThrow(
      'Microphone capture could not start. Native capture: native microphone capture is not available on this platform. ' +
        'Web microphone pipeline failed: Microphone unavailable — check the sound settings.'
    );
    expect([lane.running, getUserMedia.mock.calls.length]).toEqual([false, 0]);
  });

  it('fails the call when the page microphone goes away under it, and sends nothing after', async () => {
    const { fake, host, lane, hear } = laneWith();
    await lane.start(target);
    fake.push(MICROPHONE_ENDED_EVENT, { captureId: 1 });
    await settle();
    expect(host.failCall).toHaveBeenCalledWith(MICROPHONE_DISCONNECTED);
    expect([lane.running, fake.callsOf('stop_page_microphone'), fake.callsOf('stop_system_audio_capture')]).toEqual([false, [{ captureId: 1 }], [target]]);
    hear(Int16Array.of(1, 2));
    await settle();
    expect(fake.callsOf('live_call_stream_send_audio')).toEqual([]);
  });

  it('closes a page microphone that opened after the lane was stopped', async () => {
    const { fake, lane } = laneWith({ start_page_microphone: { ...answer('start_page_microphone#started'), afterMs: 30 } });
    const starting = lane.start(target);
    await vi.waitFor(() => expect(fake.callsOf('start_page_microphone')).toHaveLength(1));
    lane.stop();
    await starting;
    await vi.waitFor(() => expect(fake.callsOf('stop_page_microphone')).toEqual([{ captureId: 1 }]));
    expect([lane.running, fake.callsOf('live_call_stream_send_audio')]).toEqual([false, []]);
  });
});
