import { describe, expect, it } from 'vitest';
import { classifyMicPlacement, isDeviceConstraintError } from './microphone';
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

  it('reads the device-change event as an object with a kind', () => {
    expect(readAudioDevicesChanged(eventPayload('audio-devices-changed#speaker').payload)).toBe('speaker');
    expect(readAudioDevicesChanged('microphone')).toBeNull();
    expect(readAudioDevicesChanged({ kind: 'camera' })).toBeNull();
  });
});

