import { afterEach } from 'vitest';
import { resetBridgeForTests } from '$lib/bridge/native';

afterEach(() => {
  resetBridgeForTests();
  delete window.__VORO_IPC__;
  delete window.__voroFake;
  localStorage.clear();
});
