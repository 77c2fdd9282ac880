import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';
import { openMicrophone, selectedDevices } from '$lib/audio/microphone';
import { bytesToBase64, floatToPcm16 } from '$lib/audio/pcm';
import { PcmClipRecorder } from '$lib/audio/wavClip';
import { NotchEvents, setMicOwner, type NotchPage } from '$lib/notch/notchPage.svelte';
import type { DictationTarget } from '$lib/notch/pieces';
import { recordDictation } from './metrics';
import { currentWritingPreferences, transformDictation, type TransformOperation } from './service';
import { isEditInstruction, isUndoCommand, trailingRewrite } from './spokenCommands';
import { assistantRequest, DICTATION_LIMITS, EMPTY_RESULT, feedbackLine, NOTHING_TO_CORRECT, NOTHING_TO_UNDO, TOO_LONG } from './feedback';

/**
 * Dictation from the notch in "paste" mode: the hotkey starts a recording whose samples go both to the dictation
 * stream and to a 16-bit clip; on release the transcript is checked for spoken commands, polished for the target
 * application and delivered into the field it came from, or left on the clipboard. Every step re-checks the
 * dictation and account generations after each await and undoes what it created when it went stale.
 */

const STREAM_RATE = 16_000;
const BUFFER_FRAMES = 1_024;
const LAST_BUFFER_MS = 70;
const ERROR_SHOWN_MS = 2_500;
const LOST_FIELD = 'Voro lost the original text field. Please try dictating again.';
const MIC_UNAVAILABLE = 'Microphone unavailable — check System Settings.';

interface Recording {
  stream: MediaStream;
  context: AudioContext;
  source: MediaStreamAudioSourceNode;
  processor: ScriptProcessorNode;
  gain: GainNode;
  clip: PcmClipRecorder;
  startedAt: number;
  cap: ReturnType<typeof setTimeout>;
}

class DictationFailure extends Error {}

export class DictationController {
  private generation = 0;
  private sessionId: string | null = null;
  private begin: Promise<string | null> | null = null;
  private recording: Recording | null = null;
  private streamSession: Promise<string | null> | null = null;
  private sendChain: Promise<void> = Promise.resolve();
  private sendError: unknown = null;
  private guidanceShown = false;

  constructor(
    private readonly notch: NotchPage,
    private readonly now: () => number = Date.now
  ) {}

  install(): void {
    this.notch.handle(NotchEvents.dictationStart, (payload) => this.hotkeyStart(payload));
    this.notch.handle(NotchEvents.dictationStop, () => void this.finish());
    const stopDictation = this.notch.hooks.stopDictation;
    this.notch.hooks.stopDictation = (discard) => {
      stopDictation?.(discard);
      this.reset();
    };
  }

  private hotkeyStart(payload: unknown): void {
    if (!isRecord(payload) || payload.purpose !== 'paste') return;
    const notch = this.notch;
    notch.hotkeyArmed = false;
    notch.hotkeyInputActive = true;
    notch.workspaceOpen = false;
    notch.s.error = '';
    notch.s.dictationFeedback = '';
    notch.s.inputMode = 'voice';
    notch.expanded = true;
    void this.start();
  }

  private stale(generation: number, account: number): boolean {
    return generation !== this.generation || account !== this.notch.accountGeneration;
  }

  async start(): Promise<void> {
    const s = this.notch.s;
    if (s.recording || s.transcribing || s.busy) return;
    const generation = ++this.generation;
    const account = this.notch.accountGeneration;
    this.notch.workspaceOpen = false;
    this.notch.cancelAutoClose();
    s.dictationFeedback = '';
    s.error = '';
    this.notch.dictationTarget = null;
    this.notch.dictationNeedsAccessibility = false;
    this.cancelSession();
    this.begin = this.beginSession(generation, account);

    let stream: MediaStream;
    try {
      stream = await openMicrophone((await selectedDevices()).microphoneDeviceId);
    } catch (error) {
      if (this.stale(generation, account)) return;
      this.showError(errorMessageOf(error) || MIC_UNAVAILABLE);
      this.cancelSession();
      return;
    }
    if (this.stale(generation, account)) {
      stream.getTracks().forEach((track) => track.stop());
      return;
    }
    const context = new AudioContext({ sampleRate: STREAM_RATE });
    const source = context.createMediaStreamSource(stream);
    const processor = context.createScriptProcessor(BUFFER_FRAMES, 1, 1);
    const gain = context.createGain();
    gain.gain.value = 0;
    const clip = new PcmClipRecorder(Math.round(context.sampleRate));
    const queued: Int16Array[] = [];
    this.sendError = null;
    this.sendChain = Promise.resolve();
    this.streamSession = invoke('voro_dictation_stream_start', { sampleRateHz: Math.round(context.sampleRate) }).then(
      (answer) => {
        const id = isRecord(answer) ? textOrNull(answer.sessionId) : null;
        if (id && this.stale(generation, account)) {
          invoke('voro_dictation_stream_cancel', { sessionId: id }).catch(() => {});
          return null;
        }
        if (id) for (const chunk of queued.splice(0)) this.send(id, chunk, generation);
        return id;
      },
      () => null
    );
    let streamId: string | null = null;
    void this.streamSession.then((id) => (streamId = id));
    processor.onaudioprocess = (event) => {
      const chunk = floatToPcm16(event.inputBuffer.getChannelData(0));
      clip.push(chunk);
      if (streamId) this.send(streamId, chunk, generation);
      else queued.push(chunk);
    };
    source.connect(processor);
    processor.connect(gain);
    gain.connect(context.destination);
    this.recording = {
      stream,
      context,
      source,
      processor,
      gain,
      clip,
      startedAt: this.now(),
      cap: setTimeout(() => void this.finish(), DICTATION_LIMITS.capMs)
    };
    s.recording = true;
    setMicOwner('assistant');
  }

