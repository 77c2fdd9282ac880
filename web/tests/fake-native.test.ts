import { describe, expect, it, vi } from 'vitest';
import { installFakeNative } from './fake-native';
import { invoke, listen } from '$lib/bridge/native';

describe('fake native side', () => {
  it('chooses an answer by the arguments, each case answering in turn', async () => {
    installFakeNative({
      commands: {
        crm_api: {
          byArgs: [
            { args: { method: 'GET', path: '/v1/calls/c1/notes' }, answer: [{ result: { markdown: 'a' } }, { error: 'offline' }] },
            { args: { method: 'PUT' }, answer: { result: { updated_at: 'now' } } }
          ]
        }
      }
    });
    const notes = { method: 'GET', path: '/v1/calls/c1/notes', body: null };
    await expect(invoke('crm_api', notes)).resolves.toEqual({ markdown: 'a' });
    await expect(invoke('crm_api', { method: 'PUT', path: '/v1/anything', body: {} })).resolves.toEqual({ updated_at: 'now' });
    await expect(invoke('crm_api', notes)).rejects.toBe('offline');
    await expect(invoke('crm_api', notes)).rejects.toBe('offline');
    await expect(invoke('crm_api', { method: 'DELETE', path: '/v1/x' })).rejects.toMatch(/^Command crm_api has no answer for/);
  });

  it('holds an answer for its delay on the page clock', async () => {
    vi.useFakeTimers();
    try {
      installFakeNative({ commands: { meeting_get_context: { result: { call_id: 'c1' }, afterMs: 500 } } });
      const answered = vi.fn();
      void invoke('meeting_get_context').then(answered);
      await vi.advanceTimersByTimeAsync(499);
      expect(answered).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(answered).toHaveBeenCalledWith({ call_id: 'c1' });
    } finally {
      vi.useRealTimers();
    }
  });

  it('sends a started capture\'s events from its answer until the command that stops it', async () => {
    vi.useFakeTimers();
    try {
      const stream = { event: 'voro://tick', payload: 1, everyMs: 100, until: 'stop_ticks' };
      installFakeNative({ commands: { start_ticks: { result: null, stream }, stop_ticks: { result: null } } });
      const heard = vi.fn();
      const settled = async <T>(call: Promise<T>) => {
        await vi.advanceTimersByTimeAsync(1);
        return call;
      };
      await settled(listen('voro://tick', heard));
      await settled(invoke('start_ticks'));
      await vi.advanceTimersByTimeAsync(350);
      await settled(invoke('stop_ticks'));
      await vi.advanceTimersByTimeAsync(500);
      expect(heard).toHaveBeenCalledTimes(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
