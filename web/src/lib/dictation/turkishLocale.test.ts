import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildCloseLoopModel, payloadTexts } from '$lib/notch/live-call/closeLoop';
import { emojiChoices, mediaRequest, spokenChoice } from './mediaRequests';
import { trailingRewrite } from './spokenCommands';

// A desktop under LANG=tr_TR lowers "I" to a dotless "ı": every comparison of spoken or typed words must hold
// whatever the desktop's language. The page runs with the desktop's locale as its default, so the test gives the
// locale-aware calls Turkish rules whenever no locale is named.
const lower = String.prototype.toLocaleLowerCase;
const upper = String.prototype.toLocaleUpperCase;
beforeAll(() => {
  String.prototype.toLocaleLowerCase = function (this: string, locales?: Intl.LocalesArgument) {
    return lower.call(this, locales ?? 'tr-TR');
  };
  String.prototype.toLocaleUpperCase = function (this: string, locales?: Intl.LocalesArgument) {
    return upper.call(this, locales ?? 'tr-TR');
  };
});
afterAll(() => {
  String.prototype.toLocaleLowerCase = lower;
  String.prototype.toLocaleUpperCase = upper;
});

describe('words compared under a Turkish desktop', () => {
  it('really lowers with Turkish rules in this test', () => {
    expect('GIF'.toLocaleLowerCase()).toBe('gıf');
  });

  it.each([
    ['GIF', false, { kind: 'search', media: 'gif' }],
    ['Show GIFs.', false, { kind: 'search', media: 'gif' }],
    ['STICKERS', false, { kind: 'search', media: 'sticker' }],
    ['PICK ONE', false, { kind: 'number', index: 0 }],
    ['Insert anyway', true, { kind: 'insert_anyway' }],
    ['INSERT IT ANYWAY!', true, { kind: 'insert_anyway' }],
    ['Skip', true, { kind: 'insert_anyway' }]
  ] as const)('the picker hears %s', (said, pendingShare, choice) => {
    expect(spokenChoice(said, pendingShare)).toEqual(choice);
  });

  it('reads the media word and the emoji mood of a request', () => {
    expect(mediaRequest('INSERT A STICKER OF A CAT', false)).toMatchObject({ kind: 'gif', media: 'sticker', query: 'A CAT' });
    expect(emojiChoices('BIG WIN')[0].label).toBe('Celebrate');
  });

  it('keeps an open sentence before "rewrite" as dictation', () => {
    expect(trailingRewrite('please send it to THIS rewrite')).toBeNull();
  });

  it('drops repeats that differ only in case', () => {
    expect(payloadTexts({ commitments: ['Send INVOICE', 'send invoice', 'SEND THE INVOICE'] }, 'commitments')).toEqual(['Send INVOICE', 'SEND THE INVOICE']);
    const model = buildCloseLoopModel({ summary: { payload: { commitments: ['Send invoice'] } } }, [], [{ id: 'a', title: 'SEND INVOICE' }]);
    expect(model.todos.map((todo) => todo.title)).toEqual(['SEND INVOICE']);
  });
});
