import { invoke, listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents, isRecord } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';
import { selectedDevices } from '$lib/audio/microphone';
import { MICROPHONE_DISCONNECTED, openNativeMicrophone, type NativeMicrophone } from '$lib/audio/nativeMicrophone';
import { PcmClipRecorder } from '$lib/audio/wavClip';
import { bytesToBase64 } from '$lib/audio/pcm';
import { keyHint } from '$lib/display/keyHints';

/**
 * The chat box: typed or spoken questions answered one at a time, each sent on its own (earlier messages are never
 * sent as history). The conversation lives in memory only. Every cancel counts the generation up, and an answer or
 * recording started under an older generation is dropped. A spoken question is recorded by the native microphone
 * and sent as one WAV clip.
 */

export type ChatRole = 'user' | 'assistant' | 'error';

export interface ChatMessage {
  role: ChatRole;
  text: string;
}

export const ChatEvents = {
  dictationStart: 'voro://dictation-start',
  dictationStop: 'voro://dictation-stop'
} as const;

export const CHAT_PLACEHOLDER = `Ask Voro anything… (or hold mic / ${keyHint('⌘⇧F', 'global')})`;

export type ComposerKey = 'send' | 'close' | null;

/** Enter sends, Shift+Enter adds a line, Escape closes. */
export function composerKeyAction(key: string, shiftKey: boolean): ComposerKey {
  if (key === 'Enter' && !shiftKey) return 'send';
  if (key === 'Escape') return 'close';
  return null;
}

export interface ChatPorts {
  focusInput: () => void;
}

export class ChatSession {
  messages = $state<ChatMessage[]>([]);
  input = $state('');
  asking = $state(false);
  recording = $state(false);
  transcribing = $state(false);

  private generation = 0;
  /** Which question `asking` belongs to, so a dropped answer never clears the flag of a later question. */
  private askSeq = 0;
  private opening = false;
  private microphone: NativeMicrophone | null = null;
  private heard: Int16Array[] = [];
  private unlisten: UnlistenFn | null = null;
  private tornDown = false;

  constructor(private readonly ports: ChatPorts = { focusInput: () => {} }) {}

  get status(): string {
    if (this.recording) return 'Listening…';
    if (this.transcribing) return 'Transcribing…';
    if (this.asking) return 'Thinking…';
    return '';
  }

  get micDisabled(): boolean {
    return this.asking || this.transcribing;
  }

  get inputDisabled(): boolean {
    return this.asking || this.recording || this.transcribing;
  }

  get sendDisabled(): boolean {
    return this.inputDisabled || this.input.trim() === '';
  }

  async start(): Promise<void> {
    this.ports.focusInput();
    const stop = await listenAll([
      [ChatEvents.dictationStart, () => void this.startRecording()],
      [ChatEvents.dictationStop, () => void this.stopRecording()],
      [AuthEvents.accountBoundary, () => this.clearForAccountBoundary()]
    ]);
    if (this.tornDown) stop();
    else this.unlisten = stop;
  }

  tearDown(): void {
    this.tornDown = true;
    this.unlisten?.();
    this.unlisten = null;
    this.cancel();
  }

  cancel(): void {
    this.generation += 1;
    void this.microphone?.close();
    this.microphone = null;
    this.heard = [];
    this.recording = false;
    this.transcribing = false;
    this.opening = false;
  }

  private clearForAccountBoundary(): void {
    this.cancel();
    this.askSeq += 1;
    this.input = '';
    this.messages = [];
    this.asking = false;
  }

  private add(role: ChatRole, text: string): void {
    this.messages = [...this.messages, { role, text }];
  }

  async startRecording(): Promise<void> {
    if (this.recording || this.asking || this.transcribing || this.opening) return;
    const generation = this.generation;
    this.opening = true;
    try {
      const { microphoneDeviceId } = await selectedDevices();
      if (generation !== this.generation) return;
      const heard: Int16Array[] = [];
      // A microphone that goes away mid-question leaves half a question: nothing of it is asked.
      const disconnected = () => {
        if (generation !== this.generation) return;
        this.cancel();
        this.add('error', MICROPHONE_DISCONNECTED);
      };
      const microphone = await openNativeMicrophone('question', microphoneDeviceId, (samples) => heard.push(samples), disconnected);
      if (generation !== this.generation) {
        void microphone.close();
        return;
      }
      this.microphone = microphone;
      this.heard = heard;
      this.recording = true;
    } catch (error) {
      if (generation !== this.generation) return;
      // The sound server has no per-application microphone permission to point the user to. The native side's
      // line ends a sentence of its own.
      const reason = (errorMessageOf(error) || 'unknown error').replace(/\.$/, '');
      this.cancel();
      this.add('error', `Microphone access failed: ${reason}.`);
    } finally {
      if (generation === this.generation) this.opening = false;
    }
  }

  async stopRecording(): Promise<void> {
    if (!this.recording || !this.microphone) return;
    const generation = this.generation;
    const microphone = this.microphone;
    this.microphone = null;
    this.recording = false;
    // The native side sends the last chunks before it answers the stop.
    await microphone.close();
    if (generation !== this.generation) return;
    const clip = new PcmClipRecorder(microphone.sampleRate);
    for (const samples of this.heard.splice(0)) clip.push(samples);
    if (clip.sampleCount === 0) return;
    this.transcribing = true;
    try {
      const audioBase64 = bytesToBase64(await clip.clip().blob.arrayBuffer());
      const text = await invoke<unknown>('voro_transcribe', { audioBase64 });
      if (generation !== this.generation) return;
      const transcript = typeof text === 'string' ? text.trim() : '';
      if (transcript !== '') {
        this.input = transcript;
        void this.send();
      }
    } catch (error) {
      if (generation === this.generation) this.add('error', errorMessageOf(error));
    } finally {
      if (generation === this.generation) {
        this.transcribing = false;
        this.ports.focusInput();
      }
    }
  }

  async send(): Promise<void> {
    const text = this.input.trim();
    if (text === '' || this.asking) return;
    const generation = this.generation;
    const seq = ++this.askSeq;
    this.add('user', text);
    this.input = '';
    this.asking = true;
    try {
      const answer = await invoke<unknown>('voro_ask', { question: text, history: [] });
      if (generation === this.generation) this.add('assistant', isRecord(answer) && typeof answer.content === 'string' ? answer.content : '');
    } catch (error) {
      if (generation === this.generation) this.add('error', errorMessageOf(error));
    } finally {
      if (seq === this.askSeq) {
        this.asking = false;
        this.ports.focusInput();
      }
    }
  }

  async close(): Promise<void> {
    this.cancel();
    try {
      await invoke('chat_toggle');
    } catch (error) {
      console.warn('chat_toggle failed', error);
    }
  }
}
