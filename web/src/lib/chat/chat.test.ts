import { describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeScenario } from '../../../tests/fake-native';
import { contractAnswer } from '../../../tests/contracts';
import { settle } from '../../../tests/settle';
import { bytesToBase64 } from '$lib/audio/pcm';
import { MICROPHONE_AUDIO_EVENT, MICROPHONE_DISCONNECTED, MICROPHONE_ENDED_EVENT } from '$lib/audio/nativeMicrophone';
import { encodeWav } from '$lib/audio/wavClip';
import { CHAT_PLACEHOLDER, ChatSession, composerKeyAction } from './chatSession.svelte';

const answer = (reference: string) => contractAnswer(reference).answer;

/** A native microphone that opens and hears `samples` as its first chunk once it answered (none when empty). */
function chatWith(commands: FakeScenario['commands'], samples: Int16Array = Int16Array.of(1_000, -1_000, 500)) {
  const getUserMedia = vi.fn();
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
  const fake = installFakeNative({
    commands: {
      get_app_preferences: { result: { microphone_device_id: 'usb-1' } },
      start_page_microphone: answer('start_page_microphone#started'),
      stop_page_microphone: { result: null },
      ...commands
    }
  });
  const chat = new ChatSession({ focusInput: () => {} });
  const speak = () => {
    if (samples.length > 0) fake.push(MICROPHONE_AUDIO_EVENT, { captureId: 1, audioBase64: bytesToBase64(samples) });
  };
  return { chat, fake, getUserMedia, speak, samples };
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

  it('transcribes a held recording of the native microphone and sends the transcript as the next question', async () => {
    const { chat, fake, getUserMedia, speak, samples } = chatWith({ voro_transcribe: answer('voro_transcribe#spoken'), voro_ask: answer('voro_ask#cited') });
    await chat.startRecording();
    expect(chat.status).toBe('Listening…');
    speak();
    await chat.stopRecording();
    await settle();
    expect(fake.callsOf('start_page_microphone')).toEqual([{ use: 'question', microphoneDeviceId: 'usb-1' }]);
    expect(fake.callsOf('stop_page_microphone')).toEqual([{ captureId: 1 }]);
    expect(getUserMedia).not.toHaveBeenCalled();
    expect(fake.callsOf('voro_transcribe')).toEqual([{ audioBase64: bytesToBase64(encodeWav(samples, 16_000)) }]);
    expect(fake.callsOf('voro_ask')).toEqual([{ question: 'Where are we with Acme?', history: [] }]);
    expect(chat.transcribing).toBe(false);
  });

  it('asks nothing of a question whose microphone went away while it was held, and says so', async () => {
    const { chat, fake, speak } = chatWith({ voro_transcribe: answer('voro_transcribe#spoken'), voro_ask: answer('voro_ask#cited') });
    await chat.startRecording();
    speak();
    fake.push(MICROPHONE_ENDED_EVENT, { captureId: 1 });
    await settle();
    expect([chat.recording, chat.messages]).toEqual([false, [{ role: 'error', text: MICROPHONE_DISCONNECTED }]]);
    await chat.stopRecording();
    await settle();
    expect([fake.callsOf('stop_page_microphone'), fake.callsOf('voro_transcribe'), fake.callsOf('voro_ask')]).toEqual([[{ captureId: 1 }], [], []]);
  });

  it('sends nothing for an empty recording or a blank transcript', async () => {
    const silent = chatWith({ voro_transcribe: answer('voro_transcribe#spoken') }, new Int16Array());
    await silent.chat.startRecording();
    await silent.chat.stopRecording();
    expect([silent.fake.callsOf('voro_transcribe'), silent.chat.messages]).toEqual([[], []]);

    const blank = chatWith({ voro_transcribe: answer('voro_transcribe#blank') });
    await blank.chat.startRecording();
    blank.speak();
    await blank.chat.stopRecording();
    await settle();
    expect([blank.fake.callsOf('voro_ask'), blank.chat.messages, blank.chat.transcribing]).toEqual([[], [], false]);
  });

  it('ignores the microphone while a question is being answered', async () => {
    const { chat, fake } = chatWith({ voro_ask: { ...answer('voro_ask#cited'), afterMs: 50 } });
    chat.input = 'Hi';
    const sent = chat.send();
    await chat.startRecording();
    expect([fake.callsOf('start_page_microphone'), chat.recording, chat.micDisabled]).toEqual([[], false, true]);
    await sent;
  });

  it('drops a transcription that an account boundary overtook and clears everything', async () => {
    const { chat, fake, speak } = chatWith({ voro_transcribe: { ...answer('voro_transcribe#spoken'), afterMs: 30 }, voro_ask: answer('voro_ask#cited') });
    await chat.start();
    chat.messages = [{ role: 'assistant', text: 'earlier' }];
    await chat.startRecording();
    speak();
    const stopped = chat.stopRecording();
    await settle(3);
    expect(chat.status).toBe('Transcribing…');
    fake.push('auth:account-boundary', null);
    await stopped;
    await settle();
    expect([fake.callsOf('voro_ask'), chat.messages, chat.input, chat.transcribing]).toEqual([[], [], '', false]);
    chat.tearDown();
  });

  it.each(['no_microphone', 'sound_server_silent'])('reports the native line when the microphone cannot start (%s), in Linux words', async (reason) => {
    const failed = answer(`start_page_microphone#${reason}`);
    const { chat, getUserMedia } = chatWith({ start_page_microphone: failed });
    await chat.startRecording();
    const line = 'error' in failed ? String(failed.error) : '';
    expect(chat.messages).toEqual([{ role: 'error', text: `Microphone access failed: ${line}` }]);
    expect([chat.recording, chat.micDisabled, getUserMedia.mock.calls.length]).toEqual([false, false, 0]);
  });

  it('stops a microphone that opened after the chat was cancelled', async () => {
    const { chat, fake } = chatWith({ start_page_microphone: { ...answer('start_page_microphone#started'), afterMs: 30 } });
    const starting = chat.startRecording();
    await settle(3);
    chat.cancel();
    await starting;
    await settle();
    expect([chat.recording, fake.callsOf('stop_page_microphone')]).toEqual([false, [{ captureId: 1 }]]);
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
