import { invoke, listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents, isRecord } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';
import { openMicrophone, selectedDevices } from '$lib/audio/microphone';
import { recordChatClip, type ChatRecording } from './chatRecording';
import { bytesToBase64 } from '$lib/audio/pcm';
import { keyHint } from '$lib/display/keyHints';

/**
 * The chat box: typed or spoken questions answered one at a time, each sent on its own (earlier messages are never
 * sent as history). The conversation lives in memory only. Every cancel counts the generation up, and an answer or
 * recording started under an older generation is dropped.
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
  record: (stream: MediaStream) => ChatRecording;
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
  private stream: MediaStream | null = null;
  private recorder: ChatRecording | null = null;
  private unlisten: UnlistenFn | null = null;
  private tornDown = false;

  constructor(private readonly ports: ChatPorts = { record: recordChatClip, focusInput: () => {} }) {}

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
    this.recorder?.discard();
    this.recorder = null;
    this.releaseStream();
    this.recording = false;
    this.transcribing = false;
    this.opening = false;
  }

  private releaseStream(): void {
    this.stream?.getTracks().forEach((track) => track.stop());
    this.stream = null;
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
      const stream = await openMicrophone(microphoneDeviceId);
      if (generation !== this.generation) {
        stream.getTracks().forEach((track) => track.stop());
        return;
      }
      this.stream = stream;
      this.recorder = this.ports.record(stream);
      this.recording = true;
    } catch (error) {
      if (generation !== this.generation) return;
      // The sound server has no per-application microphone permission to point the user to.
      const reason = errorMessageOf(error) || 'unknown error';
      this.cancel();
      this.add('error', `Microphone access failed: ${reason}.`);
    } finally {
      if (generation === this.generation) this.opening = false;
    }
  }

  async stopRecording(): Promise<void> {
    if (!this.recording || !this.recorder) return;
    const generation = this.generation;
    const recorder = this.recorder;
    this.recorder = null;
    this.recording = false;
    const blob = await recorder.stop();
    if (generation !== this.generation) return;
    this.releaseStream();
    if (blob.size === 0) return;
    this.transcribing = true;
    try {
      const audioBase64 = bytesToBase64(await blob.arrayBuffer());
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
