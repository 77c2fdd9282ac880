import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { isPendingOutcome, PENDING_MARKS } from './outcomeText';

const fixture = JSON.parse(
  readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', '..', 'tests', 'contracts', 'outcome_texts.json'), 'utf8')
) as { pending_marks: string[]; pending: string[]; done: string[] };

describe('outcome sentences', () => {
  it('reads pending with the words the native side writes', () => {
    expect(PENDING_MARKS).toEqual(fixture.pending_marks);
    for (const text of fixture.pending) expect(isPendingOutcome(text), text).toBe(true);
    for (const text of fixture.done) expect(isPendingOutcome(text), text).toBe(false);
    expect(isPendingOutcome('Email sent.\nGoogle Calendar hasn\'t confirmed this yet. Check it before trying again.')).toBe(true);
  });
});