  private async beginSession(generation: number, account: number): Promise<string | null> {
    try {
      const answer = await invoke('voro_dictation_begin');
      const id = isRecord(answer) ? textOrNull(answer.sessionId) : null;
      if (!id) return null;
      if (this.stale(generation, account)) {
        invoke('voro_dictation_cancel', { sessionId: id }).catch(() => {});
        return null;
      }
      this.sessionId = id;
      this.notch.dictationTarget = readTarget(isRecord(answer) ? answer.target : null);
      if (isRecord(answer) && answer.needsAccessibility === true && !this.guidanceShown) this.notch.dictationNeedsAccessibility = true;
      invoke('voro_dictation_target', { sessionId: id })
        .then((target) => {
          const refined = readTarget(target);
          if (refined && !this.stale(generation, account) && this.sessionId === id) this.notch.dictationTarget = refined;
        })
        .catch(() => {});
      return id;
    } catch {
      return null;
    }
  }

  private send(sessionId: string, chunk: Int16Array, generation: number): void {
    this.sendChain = this.sendChain.then(async () => {
      if (this.sendError !== null || generation !== this.generation) return;
      try {
        await invoke('voro_dictation_stream_send_audio', { sessionId, audioBase64: bytesToBase64(chunk) });
      } catch (error) {
        this.sendError ??= error;
      }
    });
  }

  private cancelSession(): void {
    const id = this.sessionId;
    this.sessionId = null;
    if (id) invoke('voro_dictation_cancel', { sessionId: id }).catch(() => {});
  }

  private async abortStream(): Promise<void> {
    const id = await this.streamSession;
    this.streamSession = null;
    if (id) invoke('voro_dictation_stream_cancel', { sessionId: id }).catch(() => {});
  }

  private async closeRecording(recording: Recording): Promise<void> {
    clearTimeout(recording.cap);
    await new Promise((resolve) => setTimeout(resolve, LAST_BUFFER_MS));
    recording.processor.onaudioprocess = null;
    recording.processor.disconnect();
    recording.gain.disconnect();
    recording.source.disconnect();
    recording.stream.getTracks().forEach((track) => track.stop());
    recording.context.close().catch(() => {});
    setMicOwner('none');
  }

  private showError(text: string): void {
    const s = this.notch.s;
    s.recording = false;
    s.transcribing = false;
    s.error = text;
    this.notch.scheduleAutoClose(ERROR_SHOWN_MS);
  }

  private showFeedback(code: string): void {
    this.notch.s.dictationFeedback = code;
    const closes = feedbackLine(code).closesAfterMs;
    if (closes !== null) this.notch.scheduleAutoClose(closes);
  }

  /** Release, the two-minute cap: stop, transcribe, apply spoken commands, polish and deliver. */
  async finish(): Promise<void> {
    const s = this.notch.s;
    const recording = this.recording;
    if (!s.recording || !recording) return;
    this.recording = null;
    const generation = this.generation;
    const account = this.notch.accountGeneration;
    s.transcribing = true;
    s.recording = false;
    await this.closeRecording(recording);
    if (this.stale(generation, account)) return;
    const clip = recording.clip.clip();
    const elapsedMs = this.now() - recording.startedAt;
    if (clip.durationMs < DICTATION_LIMITS.shortestMs || clip.size > DICTATION_LIMITS.largestBytes) {
      await this.abortStream();
      this.cancelSession();
      s.transcribing = false;
      if (clip.durationMs < DICTATION_LIMITS.shortestMs) this.showFeedback('silent');
      else this.showError(TOO_LONG);
      return;
    }
    try {
      const transcript = await this.transcript(clip.blob);
      if (this.stale(generation, account)) return;
      const sessionId = (await this.begin) ?? this.sessionId;
      if (this.stale(generation, account)) return;
      if (!sessionId) throw new DictationFailure(LOST_FIELD);
      if (transcript === '') {
        this.cancelSession();
        s.transcribing = false;
        this.showFeedback('silent');
        return;
      }
      await this.apply(transcript, sessionId, elapsedMs, generation, account);
    } catch (error) {
      if (this.stale(generation, account)) return;
      this.cancelSession();
      this.showError(errorMessageOf(error));
    } finally {
      if (!this.stale(generation, account)) {
        s.transcribing = false;
        if (!s.dictationFeedback.startsWith('accessibility')) {
          this.notch.dictationTarget = null;
          this.notch.dictationNeedsAccessibility = false;
        }
      }
    }
  }

