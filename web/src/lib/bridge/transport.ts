/**
 * The channel the desktop shell injects into every page before the application starts.
 *
 * `invoke` resolves with the command's value and rejects with the error exactly as the native side serialized it
 * (usually a user-facing sentence). The shell delivers every event this page listens to by calling the sink the
 * bridge installs with `setEventSink`. Tests inject a fake with the same shape.
 */
export interface NativeTransport {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  setEventSink(sink: (event: string, payload: unknown) => void): void;
}

declare global {
  interface Window {
    __VORO_IPC__?: NativeTransport;
  }
}

export class NativeUnavailableError extends Error {
  constructor() {
    super('Voro is not running in its desktop window.');
    this.name = 'NativeUnavailableError';
  }
}

export function nativeTransport(): NativeTransport {
  const transport = typeof window === 'undefined' ? undefined : window.__VORO_IPC__;
  if (!transport) throw new NativeUnavailableError();
  return transport;
}
