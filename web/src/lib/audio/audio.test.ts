import { describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { classifyMicPlacement, isDeviceConstraintError, listAudioInputs } from './microphone';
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

describe('microphone failures', () => {
  it.each([
    [{ name: 'OverconstrainedError' }, true],
    [new Error('Invalid   constraint'), true],
    [new Error('Requested deviceId not available'), true],
    [new Error('Permission denied'), false]
  ])('treats %o as a device failure: %s', (error, expected) => {
    expect(isDeviceConstraintError(error)).toBe(expected);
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

