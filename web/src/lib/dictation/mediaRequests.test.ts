import { describe, expect, it } from 'vitest';
import { driveKind, emojiChoices, mediaRequest, spokenChoice } from './mediaRequests';

describe('media requests in a dictation', () => {
  it.each([
    ['Voice note.', true],
    ['please record a voice note', true],
    ['send a VOICE NOTE!', true],
    ['a voice note', true],
    ['the voice note is ready', false],
    ['send a voice note to Dana', false]
  ])('"%s" asks for a voice note: %s', (text, expected) => {
    expect(mediaRequest(text, true)?.kind === 'voice_note').toBe(expected);
  });

  it('opens the emoji picker with the choices of the query', () => {
    expect(mediaRequest('Send a party emoji.', false)).toEqual({
      kind: 'emoji',
      query: 'party',
      leadingText: '',
      choices: emojiChoices('party')
    });
    expect(mediaRequest('add an emoji for congrats', false)).toMatchObject({ kind: 'emoji', query: 'congrats' });
    expect(emojiChoices('party')[0].emoji).toBe('🎉');
    expect(emojiChoices('CONGRATS')[0].emoji).toBe('🎉');
    expect(mediaRequest('Great work today! give me some “love” reaction', false)).toMatchObject({ query: 'love', leadingText: 'Great work today!' });
    expect(emojiChoices('the weather')).toEqual([
      { emoji: '🙂', label: 'Warm' },
      { emoji: '✨', label: 'Positive' },
      { emoji: '👍', label: 'Agree' }
    ]);
    // A query of 61 characters is no request: the sentence is dictated as it was said.
    expect(mediaRequest(`send an emoji for ${'a'.repeat(60)}`, false)?.kind).toBe('emoji');
    expect(mediaRequest(`send an emoji for ${'a'.repeat(61)}`, false)).toBeNull();
  });

  it.each([
    ['send a gif of a dancing cat', 'gif', 'a dancing cat', ''],
    ['Nice one! please find me some happy dance stickers.', 'sticker', 'happy dance', 'Nice one!'],
    ['Deal closed. GIF of fireworks', 'gif', 'fireworks', 'Deal closed.'],
    ['giphy for "high five"', 'gif', 'high five', ''],
    ['show me a sticker that says thank you!', 'sticker', 'thank you', '']
  ])('"%s" asks for a %s of %j', (text, media, query, leadingText) => {
    expect(mediaRequest(text, false)).toEqual({ kind: 'gif', media, query, leadingText });
  });

  it('leaves GIF queries out of 1 to 50 characters as text', () => {
    expect(mediaRequest(`send a gif of ${'b'.repeat(50)}`, false)).toMatchObject({ kind: 'gif' });
    expect(mediaRequest(`send a gif of ${'b'.repeat(51)}`, false)).toBeNull();
    expect(mediaRequest('send a gif of ""', false)).toBeNull();
  });

  it('finds Drive files only when Drive is enabled', () => {
    const announced = 'Hi Dana,  attached is the pricing deck for Acme.';
    expect(mediaRequest(announced, true)).toEqual({
      kind: 'drive',
      query: 'pricing deck for Acme',
      driveKind: 'presentation',
      messageText: 'Hi Dana, attached is the pricing deck for Acme.'
    });
    expect(mediaRequest(announced, false)).toBeNull();
    expect(mediaRequest('Following up on our call, can you please attach the Q3 budget', true)).toEqual({
      kind: 'drive',
      query: 'Q3 budget',
      driveKind: 'spreadsheet',
      messageText: 'Following up on our call'
    });
    expect(mediaRequest('Here it is. I want you to share our one-pager', true)).toMatchObject({ query: 'one-pager', driveKind: 'document', messageText: 'Here it is.' });
    expect(mediaRequest('pull up that demo video.', true)).toMatchObject({ query: 'demo video', driveKind: 'video', messageText: '' });
    expect(mediaRequest('attach the weather', true)).toBeNull();
    expect(mediaRequest('share my thoughts on the deck', true)).toMatchObject({ query: 'thoughts on the deck' });
  });

  it.each([
    ['Sales Deck', 'presentation'],
    ['the one pager', 'document'],
    ['NDA for Acme', 'document'],
    ['logo-pack', 'image'],
    ['signed PDF', 'pdf'],
    ['that file', 'any'],
    ['decking plans', 'any'],
    ['pricing-model', 'spreadsheet']
  ])('a Drive query %j looks for a %s', (query, kind) => {
    expect(driveKind(query)).toBe(kind);
  });
});

describe('spoken choices in a picker', () => {
  it.each([
    ['Two.', false, { kind: 'number', index: 1 }],
    ['pick the first', false, { kind: 'unknown' }],
    ['select 3', false, { kind: 'number', index: 2 }],
    ['first', false, { kind: 'number', index: 0 }],
    ['Show stickers!', false, { kind: 'search', media: 'sticker' }],
    ['gifs', false, { kind: 'search', media: 'gif' }],
    ['never mind', false, { kind: 'close' }],
    ['stop', false, { kind: 'unknown' }],
    ['two', true, { kind: 'unknown' }],
    ['Share it.', true, { kind: 'share' }],
    ['insert it anyway', true, { kind: 'insert_anyway' }],
    ['nope', true, { kind: 'insert_anyway' }],
    ['stop', true, { kind: 'close' }]
  ])('"%s" (pending share: %s) is %j', (text, pending, expected) => {
    expect(spokenChoice(text, pending)).toEqual(expected);
  });
});
