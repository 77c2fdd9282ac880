import { invoke } from '$lib/bridge/native';
import { isRecord, textOrNull } from '$lib/bridge/events';
import { errorMessageOf } from '$lib/errors/errorText';
import { selectedDevices } from '$lib/audio/microphone';
import { MICROPHONE_DISCONNECTED, NO_MICROPHONE_AUDIO, openNativeMicrophone, type NativeMicrophone } from '$lib/audio/nativeMicrophone';
import { bytesToBase64 } from '$lib/audio/pcm';
import { PcmClipRecorder, type AudioClip } from '$lib/audio/wavClip';
import { NotchEvents, setMicOwner, warn, type NotchPage } from '$lib/notch/notchPage.svelte';
import { FeatureFlag, featureFlags } from '$lib/stores/featureFlags';
import type { DictationTarget } from '$lib/notch/pieces';
import { keepLastDictation, recordDictation } from './metrics';
import { currentWritingPreferences, transformDictation, type TransformOperation } from './service';
import { isEditInstruction, isUndoCommand, trailingRewrite } from './spokenCommands';
import { MediaPickers } from './mediaPickers.svelte';
import { mediaRequest } from './mediaRequests';
import { assistantRequest, clipboardCode, DICTATION_LIMITS, EMPTY_RESULT, feedbackLine, NOTHING_TO_CORRECT, NOTHING_TO_UNDO, TOO_LONG } from './feedback';

/**
 * Dictation from the notch: the hotkey starts a recording of the native microphone whose samples go to the dictation
 * stream while the clip recorder keeps the whole recording (for the fallback transcription and voice notes). The
 * page never opens the microphone itself: that would connect to the sound server on the page's thread, and a
 * server that hangs would freeze the whole notch. In "paste" mode, on release the transcript is checked for spoken commands, polished for the target
 * application and delivered into the field it came from, or left on the clipboard; in "ask" mode (a spoken
 * question, ended by release or by silence) it is handed to the chat. A dictation asking for a voice note, an emoji,
 * a GIF or a Drive file opens a picker instead, and the next recording ("voice_note", "media_choice") answers it
 * through the same dictation session. Every step re-checks the dictation and account generations after each await
 * and undoes what it created when it went stale.
 */

const LAST_BUFFER_MS = 70;
const ERROR_SHOWN_MS = 2_500;
const LOST_FIELD = 'Voro lost the original text field. Please try dictating again.';
const MIC_UNAVAILABLE = 'Microphone unavailable — check the sound settings.';

/** Ask mode ends itself once the speaker stopped: speech is a window RMS above the threshold. */
export const SILENCE = { windowSamples: 512, speechRms: 0.015, quietMs: 1_500 } as const;
/** After asking for Accessibility, the grant is checked this often, this far apart. */
const ACCESS_CHECKS = { times: 16, apartMs: 500 } as const;

export type DictationMode = 'paste' | 'ask' | 'voice_note' | 'media_choice';

/** The root mean square of one window of samples. */
export function rms(samples: Float32Array): number {
  let sum = 0;
  for (const sample of samples) sum += sample * sample;
  return samples.length === 0 ? 0 : Math.sqrt(sum / samples.length);
}

/** The root mean square of 16-bit samples, full scale being 1. */
const pcmLevel = (samples: Int16Array) => rms(Float32Array.from(samples, (sample) => sample / 32_768));

/** Tells, window by window, when a speaker who was heard has been quiet long enough. */
export class SilenceGate {
  private lastSpeech: number | null = null;

  /** Answers true once speech was heard and the last 1.5 s were quiet. */
  quietAfterSpeech(level: number, nowMs: number): boolean {
    if (level > SILENCE.speechRms) {
      this.lastSpeech = nowMs;
      return false;
    }
    return this.lastSpeech !== null && nowMs - this.lastSpeech >= SILENCE.quietMs;
  }

