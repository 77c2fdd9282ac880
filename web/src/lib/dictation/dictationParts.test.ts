import { describe, expect, it } from 'vitest';
import { encodeWav, PcmClipRecorder, WAV_TYPE } from '$lib/audio/wavClip';
import { assistantRequest, clipboardCode, feedbackLine } from './feedback';

describe('WAV clips', () => {
  it('writes the header fields and every sample', async () => {
    const bytes = encodeWav(Int16Array.from([0, 1, -1, 32767, -32768]), 16_000);
    const view = new DataView(bytes.buffer);
    const text = (offset: number) => String.fromCharCode(...bytes.subarray(offset, offset + 4));
    expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
    expect(view.getUint32(4, true)).toBe(36 + 10);
    expect([view.getUint16(20, true), view.getUint16(22, true), view.getUint32(24, true), view.getUint32(28, true)]).toEqual([1, 1, 16_000, 32_000]);
    expect([view.getUint16(32, true), view.getUint16(34, true), view.getUint32(40, true)]).toEqual([2, 16, 10]);
    expect(view.getInt16(44 + 3 * 2, true)).toBe(32767);
    expect(view.getInt16(44 + 4 * 2, true)).toBe(-32768);
  });

  it('joins the recorded chunks into one clip with its duration and size', () => {
    const recorder = new PcmClipRecorder(16_000);
    recorder.push(new Int16Array(1_024));
    recorder.push(new Int16Array(0));
    recorder.push(new Int16Array(7_000).fill(5));
    const clip = recorder.clip();
    expect(recorder.sampleCount).toBe(8_024);
    expect(clip).toMatchObject({ type: WAV_TYPE, durationMs: 501.5, size: 44 + 8_024 * 2 });
    expect(clip.blob.type).toBe(WAV_TYPE);
  });
});

describe('dictation feedback and requests', () => {
  it('shows Linux key hints and the target in its lines', () => {
    expect(feedbackLine('clipboard').line).toBe('Copied · Ctrl+V');
    expect(feedbackLine(clipboardCode('ctrl_shift_v')).line).toBe('Copied · Ctrl+Shift+V');
    expect(feedbackLine(clipboardCode('shift_insert')).line).toBe('Copied · Shift+Insert');
    expect(feedbackLine(clipboardCode('ctrl_v')).line).toBe('Copied · Ctrl+V');
    expect(feedbackLine('anything else').closesAfterMs).toBe(2_400);
    expect(feedbackLine('accessibility', 'Slack').detail).toBe('to paste into Slack');
    expect(feedbackLine('accessibility').detail).toBe('to paste into the focused app');
    expect(feedbackLine('accessibility_checking').closesAfterMs).toBeNull();
  });

  // Text left on the clipboard says why, by every reason the delivery gives; a reason the pill does not know, or
  // none, leaves the line alone.
  it.each([
    ['target_changed', 'Another app was in front'],
    ['field_changed', 'The text field changed'],
    ['field_not_editable', 'That field doesn’t take text'],
    ['paste_failed', 'The paste didn’t go through'],
    ['field_unreadable', 'Couldn’t read the text field'],
    ['accessibility_lost', 'The accessibility connection was lost'],
    ['needs_accessibility', 'Accessibility is needed to paste'],
    ['something_new', null],
    [null, null],
    ['constructor', null]
  ])('says why a text was copied: %s', (reason, detail) => {
    for (const [pasteKey, line] of [
      ['ctrl_v', 'Copied · Ctrl+V'],
      ['ctrl_shift_v', 'Copied · Ctrl+Shift+V'],
      ['shift_insert', 'Copied · Shift+Insert']
    ]) {
      const feedback = feedbackLine(clipboardCode(pasteKey, reason));
      expect(feedback).toEqual({ line, detail, closesAfterMs: 2_400 });
    }
  });

  it.each([
    ['hey voro, book a call with Dana', 'book a call with Dana'],
    ['Hey Voro book a call', 'book a call'],
    ['voro: send the deck', 'send the deck'],
    ['ask voro to draft a reply', 'draft a reply'],
    ['voro send the deck', null],
    ['hey voronoi diagrams', null],
    ['hey voro,', null]
  ])('"%s" asks the assistant for %j', (text, request) => {
    expect(assistantRequest(text)).toBe(request);
  });

  it('cuts a long request to 4,000 characters', () => {
    expect(assistantRequest(`hey voro, ${'a'.repeat(4_100)}`)).toHaveLength(4_000);
  });
});
