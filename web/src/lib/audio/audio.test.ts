import { describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { installFakeNative } from '../../../tests/fake-native';
import { classifyMicPlacement, isDeviceConstraintError, listAudioInputs, openMicrophone } from './microphone';
import { readAudioDevicesChanged } from '$lib/bridge/events';
import { eventPayload } from '../../../tests/contracts';

describe('microphone placement', () => {
  it.each([
    ['', null],
    ['USB Audio CODEC', null],
    ['MacBook Pro Microphone', 'far-field'],
    ["Dana's AirPods Pro (built-in)", 'near-field'],
    ['  Jabra Evolve2  ', 'near-field']
  ])('%s is %s', (label, placement) => {
    expect(classifyMicPlacement(label)).toBe(placement);
  });
});

describe('opening the microphone', () => {
  it.each([
    [{ name: 'OverconstrainedError' }, true],
    [new Error('Invalid   constraint'), true],
    [new Error('Requested deviceId not available'), true],
    [new Error('Permission denied'), false]
  ])('treats %o as a device failure: %s', (error, expected) => {
    expect(isDeviceConstraintError(error)).toBe(expected);
  });

  it('falls back to the default microphone when the chosen one is gone', async () => {
    const stream = { id: 'default' };
    const getUserMedia = vi.fn().mockRejectedValueOnce({ name: 'NotFoundError' }).mockResolvedValueOnce(stream);
    vi.stubGlobal('navigator', { mediaDevices: { getUserMedia } });
    await expect(openMicrophone(' usb-1 ')).resolves.toBe(stream);
    expect(getUserMedia.mock.calls.map(([constraints]) => constraints.audio.deviceId)).toEqual([{ exact: 'usb-1' }, undefined]);
    expect(getUserMedia.mock.calls[0][0].audio).toMatchObject({ echoCancellation: false, channelCount: 1 });
    vi.unstubAllGlobals();
  });

  it('lists the web view\'s own inputs when the native list fails, never asking for the microphone', async () => {
    installFakeNative({ commands: { list_audio_input_devices: { error: 'unsupported' } } });
    const getUserMedia = vi.fn();
    vi.stubGlobal('navigator', {
      mediaDevices: {
        getUserMedia,
        enumerateDevices: vi.fn().mockResolvedValue([
          { kind: 'audioinput', deviceId: 'default', label: 'Default' },
          { kind: 'audioinput', deviceId: 'a', label: ' Headset ' },
          { kind: 'audioinput', deviceId: 'a', label: 'Headset' },
          { kind: 'audiooutput', deviceId: 'o', label: 'Speakers' },
          { kind: 'audioinput', deviceId: 'b', label: '' }
        ])
      }
    });
    await expect(listAudioInputs()).resolves.toEqual([
      { deviceId: 'a', label: 'Headset', isDefault: false },
      { deviceId: 'b', label: 'Microphone 2', isDefault: false }
    ]);
    expect(getUserMedia).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  it('reads the device-change event as an object with a kind', () => {
    expect(readAudioDevicesChanged(eventPayload('audio-devices-changed#speaker').payload)).toBe('speaker');
    expect(readAudioDevicesChanged('microphone')).toBeNull();
    expect(readAudioDevicesChanged({ kind: 'camera' })).toBeNull();
  });
});

describe('PCM worklet', () => {
  function loadWorklet(sampleRate: number) {
    const posted: ArrayBuffer[] = [];
    let Processor: new () => { process(inputs: Float32Array[][]): boolean; port: unknown } = class {} as never;
    const source = readFileSync(join(process.cwd(), 'static', 'pcm-native-worklet.js'), 'utf8');
    runInNewContext(source, {
      sampleRate,
      Math,
      Int16Array,
      AudioWorkletProcessor: class {
        port = { postMessage: (buffer: ArrayBuffer) => posted.push(buffer) };
      },
      registerProcessor: (name: string, processor: typeof Processor) => {
        expect(name).toBe('pcm-native');
        Processor = processor;
      }
    });
    return { processor: new Processor(), posted };
  }

  it.each([
    [48_000, 9_600],
    [44_100, 8_820],
    [16_000, 3_200]
  ])('posts 200 ms blocks at %i Hz (%i samples)', (rate, block) => {
    const { processor, posted } = loadWorklet(rate);
    for (let index = 0; index < Math.ceil((block * 2) / 128); index += 1) processor.process([[new Float32Array(128).fill(0.5)]]);
    expect(posted.map((buffer) => buffer.byteLength)).toEqual([block * 2, block * 2]);
  });

  it('clamps and scales samples and ignores a missing input', () => {
    const { processor, posted } = loadWorklet(10);
    expect(processor.process([])).toBe(true);
    processor.process([[Float32Array.from([2, -2])]]);
    expect(Array.from(new Int16Array(posted[0]))).toEqual([32767, -32768]);
  });
});
