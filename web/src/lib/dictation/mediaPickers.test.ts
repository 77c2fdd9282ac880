import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../tests/fake-native';
import { settle } from '../../../tests/settle';
import { NotchPage } from '$lib/notch/notchPage.svelte';
import { MediaPickers, PickerText, type PickerHost } from './mediaPickers.svelte';
import { mediaRequest, type MediaRequest } from './mediaRequests';

const gif = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  title: `title ${id}`,
  alt_text: `alt ${id}`,
  preview_url: `https://media.giphy.com/${id}/200.gif`,
  content_url: `https://media.giphy.com/${id}/giphy.gif`,
  source_url: `https://giphy.com/gifs/${id}`,
  width: 200,
  height: 150,
  kind: 'gif',
  ...extra
});
const favorite = (id: string, providerId: string, query: string) => ({ ...gif(providerId), id, provider_id: providerId, query });
const driveFile = (id: string, shared: boolean, link: string | null = `https://drive.example/${id}`) => ({
  id,
  name: `File ${id}`,
  kind: 'presentation',
  folder_path: 'Sales/Decks/2026',
  modified_at: '2026-03-01T10:00:00Z',
  shared,
  web_view_link: link
});

describe('dictation pickers', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let pickers: MediaPickers;
  let session: string | null;
  const feedback: string[] = [];
  const cancelled: string[] = [];

  function setUp(commands: FakeScenario['commands']) {
    fake = installFakeNative({ commands: { notch_log: { result: null }, notch_collapse: { result: null }, notch_hotkey_input_end: { result: null }, ...commands } });
    notch = new NotchPage();
    session = 'dict-1';
    feedback.length = 0;
    cancelled.length = 0;
    const host: PickerHost = {
      sessionId: () => session,
      sessionDone: () => (session = null),
      cancelSession: () => {
        if (session) cancelled.push(session);
        session = null;
      },
      clipboardFeedback: (reason, pasteKey) => feedback.push(`clipboard:${String(reason)}:${String(pasteKey)}`),
      showFeedback: (code) => feedback.push(code)
    };
    pickers = new MediaPickers(notch, host, 'https://drive.example/search?q=');
  }

  async function open(request: MediaRequest | null) {
    if (!request) throw new Error('no request');
    pickers.show(request, { teamId: 'team-a', elapsedMs: 1_200 });
    await settle();
  }

  beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));
  afterEach(() => notch.tearDown());

  it('searches "my" favourites first and lets the remote search fill the rest', async () => {
    setUp({
      crm_api: {
        byArgs: [
          {
            args: { method: 'GET', path: '/v1/dictation/media/favorites' },
            answer: { result: { favorites: [favorite('fav-1', 'g1', 'happy dance'), favorite('fav-2', 'g2', 'dance party'), favorite('fav-3', 'g3', 'sad'), { ...favorite('fav-4', 's1', 'dance'), kind: 'sticker' }] } }
          },
          { args: { method: 'POST', path: '/v1/dictation/media/search' }, answer: { result: { results: [gif('g1'), gif('r1'), gif('r2')], kind: 'gif', attribution: 'Powered by GIPHY' } } }
        ]
      }
    });
    await open(mediaRequest('send a gif of my dance', false));
    expect(pickers.gif?.results.map((result) => [result.id, result.favorite_id])).toEqual([
      ['g1', 'fav-1'],
      ['g2', 'fav-2'],
      ['r1', null]
    ]);
    expect(pickers.gif?.attribution).toBe('2 favorites · Powered by GIPHY');
    expect(fake.callsOf('crm_api').filter((call) => call.method === 'POST')[0].body).toEqual({ query: 'dance', kind: 'gif' });
    expect(notch.s.mediaPickerOpen).toBe(true);
  });

  it('words search failures and counts a favourites answer that is not a list as none', async () => {
    const cases: [unknown, string][] = [
      ['proxy awaiting provider approval', PickerText.gifAwaitingApproval],
      ['giphy not configured', PickerText.gifNotConfigured],
      ['', PickerText.gifFailed],
      ['timed out', 'timed out']
    ];
    for (const [error, shown] of cases) {
      setUp({
        crm_api: {
          byArgs: [
            { args: { method: 'GET' }, answer: { result: { favorites: { not: 'a list' } } } },
            { args: { method: 'POST' }, answer: { error } }
          ]
        }
      });
      await open(mediaRequest('send a gif of my cats', false));
      expect(pickers.gif?.error).toBe(shown);
      notch.tearDown();
    }
  });

  it('never delivers a preview-only result and toggles favourites by path id', async () => {
    setUp({
      crm_api: {
        byArgs: [
          { args: { method: 'GET' }, answer: { result: { favorites: [] } } },
          { args: { method: 'POST' }, answer: { result: { results: [gif('mock-1', { mock: true }), gif('g/2')], attribution: 'Preview' } } },
          { args: { method: 'PUT' }, answer: { result: { id: 'fav/9' } } },
          { args: { method: 'DELETE' }, answer: { result: null } }
        ]
      }
    });
    await open(mediaRequest('send a cat gif', false));
    await pickers.chooseGif(0);
    expect(pickers.gif?.error).toBe(PickerText.previewOnly);
    expect(fake.callsOf('voro_dictation_deliver_media')).toEqual([]);

    await pickers.toggleFavorite(0);
    await pickers.toggleFavorite(1);
    expect(pickers.gif?.results[1].favorite_id).toBe('fav/9');
    await pickers.toggleFavorite(1);
    expect(pickers.gif?.results[1].favorite_id).toBeNull();
    const changes = fake.callsOf('crm_api').filter((call) => call.method === 'PUT' || call.method === 'DELETE');
    expect(changes.map((call) => call.path)).toEqual(['/v1/dictation/media/favorites', '/v1/dictation/media/favorites/fav%2F9']);
    expect(changes[0].body).toMatchObject({ provider_id: 'g/2', query: 'cat', kind: 'gif' });
  });

  it('delivers a spoken GIF choice with its leading text and closes after the delivery', async () => {
    setUp({
      crm_api: {
        byArgs: [
          { args: { method: 'GET' }, answer: { result: { favorites: [] } } },
          { args: { method: 'POST' }, answer: { result: { results: [gif('g1'), gif('g2', { alt_text: '' })] } } }
        ]
      },
      voro_dictation_deliver_media: [{ error: 'download failed' }, { result: { delivery: 'inline', reason: null, appKind: 'slack' } }]
    });
    await open(mediaRequest('Deal closed! send a gif of fireworks', false));
    await pickers.spoken('Two.');
    expect(pickers.gif?.error).toBe(PickerText.mediaFailed);
    expect(session).toBe('dict-1');
    await pickers.spoken('second');
    expect(fake.callsOf('voro_dictation_deliver_media').at(-1)).toEqual({
      sessionId: 'dict-1',
      leadingText: 'Deal closed!',
      contentUrl: 'https://media.giphy.com/g2/giphy.gif',
      sourceUrl: 'https://giphy.com/gifs/g2',
      altText: 'title g2'
    });
    expect([pickers.open, notch.s.mediaPickerOpen, session]).toEqual([false, false, null]);
    await pickers.spoken('banana');
    expect(pickers.gif).toBeNull();
  });

  it('sends an emoji after the leading text and shows the clipboard outcome', async () => {
    setUp({ voro_dictation_deliver_picker_text: { result: { delivery: 'clipboard', reason: 'needs_accessibility', appKind: 'slack', pasteKey: 'ctrl_v' } } });
    await open(mediaRequest('Congrats on the deal! send a party emoji', false));
    expect(pickers.key(new KeyboardEvent('keydown', { key: 'ArrowLeft' }))).toBe(true);
    expect(pickers.emoji?.selectedIndex).toBe(2);
    pickers.key(new KeyboardEvent('keydown', { key: 'Enter' }));
    await settle();
    expect(fake.callsOf('voro_dictation_deliver_picker_text')).toEqual([{ sessionId: 'dict-1', text: 'Congrats on the deal! 🥳' }]);
    expect(feedback).toEqual(['clipboard:needs_accessibility:ctrl_v']);
  });

  it('asks before sharing a private Drive file and inserts its link under the message', async () => {
    setUp({
      crm_api: {
        byArgs: [
          { args: { method: 'POST', path: '/v1/drive/search' }, answer: { result: { results: [driveFile('f1', true, null), driveFile('f2', false)] } } },
          { args: { method: 'POST', path: '/v1/drive/share' }, answer: [{ error: 'forbidden' }, { result: {} }] }
        ]
      },
      voro_dictation_deliver_picker_text: { result: { delivery: 'inline', reason: null, appKind: 'gmail' } }
    });
    await open(mediaRequest('Hi Dana, attached is the pricing deck.', true));
    expect(fake.callsOf('crm_api')[0].body).toEqual({ query: 'pricing deck', kind: 'presentation', limit: 3 });
    await pickers.choose(0);
    expect(pickers.drive?.error).toBe(PickerText.noLink);

    await pickers.spoken('two');
    expect(pickers.drive?.pendingShare?.id).toBe('f2');
    await pickers.spoken('two');
    expect(pickers.drive?.error).toBe(PickerText.sayShare);
    expect(pickers.key(new KeyboardEvent('keydown', { key: '1' }))).toBe(false);
    await pickers.spoken('share it');
    expect(pickers.drive?.error).toBe(PickerText.shareFailed);
    await pickers.spoken('yes');
    expect(fake.callsOf('crm_api').filter((call) => call.path === '/v1/drive/share').at(-1)?.body).toEqual({ drive_file_row_id: 'f2', audience: 'anyone_with_link' });
    expect(fake.callsOf('voro_dictation_deliver_picker_text')).toEqual([
      { sessionId: 'dict-1', text: 'Hi Dana, attached is the pricing deck.\n\nFile f2: https://drive.example/f2' }
    ]);
    expect(pickers.open).toBe(false);
  });

  it('closes on cancel, cancelling the session, and searches the Drive web application on request', async () => {
    setUp({
      crm_api: { result: { results: [] } },
      'plugin:opener|open_url': { result: null }
    });
    await open(mediaRequest('attach my Q3 forecast', true));
    pickers.searchDriveWeb();
    await settle();
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://drive.example/search?q=Q3%20forecast' }]);
    expect(cancelled).toEqual(['dict-1']);
    expect(notch.s.mediaPickerOpen).toBe(false);
  });
});