  /** The same for a chunk of samples, window by window. */
  chunkEndsSpeech(samples: Int16Array, nowMs: number): boolean {
    let ends = false;
    for (let start = 0; start < samples.length; start += SILENCE.windowSamples) {
      ends = this.quietAfterSpeech(pcmLevel(samples.subarray(start, start + SILENCE.windowSamples)), nowMs) || ends;
    }
    return ends;
  }
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Recording {
  microphone: NativeMicrophone;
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
  /**
   * The generation whose recording is still opening its microphone and when its key went down; the one whose stop
   * came meanwhile and when the key came up.
   */
  private opening: number | null = null;
  private openingSince = 0;
  private stopWhenOpen: number | null = null;
  private releasedAt = 0;
  private streamSession: Promise<string | null> | null = null;
  private sendChain: Promise<void> = Promise.resolve();
  private sendError: unknown = null;
  private guidanceShown = false;
  private restartNoticeShown = false;
  private guidanceAttempt = 0;
  private mode: DictationMode = 'paste';
  readonly pickers: MediaPickers;

  constructor(
    private readonly notch: NotchPage,
    private readonly now: () => number = Date.now
  ) {
    this.pickers = new MediaPickers(notch, {
      sessionId: () => this.sessionId,
      sessionDone: () => (this.sessionId = null),
      cancelSession: () => this.cancelSession(),
      clipboardFeedback: (reason, pasteKey) => this.clipboardFeedback(reason, pasteKey),
      showFeedback: (code) => this.showFeedback(code)
    });
  }

  install(): void {
    this.notch.handle(NotchEvents.dictationStart, (payload) => this.hotkeyStart(payload));
    this.notch.handle(NotchEvents.dictationStop, () => void this.finish());
    const stopDictation = this.notch.hooks.stopDictation;
    this.notch.hooks.stopDictation = (discard) => {
      stopDictation?.(discard);
      this.reset();
    };
    this.notch.hooks.startAskRecording = () => void this.start('ask');
    this.notch.hooks.closePickers = () => this.pickers.close();
    this.notch.hooks.pickerKey = (event) => this.pickers.key(event);
  }

  private hotkeyStart(payload: unknown): void {
    if (!isRecord(payload)) return;
    const notch = this.notch;
    const pasting = payload.purpose === 'paste';
    if (!pasting && notch.pill === 'call_streaming' && featureFlags.isEnabled(FeatureFlag.signalsV1)) {
      notch.hotkeyArmed = false;
      notch.hooks.armedDuringCall?.();
      return;
    }
    notch.hotkeyArmed = false;
    notch.hotkeyInputActive = true;
    notch.workspaceOpen = false;
    notch.s.error = '';
    notch.s.dictationFeedback = '';
    notch.s.inputMode = 'voice';
    notch.expanded = true;
    // While a picker or the voice-note prompt waits, the held key answers it rather than dictating anew.
    const mode: DictationMode = !pasting ? 'ask' : this.pickers.voiceNotePrompt ? 'voice_note' : this.pickers.anyPicker ? 'media_choice' : 'paste';
    void this.start(mode);
  }

  private stale(generation: number, account: number): boolean {
    return generation !== this.generation || account !== this.notch.accountGeneration;
  }

  async start(mode: DictationMode = 'paste'): Promise<void> {
    const s = this.notch.s;
    if (s.recording || s.transcribing || s.busy) return;
    const generation = ++this.generation;
    this.opening = generation;
    this.stopWhenOpen = null;
    this.mode = mode;
    const account = this.notch.accountGeneration;
    this.notch.workspaceOpen = false;
    this.notch.cancelAutoClose();
    s.dictationFeedback = '';
    const answersPicker = mode === 'voice_note' || mode === 'media_choice';
    if (!answersPicker) {
      s.error = '';
      this.notch.dictationTarget = null;
      this.notch.dictationNeedsAccessibility = false;
    }
    // A new dictation opens its own session; an answer to a picker uses the one of the dictation that opened it;
    // a spoken question goes to the chat, not into a field, and needs none.
    if (mode === 'paste') {
      this.cancelSession();
      this.begin = this.beginSession(generation, account);
    } else this.begin = Promise.resolve(answersPicker ? this.sessionId : null);

    // The pill shows the recording at the key, whatever the source does: a microphone can take seconds to open or
    // to deliver its first audio, and what it hears meanwhile is kept for the recording and the stream.
    s.recording = true;
    setMicOwner('assistant');
    const startedAt = this.now();
    this.openingSince = startedAt;
    // Chunks that come before the dictation stream answered wait for it, in order.
    const queued: Int16Array[] = [];
    let streamId: string | null = null;
    const gate = mode === 'ask' ? new SilenceGate() : null;
    let clip: PcmClipRecorder | null = null;
    const early: Int16Array[] = [];
    const hear = (chunk: Int16Array) => {
      if (generation !== this.generation) return;
      if (clip) clip.push(chunk);
      else early.push(chunk);
      if (streamId) this.send(streamId, chunk, generation);
      else queued.push(chunk);
      if (gate?.chunkEndsSpeech(chunk, this.now())) void this.finish();
    };
    let ended = false;
    const end = () => {
      if (generation !== this.generation) return;
      ended = true;
      this.cut();
    };
    let microphone: NativeMicrophone;
    try {
      microphone = await openNativeMicrophone('dictation', (await selectedDevices()).microphoneDeviceId, hear, end);
    } catch (error) {
      if (this.stale(generation, account)) return;
      this.opening = null;
      setMicOwner('none');
      this.showError(errorMessageOf(error) || MIC_UNAVAILABLE);
      if (mode !== 'ask') this.cancelSession();
      return;
    }
    if (this.stale(generation, account)) {
      void microphone.close();
      return;
    }
    const rate = microphone.sampleRate;
    clip = new PcmClipRecorder(rate);
    for (const chunk of early.splice(0)) clip.push(chunk);
    this.recording = { microphone, clip, startedAt, cap: setTimeout(() => void this.finish(), DICTATION_LIMITS.capMs) };
    this.opening = null;
    // The microphone went away before its start answered.
    if (ended) {
      this.cut();
      return;
    }
    this.sendError = null;
    this.sendChain = Promise.resolve();
    this.streamSession = invoke('voro_dictation_stream_start', { sampleRateHz: rate }).then(
      (answer) => {
        const id = isRecord(answer) ? textOrNull(answer.sessionId) : null;
        if (id && this.stale(generation, account)) {
          invoke('voro_dictation_stream_cancel', { sessionId: id }).catch(() => {});
          return null;
        }
        if (id) for (const chunk of queued.splice(0)) this.send(id, chunk, generation);
        streamId = id;
        return id;
      },
      () => null
    );
    // The key went up while the microphone was opening: the recording stops now instead of running to the cap.
    if (this.stopWhenOpen === generation) void this.finish();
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

  /**
   * The microphone went away under the recording (its device or the sound server did): what it heard is not what
   * the user said, so none of it is delivered and the pill says why, at once, while the key may still be held.
   */
  private cut(): void {
    const recording = this.recording;
    if (!recording) return;
    this.recording = null;
    // Work of the cut recording stops: its stream's sends, its session's answers.
    this.generation += 1;
    clearTimeout(recording.cap);
    recording.clip.clear();
    void recording.microphone.close();
    setMicOwner('none');
    void this.abortStream();
    if (this.mode === 'paste' || this.mode === 'voice_note') this.cancelSession();
    if (this.mode === 'voice_note') this.pickers.forget();
    this.notch.dictationTarget = null;
    this.notch.dictationNeedsAccessibility = false;
    this.showError(MICROPHONE_DISCONNECTED);
  }

  /**
   * A tap: "Couldn't hear you" now. What it started ends in the background: the recording (or, still opening, the
   * open's answer, which is stale and closes its capture), its stream and its session.
   */
  private settleTap(recording: Recording | null): void {
    this.recording = null;
    this.generation += 1;
    this.opening = null;
    this.stopWhenOpen = null;
    if (recording) {
      clearTimeout(recording.cap);
      recording.clip.clear();
      void recording.microphone.close();
    }
    setMicOwner('none');
    void this.abortStream();
    if (this.mode !== 'media_choice') this.cancelSession();
    this.notch.dictationTarget = null;
    this.notch.dictationNeedsAccessibility = false;
    this.notch.s.recording = false;
    this.notch.s.transcribing = false;
    this.showFeedback('silent');
  }

  /** Stops the recording after letting its last buffer through; answers the clip. */
  private async closeRecording(recording: Recording): Promise<AudioClip> {
    clearTimeout(recording.cap);
    await new Promise((resolve) => setTimeout(resolve, LAST_BUFFER_MS));
    await recording.microphone.close();
    setMicOwner('none');
    return recording.clip.clip();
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
    // The key's hold ends at its release, also for a stop that waited for the microphone to open.
    const releasedAt = this.stopWhenOpen === this.generation ? this.releasedAt : this.now();
    // A tap is too short to speak in, whatever the microphone does or how long it takes to open or close: it is
    // settled at its release.
    const tap = releasedAt - (recording?.startedAt ?? this.openingSince) < DICTATION_LIMITS.shortestMs;
    if (!s.recording || !recording) {
      if (this.opening !== this.generation) return;
      if (tap) this.settleTap(null);
      else [this.stopWhenOpen, this.releasedAt] = [this.generation, releasedAt];
      return;
    }
    if (tap) {
      this.settleTap(recording);
      return;
    }
    this.recording = null;
    const generation = this.generation;
    const account = this.notch.accountGeneration;
    s.transcribing = true;
    s.recording = false;
    const clip = await this.closeRecording(recording);
    if (this.stale(generation, account)) return;
    const elapsedMs = this.now() - recording.startedAt;
    const mode = this.mode;
    if (clip.durationMs < DICTATION_LIMITS.shortestMs || clip.size > DICTATION_LIMITS.largestBytes) {
      await this.abortStream();
      if (mode !== 'media_choice') this.cancelSession();
      s.transcribing = false;
      // A hold long enough to speak in that brought nothing at all from the microphone is the microphone's failing,
      // not the speaker's.
      if (clip.durationMs === 0) this.showError(NO_MICROPHONE_AUDIO);
      else if (clip.durationMs < DICTATION_LIMITS.shortestMs) this.showFeedback('silent');
      else this.showError(TOO_LONG);
      return;
    }
    try {
      const team = mode === 'paste' || mode === 'voice_note' ? readTeamId() : Promise.resolve(null);
      const transcript = await this.transcript(clip.blob);
      if (this.stale(generation, account)) return;
      if (mode === 'ask') {
        s.transcribing = false;
        if (transcript === '') this.showFeedback('silent');
        else {
          this.notch.chatInput = transcript;
          this.notch.hooks.submitSpokenQuestion?.(transcript);
        }
        return;
      }
      const sessionId = (await this.begin) ?? this.sessionId;
      if (this.stale(generation, account)) return;
      if (!sessionId) throw new DictationFailure(LOST_FIELD);
      if (transcript === '') {
        if (mode !== 'media_choice') this.cancelSession();
        s.transcribing = false;
        this.showFeedback('silent');
        return;
      }
      const teamId = await team;
      if (this.stale(generation, account)) return;
      if (mode === 'media_choice') {
        s.transcribing = false;
        await this.pickers.spoken(transcript);
      } else if (mode === 'voice_note') await this.pickers.deliverVoiceNote(sessionId, clip, transcript, teamId, elapsedMs);
      else await this.apply(transcript, sessionId, teamId, elapsedMs, generation, account);
    } catch (error) {
      if (this.stale(generation, account)) return;
      if (mode === 'paste' || mode === 'voice_note') this.cancelSession();
      // A voice note that failed has no session left to attach to: the prompt goes and the error shows.
      if (mode === 'voice_note') this.pickers.forget();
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

  private async apply(transcript: string, sessionId: string, teamId: string | null, elapsedMs: number, generation: number, account: number): Promise<void> {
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
    const media = mediaRequest(transcript, featureFlags.isEnabled(FeatureFlag.drive));
    if (media !== null) {
      // The session stays open: the choice made in the picker is delivered through it.
      notch.s.transcribing = false;
      this.pickers.show(media, { teamId, elapsedMs });
      return;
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
    const delivered = await invoke('voro_dictation_deliver', { sessionId, text: result }).catch((error: unknown) => {
      // Nothing was pasted (the clipboard could not be saved, the field went away): the words stay as the last
      // dictation, which the dictation panel offers to copy.
      if (!this.stale(generation, account)) keepLastDictation(teamId, result);
      throw error;
    });
    this.sessionId = null;
    recordDictation(teamId, result, elapsedMs);
    if (this.stale(generation, account)) return;
    if (isRecord(delivered) && delivered.delivery === 'clipboard') {
      this.clipboardFeedback(delivered.reason, delivered.pasteKey);
      return;
    }
    notch.s.transcribing = false;
    notch.closeTransientPill();
  }

  /**
   * Text left on the clipboard: the first time for want of Accessibility the guidance shows instead, and the first
   * time the accessibility connection is lost, that it is made again for the next dictation.
   */
  private clipboardFeedback(reason: unknown, pasteKey: unknown): void {
    if (reason === 'needs_accessibility' && !this.guidanceShown) {
      this.guidanceShown = true;
      this.showFeedback('accessibility');
    } else if (reason === 'accessibility_lost' && !this.restartNoticeShown) {
      this.restartNoticeShown = true;
      this.showFeedback('accessibility_lost');
    } else this.showFeedback(clipboardCode(pasteKey, reason));
  }

  // ---- accessibility guidance ---------------------------------------------------------------------------------

  /** The feedback line's button: request access, open the settings, or reopen Voro. */
  async accessibilityAction(code: string): Promise<void> {
    if (code === 'accessibility') await this.enableAccessibility();
    else if (code === 'accessibility_settings') await this.openAccessibilitySettings();
    else if (code === 'accessibility_repair') await this.reopen();
  }

  private async enableAccessibility(): Promise<void> {
    const notch = this.notch;
    notch.cancelAutoClose();
    const attempt = ++this.guidanceAttempt;
    this.guidanceShown = true;
    this.showFeedback('accessibility_checking');
    notch.dictationTarget = null;
    notch.dictationNeedsAccessibility = false;
    let granted = false;
    try {
      granted = (await invoke('request_accessibility_access')) === true;
    } catch (error) {
      warn('accessibility request failed', error);
    }
    for (let check = 0; !granted && check < ACCESS_CHECKS.times; check += 1) {
      await sleep(ACCESS_CHECKS.apartMs);
      if (attempt !== this.guidanceAttempt) return;
      granted = await invoke('check_accessibility_access').then(
        (answer) => answer === true,
        () => false
      );
    }
    if (attempt === this.guidanceAttempt) this.showFeedback(granted ? 'accessibility_ready' : 'accessibility_settings');
  }

  private async openAccessibilitySettings(): Promise<void> {
    const attempt = ++this.guidanceAttempt;
    try {
      await invoke('open_accessibility_settings');
      if (attempt === this.guidanceAttempt) this.showFeedback('accessibility_repair');
    } catch (error) {
      warn('could not open Accessibility settings', error);
      if (attempt === this.guidanceAttempt) this.showFeedback('accessibility_settings');
    }
  }

  private async reopen(): Promise<void> {
    try {
      await invoke('restart_app');
    } catch (error) {
      warn('could not reopen Voro', error);
      this.notch.s.dictationFeedback = 'accessibility_repair';
      this.notch.scheduleAutoClose(12_000);
    }
  }

  /** Stops and forgets everything recorded (account reset, cancel, tear-down). */
  reset(): void {
    this.generation += 1;
    const recording = this.recording;
    this.recording = null;
    if (recording) {
      clearTimeout(recording.cap);
      recording.clip.clear();
      void recording.microphone.close();
    }
    // Also a recording whose microphone is still opening: it is closed once it answers.
    if (this.notch.s.recording) setMicOwner('none');
    void this.abortStream();
    if (this.mode !== 'ask') this.cancelSession();
    this.notch.s.recording = false;
    this.notch.s.transcribing = false;
    this.notch.dictationTarget = null;
    this.notch.dictationNeedsAccessibility = false;
  }
}

async function readTeamId(): Promise<string | null> {
  try {
    const status = await invoke('get_auth_status');
    return isRecord(status) ? textOrNull(status.team_id) : null;
  } catch {
    return null;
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
