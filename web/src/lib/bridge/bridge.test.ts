import { settle } from '../../../tests/settle';
import { describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../tests/fake-native';
import { emit, invoke, listen } from './native';
import { NativeUnavailableError } from './transport';
import { readUpdateStatus } from './events';


describe('bridge', () => {
  it('fails commands plainly when no native side is present', async () => {
    await expect(invoke('get_auth_status')).rejects.toBeInstanceOf(NativeUnavailableError);
  });

  it('passes the native error through as it was sent', async () => {
    installFakeNative({ commands: {} });
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
  });

  it('tells the native side about the first handler of an event and the last one leaving', async () => {
    const fake = installFakeNative({ commands: {} });
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = await listen('voro://state', first);
    const stopSecond = await listen('voro://state', second);
    expect(fake.callsOf('plugin:event|listen')).toEqual([{ event: 'voro://state' }]);

    fake.push('voro://state', 'listening');
    await settle();
    expect(first).toHaveBeenCalledWith('listening');
    expect(second).toHaveBeenCalledWith('listening');

    stopFirst();
    stopFirst();
    await settle();
    expect(fake.listening()).toEqual(['voro://state']);
    stopSecond();
    await settle();
    expect(fake.listening()).toEqual([]);
  });

  it('keeps delivering to the other handlers when one throws', async () => {
    const fake = installFakeNative({ commands: {} });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const healthy = vi.fn();
    await listen('voro://call-notes-draft-sync', () => {
      throw new Error('broken');
    });
    await listen('voro://call-notes-draft-sync', healthy);
    await emit('voro://call-notes-draft-sync', { markdown: 'x' });
    await settle();
    expect(healthy).toHaveBeenCalledWith({ markdown: 'x' });
  });

  it('reads an update status defensively', () => {
    expect(readUpdateStatus(['not', 'a', 'record'])).toBeNull();
    expect(readUpdateStatus({ pendingVersion: 3, checking: 'yes' })).toEqual({
      pendingVersion: null,
      currentVersion: '',
      lastCheckedAt: null,
      lastError: null,
      checking: false,
      enabled: true
    });
    expect(readUpdateStatus({ currentVersion: '0.1.59', enabled: false })?.enabled).toBe(false);
  });
});
