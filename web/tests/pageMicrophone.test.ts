import { readFileSync } from 'node:fs';
import { relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { sourceDir, sourceFiles } from './sourceFiles';

// A web view opens its own microphone on the page's thread, where a sound server that hangs holds every script of
// the page; pages record through the native microphone (lib/audio/nativeMicrophone.ts) only.
const PAGE_MICROPHONE = /\b(mediaDevices|getUserMedia|MediaRecorder|createMediaStreamSource)\b/;

describe('page microphone', () => {
  it('no page opens a microphone of its own', () => {
    const opening = sourceFiles()
      .filter((file) => PAGE_MICROPHONE.test(readFileSync(file, 'utf8')))
      .map((file) => relative(sourceDir, file));
    expect(opening).toEqual([]);
  });
});