  private async transcript(recording: Blob): Promise<string> {
    await this.sendChain;
    const id = await this.streamSession;
    this.streamSession = null;
    let text: string | null = null;
    if (id && this.sendError === null) {
      try {
        const answer = await invoke('voro_dictation_stream_finish', { sessionId: id });
        text = isRecord(answer) ? textOrNull(answer.text) : null;
      } catch {
        text = null;
      }
    } else if (id) {
      invoke('voro_dictation_stream_cancel', { sessionId: id }).catch(() => {});
    }
    if (text === null) {
      const audio = bytesToBase64(new Uint8Array(await recording.arrayBuffer()));
      const answer = await invoke('voro_transcribe_dictation', { audioBase64: audio });
      text = isRecord(answer) ? textOrNull(answer.text) : null;
    }
    return (text ?? '').trim();
  }

  private async apply(transcript: string, sessionId: string, elapsedMs: number, generation: number, account: number): Promise<void> {
    const notch = this.notch;
    if (isUndoCommand(transcript)) {
      const undone = await invoke('voro_dictation_undo', { sessionId });
      if (undone === false) throw new DictationFailure(NOTHING_TO_UNDO);
      this.showFeedback('undone');
      return;
    }
    const request = assistantRequest(transcript);
    if (request !== null) {
      this.cancelSession();
      notch.hooks.planRequest?.(request);
      return;
    }
    let teamId: string | null = null;
    try {
      const status = await invoke('get_auth_status');
      teamId = isRecord(status) ? textOrNull(status.team_id) : null;
    } catch {
      teamId = null;
    }
    let selected: string | null = null;
    if (currentWritingPreferences(teamId).selected_text_editing) {
      const answer = await invoke('voro_dictation_selected_text', { sessionId }).catch(() => null);
      selected = typeof answer === 'string' && answer.trim() !== '' ? answer : null;
    }
    let operation: TransformOperation = 'dictate';
    let text = transcript;
    let previous: string | null = null;
    if (selected) operation = 'edit_selected';
    else if (isEditInstruction(transcript)) {
      const answer = await invoke('voro_dictation_previous_text', { sessionId }).catch(() => null);
      previous = typeof answer === 'string' && answer.trim() !== '' ? answer : null;
      if (!previous) throw new DictationFailure(NOTHING_TO_CORRECT);
      operation = 'correct_previous';
    } else {
      const rewrite = trailingRewrite(transcript);
      if (rewrite !== null) [operation, text] = ['rewrite', rewrite];
    }
    if (this.stale(generation, account)) return;
    let result: string;
    try {
      result = (
        await transformDictation({ text, appKind: notch.dictationTarget?.appKind || 'generic', selectedText: selected, previousText: previous, operation })
      ).trim();
    } catch (error) {
      if (operation !== 'dictate') throw error;
      result = transcript;
    }
    if (this.stale(generation, account)) return;
    if (result === '') throw new DictationFailure(EMPTY_RESULT);
    if (operation === 'correct_previous') {
      await invoke('voro_dictation_replace_last', { sessionId, text: result });
      this.showFeedback('corrected');
      return;
    }
    const delivered = await invoke('voro_dictation_deliver', { sessionId, text: result });
    this.sessionId = null;
    recordDictation(teamId, result, elapsedMs);
    if (this.stale(generation, account)) return;
    if (isRecord(delivered) && delivered.delivery === 'clipboard') {
      if (delivered.reason === 'needs_accessibility' && !this.guidanceShown) {
        this.guidanceShown = true;
        this.showFeedback('accessibility');
      } else this.showFeedback('clipboard');
      return;
    }
    notch.s.transcribing = false;
    notch.resetTransientPill();
    notch.collapseNotch(true);
  }

  /** Stops and forgets everything recorded (account reset, cancel, tear-down). */
  reset(): void {
    this.generation += 1;
    const recording = this.recording;
    this.recording = null;
    if (recording) {
      clearTimeout(recording.cap);
      recording.processor.onaudioprocess = null;
      recording.stream.getTracks().forEach((track) => track.stop());
      recording.context.close().catch(() => {});
      setMicOwner('none');
    }
    void this.abortStream();
    this.cancelSession();
    this.notch.s.recording = false;
    this.notch.s.transcribing = false;
    this.notch.dictationTarget = null;
    this.notch.dictationNeedsAccessibility = false;
  }
}

function readTarget(value: unknown): DictationTarget | null {
  if (!isRecord(value)) return null;
  return {
    appName: textOrNull(value.appName) ?? '',
    appKind: textOrNull(value.appKind) ?? '',
    appIconDataUrl: textOrNull(value.appIconDataUrl)
  };
}
