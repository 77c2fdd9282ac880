import { describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeScenario } from '../../../tests/fake-native';
import { contractAnswer } from '../../../tests/contracts';
import { settle } from '../../../tests/settle';
import type { ChatRecording } from './chatRecording';
import { CHAT_PLACEHOLDER, ChatSession, composerKeyAction } from './chatSession.svelte';

const answer = (reference: string) => contractAnswer(reference).answer;

/** A microphone that always opens, and a recorder that answers the given bytes when stopped. */
function chatWith(commands: FakeScenario['commands'], clip: Uint8Array = new Uint8Array([82, 73, 70, 70])) {
  const track = { stop: vi.fn() };
  const getUserMedia = vi.fn(async () => ({ getTracks: () => [track] }) as unknown as MediaStream);
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
  const fake = installFakeNative({ commands: { get_app_preferences: { result: { microphone_device_id: null } }, ...commands } });
  const recording: ChatRecording = { stop: async () => new Blob([clip as BlobPart]), discard: vi.fn() };
  const chat = new ChatSession({ record: () => recording, focusInput: () => {} });
  return { chat, fake, getUserMedia, track };
}

describe('chat composer', () => {
  it('sends on Enter, adds a line on Shift+Enter, closes on Escape', () => {
    expect([composerKeyAction('Enter', false), composerKeyAction('Enter', true), composerKeyAction('Escape', false), composerKeyAction('a', false)]).toEqual([
      'send',
      null,
      'close',
      null
    ]);
    expect(CHAT_PLACEHOLDER).toBe('Ask Voro anything… (or hold mic / Super+Shift+F)');
  });
});

describe('chat session', () => {
  it('asks a typed question on its own and shows the answer', async () => {
    const { chat, fake } = chatWith({ voro_ask: answer('voro_ask#cited') });
    chat.input = '  Where are we with Acme?  ';
    const sent = chat.send();
    expect(chat.status).toBe('Thinking…');
    expect(chat.inputDisabled).toBe(true);
    await sent;
    expect(fake.callsOf('voro_ask')).toEqual([{ question: 'Where are we with Acme?', history: [] }]);
    expect(chat.messages.map((message) => message.role)).toEqual(['user', 'assistant']);
    expect(chat.messages[1].text).toContain('Acme approved the budget');
    expect([chat.asking, chat.input]).toEqual([false, '']);
  });

  it('shows a failed answer as an error message', async () => {
    const { chat } = chatWith({ voro_ask: answer('voro_ask#unavailable') });
    chat.input = 'Hi';
    await chat.send();
    expect(chat.messages.at(-1)).toEqual({ role: 'error', text: 'Ask is unavailable right now.' });
  });

  it('transcribes a held recording and sends the transcript as the next question', async () => {
    const { chat, fake, track } = chatWith({ voro_transcribe: answer('voro_transcribe#spoken'), voro_ask: answer('voro_ask#cited') });
    await chat.startRecording();
    expect(chat.status).toBe('Listening…');
    await chat.stopRecording();
    await settle();
    expect(track.stop).toHaveBeenCalled();
    expect(fake.callsOf('voro_transcribe')).toEqual([{ audioBase64: 'UklGRg==' }]);
    expect(fake.callsOf('voro_ask')).toEqual([{ question: 'Where are we with Acme?', history: [] }]);
    expect(chat.transcribing).toBe(false);
  });

  it('sends nothing for an empty recording or a blank transcript', async () => {
    const silent = chatWith({ voro_transcribe: answer('voro_transcribe#spoken') }, new Uint8Array());
    await silent.chat.startRecording();
    await silent.chat.stopRecording();
    expect([silent.fake.callsOf('voro_transcribe'), silent.chat.messages]).toEqual([[], []]);

    const blank = chatWith({ voro_transcribe: answer('voro_transcribe#blank') });
    await blank.chat.startRecording();
    await blank.chat.stopRecording();
    await settle();
    expect([blank.fake.callsOf('voro_ask'), blank.chat.messages, blank.chat.transcribing]).toEqual([[], [], false]);
  });

  it('ignores the microphone while a question is being answered', async () => {
    const { chat, getUserMedia } = chatWith({ voro_ask: { ...answer('voro_ask#cited'), afterMs: 50 } });
    chat.input = 'Hi';
    const sent = chat.send();
    await chat.startRecording();
    expect([getUserMedia.mock.calls.length, chat.recording, chat.micDisabled]).toEqual([0, false, true]);
    await sent;
  });

  it('drops a transcription that an account boundary overtook and clears everything', async () => {
    const { chat, fake } = chatWith({ voro_transcribe: { ...answer('voro_transcribe#spoken'), afterMs: 30 }, voro_ask: answer('voro_ask#cited') });
    await chat.start();
    chat.messages = [{ role: 'assistant', text: 'earlier' }];
    await chat.startRecording();
    const stopped = chat.stopRecording();
    await settle(3);
    expect(chat.status).toBe('Transcribing…');
    fake.push('auth:account-boundary', null);
    await stopped;
    await settle();
    expect([fake.callsOf('voro_ask'), chat.messages, chat.input, chat.transcribing]).toEqual([[], [], '', false]);
    chat.tearDown();
  });

  it('reports a microphone that cannot open in Linux words', async () => {
    const { chat } = chatWith({});
    (navigator.mediaDevices.getUserMedia as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error('Permission denied'));
    await chat.startRecording();
    expect(chat.messages).toEqual([{ role: 'error', text: 'Microphone access failed: Permission denied.' }]);
    expect(chat.recording).toBe(false);
  });

  it('follows the hotkey and closes through the window toggle after cancelling', async () => {
    const { chat, fake } = chatWith({ chat_toggle: answer('chat_toggle#toggled'), voro_transcribe: answer('voro_transcribe#spoken') });
    await chat.start();
    fake.push('voro://dictation-start', { purpose: 'ask' });
    await settle();
    expect(chat.recording).toBe(true);
    await chat.close();
    expect([chat.recording, fake.callsOf('chat_toggle')]).toEqual([false, [{}]]);
    fake.push('voro://dictation-stop', null);
    await settle();
    expect(fake.callsOf('voro_transcribe')).toEqual([]);
    chat.tearDown();
  });
});
