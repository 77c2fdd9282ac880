import { untrack } from 'svelte';
import { emit, invoke } from '$lib/bridge/native';
import { isRecord, PageEvents, readAudioDevicesChanged, textOrNull } from '$lib/bridge/events';
import { errorMessageOf, Fallback, userErrorText } from '$lib/errors/errorText';
import {
  applyAudioStatus,
  audioIssueText,
  captureSettingsOrder,
  emptyAudioHealth,
  GUEST_GAP_WARNING,
  hasGuestCaptureFailure,
  isCustomerCaptureFailure,
  listAudioIssues,
  readAudioStatus,
  type AudioHealth,
  type AudioStatusEvent
} from '$lib/live-call/viewHelpers';
import type { MeetingTab } from '$lib/live-call/meetingSession.svelte';
import { NotchEvents, setMicOwner, warn, type NotchPage } from '../notchPage.svelte';
import { callHeaderName, readActiveContact } from '../pillState';
import { callerPhoneFrom, isSameEndedMeeting } from './callRules';
import { CallMicrophone, CallMicrophoneError } from './callMicrophone';
import { LiveSignals, type StreamTarget } from './liveSignals.svelte';
import { CloseLoop } from './closeLoop.svelte';
import { CallIdentification } from './callIdentification.svelte';
import { joinSelectionApplies } from './callIdentity';

/**
 * The live call as the notch page drives it: registering a detected call, the consent card, starting the stream and
 * both audio lanes, ending, finalising and handing over to the close-the-loop card. Every step after an await checks
 * that the account, the call and its stream are still the ones it started for; a stale step ends silently.
 */

export const INTEGRITY_REASON = 'customer capture integrity could not be verified before call completion';
export const INTEGRITY_NOTICE = 'Voro couldn’t save the guest-audio integrity warning. Post-call processing will stay blocked.';
export const NO_LIFECYCLE_TARGET = 'call stream did not return an active lifecycle target';
export const SETTINGS_UNAVAILABLE =
  'Voro couldn’t open the desktop’s settings. Check there that Voro may record the screen and the system audio.';
const POST_CALL_GUARD_MS = 12_000;
const INTEGRITY_WAIT_MS = 4_000;
const ELAPSED_REFRESH_MS = 1_000;
/** Call states of the service in which a reloaded page takes the running stream back. */
const ADOPTABLE_STATES = new Set(['streaming', 'finalizing', 'awaiting_consent']);

type CaptureState = 'listening' | 'paused' | 'error';

interface IntegrityRecord {
  callId: string;
  streamGeneration: number;
  chain: Promise<void>;
  pending: number;
  verified: boolean;
  failureReason: string | null;
}

export class LiveCall {
  detectorSessionId: string | null = null;
  /** A call started by hand that the page declined to show and ended. */
  private declinedSessionId: string | null = null;
  /** The current call was started by hand: the detector does not poll until something ends it. */
  private manualCall = false;
  streamGeneration: number | null = $state(null);
  streaming = $state(false);
  title = $state('');
  callerPhone: string | null = null;
  startMs: number | null = null;
  contactId: string | null = null;
  identifiedVia: string | null = null;
  identificationConfidence: number | null = null;
  permissionDenied = $state(false);
  microphoneError: string | null = $state(null);
  systemAudioError: string | null = $state(null);
  integrityNotice: string | null = $state(null);
  audioHealth: AudioHealth = $state.raw(emptyAudioHealth());
  suppressDetection = false;
  endedAtMs: number | null = null;
  endedUrl: string | null = null;
  startedUrl: string | null = null;
  /** Whole seconds since the call started, refreshed every second while the call streams or finalises. */
  elapsedSeconds = $state(0);
  /** The live card's open tab. The card is mounted anew whenever a signal takes its place for a while, and the
   * user's choice outlasts that; a new call opens on the transcript. */
  liveTab = $state<MeetingTab>('transcript');
  private integrity: IntegrityRecord | null = null;
  private restartingSystemAudio = false;
  private stopEffects: (() => void) | null = null;

  readonly signals: LiveSignals;
  readonly microphone: CallMicrophone;
  readonly closeLoop: CloseLoop;
  readonly identification: CallIdentification;

  constructor(
    private readonly notch: NotchPage,
    private readonly now: () => number = Date.now
  ) {
    this.signals = new LiveSignals(notch, () => this.target());
    this.microphone = new CallMicrophone({
      isCurrent: (target) => this.isStreamCurrent(target, this.notch.accountGeneration),
      setMicrophoneError: (text) => {
        if (this.microphoneError === text) return;
        this.microphoneError = text;
        this.publishCaptureState();
      },
      failCall: (text) => {
        this.notch.liveCallError = text;
        this.notch.s.liveCallState = 'failed';
        invoke('stop_system_audio_capture', this.ids()).catch(() => {});
      }
    });
    this.closeLoop = new CloseLoop(notch, () => {
      this.clearPostCall();
      // A meeting the detector started while the card held the page is offered now, or it would be lost.
      void this.replayDetectedCall();
    });
    this.identification = new CallIdentification(notch);
  }

  /** The running stream, when both its call and generation are known. */
  target(): StreamTarget | null {
    const callId = this.notch.s.liveCallId;
    return callId !== null && this.streamGeneration !== null ? { callId, streamGeneration: this.streamGeneration } : null;
  }

  private ids() {
    return { callId: this.notch.s.liveCallId, streamGeneration: this.streamGeneration };
  }

  private isStreamCurrent(target: StreamTarget, accountGeneration: number): boolean {
    return accountGeneration === this.notch.accountGeneration && target.callId === this.notch.s.liveCallId && target.streamGeneration === this.streamGeneration;
  }

  /** The system-audio warning the strip and the ambient panel show. */
  get systemAudioWarning(): string | null {
    const texts = [this.microphoneError, this.systemAudioError, this.integrityNotice, ...listAudioIssues(this.audioHealth).map(audioIssueText)];
    return [...new Set(texts.filter((text): text is string => !!text))].join(' ') || null;
  }

  /** Who the call is with, as the dossier's call strip and the signals panel name it. */
  get headerName(): string {
    return callHeaderName(this.notch.activeContact, this.identification.identified?.name ?? null, this.notch.s.callPlatform);
  }

  /** The elapsed time as the workspace's call strip shows it: minutes, a colon and two-digit seconds. */
  get elapsedLabel(): string {
    const seconds = this.elapsedSeconds;
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  }

  private secondsSinceStart(): number {
    return this.startMs !== null ? Math.max(0, Math.floor((this.now() - this.startMs) / 1000)) : 0;
  }

  install(): void {
    const notch = this.notch;
    notch.handle(NotchEvents.callStarted, (payload) => void this.callStarted(payload));
    notch.handle(NotchEvents.callEnded, (payload) => void this.callEnded(payload));
    notch.handle(NotchEvents.callStreamEnded, (payload) => this.streamEnded(payload));
    notch.handle(NotchEvents.callAudioStatus, (payload) => this.audioStatus(payload));
    notch.handle(NotchEvents.meetingEndRequested, (payload) => void this.endRequestedByMeeting(payload));
    notch.handle(NotchEvents.meetingPauseRequested, (payload) => void this.pauseRequestedByMeeting(payload));
    notch.handle(NotchEvents.meetingResumeRequested, (payload) => void this.resumeRequestedByMeeting(payload));
    notch.handle(NotchEvents.meetingCaptureRetryRequested, (payload) => void this.retryGuestCapture(payload));
    notch.handle(NotchEvents.meetingCaptureSettingsRequested, (payload) => void this.openGuestCaptureSettings(payload));
    notch.handle(NotchEvents.meetingCaptureStateRequested, (payload) => this.republishCaptureState(payload));
    notch.handle(NotchEvents.signal, (payload) => this.signals.receive(payload));
    notch.handle(NotchEvents.audioActivity, (payload) => this.signals.audioActivity(payload));
    notch.handle(NotchEvents.signalsPreference, (payload) => void this.signals.preferenceChanged(payload, () => this.streaming && !notch.transcriptionPaused));
    notch.handle(NotchEvents.audioDevicesChanged, (payload) => {
      if (readAudioDevicesChanged(payload) === 'microphone') void this.restartMicrophone();
    });
    Object.assign(notch.hooks, {
      readSignalsPreference: () => this.signals.readPreference(),
      replayDetectedCall: () => this.replayDetectedCall(),
      syncStream: () => this.syncStream(),
      syncDetector: () => this.syncDetector(),
      altKey: (down: boolean) => this.signals.altKey(down),
      armedDuringCall: () => this.signals.openSoon(),
      stopCallMicrophone: () => this.microphone.stop(),
      resetSignals: () => this.signals.reset(),
      resetCall: () => this.resetCallFields()
    });
    const previousTearDown = notch.hooks.tearDown;
    notch.hooks.tearDown = () => {
      previousTearDown?.();
      this.signals.tearDown();
      this.closeLoop.stop();
      this.stopEffects?.();
      this.stopEffects = null;
    };
    this.stopEffects = $effect.root(() => {
      $effect(() => {
        const live = notch.s.liveCallState === 'streaming' || notch.s.liveCallState === 'finalizing';
        if (!live) return;
        untrack(() => (this.elapsedSeconds = this.secondsSinceStart()));
        const timer = setInterval(() => (this.elapsedSeconds = this.secondsSinceStart()), ELAPSED_REFRESH_MS);
        return () => clearInterval(timer);
      });
    });
  }

  // ---- call started ----------------------------------------------------------------------------------------

  private async replayDetectedCall(): Promise<void> {
    try {
      const snapshot = await invoke('get_detected_call_snapshot');
      if (isRecord(snapshot)) await this.callStarted(snapshot);
    } catch (error) {
      warn('get_detected_call_snapshot failed', error);
    }
  }

  private inPostCallGuard(meetingUrl: string | null): boolean {
    const s = this.notch.s;
    if (s.showCallLog || this.closeLoop.callId !== null) return true;
    const moment = s.savedCallSnapshot?.moment;
    if (moment === 'saving' || moment === 'paused' || moment === 'failed') return true;
    return this.endedAtMs !== null && this.now() - this.endedAtMs < POST_CALL_GUARD_MS && isSameEndedMeeting(meetingUrl, this.endedUrl);
  }

  async callStarted(payload: unknown): Promise<void> {
    if (!isRecord(payload)) return;
    const notch = this.notch;
    const sessionId = textOrNull(payload.detector_session_id);
    if (sessionId !== null && sessionId === this.detectorSessionId) return;
    this.detectorSessionId = sessionId;
    const account = notch.accountGeneration;
    const callGeneration = notch.callGeneration;
    const platform = textOrNull(payload.platform) ?? 'other';
    const meetingUrl = textOrNull(payload.meeting_url);

    let status: unknown = null;
    try {
      status = await invoke('live_call_stream_status');
    } catch (error) {
      warn('live_call_stream_status failed during call-started', error);
    }
    if (account !== notch.accountGeneration || callGeneration !== notch.callGeneration) return;
    const s = notch.s;
    const active = isRecord(status) && status.active === true;
    if (s.liveCallId !== null && active && isRecord(status) && status.call_id === s.liveCallId && (s.liveCallState === 'streaming' || s.liveCallState === 'finalizing')) {
      s.detectorPlatform = platform;
      s.callPlatform = platform;
      return;
    }
    if (this.inPostCallGuard(meetingUrl)) {
      console.info('ignoring call-started during post-call guard');
      // Its end leaves the card shown as it is.
      this.declinedSessionId = sessionId;
      // The detector leaves a call started by hand alone until it is ended: one this page will not show is ended
      // here, or detection would stay paused behind it.
      if (payload.manual === true) await invoke('force_call_end').catch((error) => warn('force_call_end failed', error));
      return;
    }

    this.endedAtMs = null;
    this.endedUrl = null;
    this.startedUrl = meetingUrl;
    this.manualCall = payload.manual === true;
    notch.callGeneration += 1;
    const generation = notch.callGeneration;
    s.precallNudge = null;
    this.suppressDetection = false;
    s.detectorPlatform = platform;
    s.callPlatform = platform;
    this.startMs = typeof payload.started_at_ms === 'number' && Number.isFinite(payload.started_at_ms) ? payload.started_at_ms : this.now();
    notch.workspaceOpen = false;
    s.showCallLog = false;
    s.savedCallSnapshot = null;
    notch.transcriptionPaused = false;
    this.signals.reset();
    this.microphone.stop();
    if (active && isRecord(status) && typeof status.call_id === 'string') {
      invoke('live_call_stream_stop', { callId: status.call_id, streamGeneration: status.stream_generation ?? null }).catch(() => {});
    }

    this.resetCallFields();
    s.liveCallId = null;
    s.liveCallState = 'idle';
    let contact = null;
    try {
      contact = readActiveContact(await invoke('crm_get_active_contact'));
    } catch (error) {
      warn('crm_get_active_contact failed', error);
    }
    if (account !== notch.accountGeneration || generation !== notch.callGeneration) return;
    notch.activeContact = contact;
    this.contactId = contact?.id ?? null;
    this.identifiedVia = this.contactId ? 'manual' : null;
    this.identificationConfidence = this.contactId ? 1 : null;
    const windowTitle = textOrNull(payload.window_title) ?? '';
    this.title = windowTitle;
    this.callerPhone = platform === 'phone' ? callerPhoneFrom(this.title) : null;
    let url = meetingUrl;
    const chosen = notch.calendarJoinSelection;
    const joined = chosen !== null && joinSelectionApplies(chosen, url, this.now()) ? chosen : null;
    if (joined) {
      notch.calendarJoinSelection = null;
      url = url || joined.meetingUrl;
      this.title = joined.title || this.title;
    }

    invoke('notch_call_mode', { active: true }).catch(() => {});
    try {
      const answer = await invoke('live_call_start', {
        platform,
        contactId: this.contactId,
        outputDeviceClass: null,
        identifiedVia: this.identifiedVia,
        identificationConfidence: this.identificationConfidence,
        meetingUrl: url,
        externalCalendarEventId: joined?.id ?? null,
        title: this.title,
        callerPhone: this.callerPhone
      });
      if (account !== notch.accountGeneration || generation !== notch.callGeneration) return;
      const callId = isRecord(answer) && isRecord(answer.call) ? textOrNull(answer.call.id) : null;
      if (!callId) throw new Error('live_call_start returned no call id');
      s.liveCallId = callId;
      s.liveCallState = 'awaiting_consent';
      notch.expanded = true;
      const isCurrent = () => account === notch.accountGeneration && generation === notch.callGeneration && s.liveCallId === callId;
      void this.identification
        .run({
          callId,
          platform,
          windowTitle,
          meetingUrl: url,
          callerPhone: this.callerPhone,
          chosenAttendees: joined ? joined.attendees : null,
          externalCalendarEventId: joined?.id ?? null,
          isCurrent
        })
        .then(() => {
          if (!isCurrent()) return;
          const found = this.identification;
          if (found.title) this.title = found.title;
          if (found.callerPhone) this.callerPhone = found.callerPhone;
          if (found.identified) {
            this.contactId = found.identified.id;
            this.identifiedVia = found.identifiedVia;
            this.identificationConfidence = found.confidence;
          }
        });
    } catch (error) {
      if (account !== notch.accountGeneration || generation !== notch.callGeneration) return;
      notch.liveCallError = failureSentence('live call start failed', error, Fallback.liveTranscription);
      s.liveCallState = 'failed';
    }
  }

  /** The consent card's and the pill's call title. */
  get consentTitle(): string {
    const title = this.title.trim();
    return title === '' || title.toLowerCase() === 'call' ? 'Start transcribing' : title;
  }

  // ---- start transcription ---------------------------------------------------------------------------------

  async startTranscription(withConsent: boolean): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    const callId = s.liveCallId;
    if (!callId || notch.callStarting) return;
    if (withConsent && s.liveCallState !== 'awaiting_consent') return;
    const account = notch.accountGeneration;
    const current = () => account === notch.accountGeneration && s.liveCallId === callId;
    notch.callStarting = true;
    notch.liveCallError = '';
    this.permissionDenied = false;
    this.microphoneError = null;
    this.systemAudioError = null;
    notch.transcriptionPaused = false;
    s.savedCallSnapshot = null;
    const epoch = this.signals.beginEpoch();
    try {
      if (withConsent) await invoke('live_call_confirm_consent', { callId });
      if (!current()) return;
      const status = await invoke('live_call_stream_status');
      if (!current()) return;
      const answer =
        isRecord(status) && status.active === true && status.call_id === callId
          ? status
          : await invoke('live_call_stream_start', { callId, signalsEnabled: this.signals.preference });
      if (!current()) return;
      if (!isRecord(answer) || answer.call_id !== callId || typeof answer.stream_generation !== 'number') throw new Error(NO_LIFECYCLE_TARGET);
      const target: StreamTarget = { callId, streamGeneration: answer.stream_generation };
      this.streamGeneration = target.streamGeneration;
      if (this.integrity && (this.integrity.callId !== callId || this.integrity.streamGeneration !== target.streamGeneration)) this.integrity = null;
      const stillCurrent = () => this.isStreamCurrent(target, account);
      await invoke('live_call_stream_set_processing_enabled', { enabled: true, ...target });
      if (!stillCurrent()) return;
      await invoke('live_call_stream_wait_transcription_ready', { ...target, source: null });
      if (!stillCurrent()) return;
      this.signals.openGate(epoch);
      this.streaming = true;
      s.liveCallState = 'streaming';
      notch.callStarting = false;
      notch.expanded = true;

      const microphone = this.microphone.start(target);
      microphone.catch(() => {});
      let guestUnavailable = false;
      try {
        const capture = await invoke('start_system_audio_capture', { ...target, platform: s.callPlatform });
        if (!stillCurrent()) return;
        guestUnavailable = this.checkGuestCapture(target, capture) === 'unavailable';
      } catch {
        if (!stillCurrent()) return;
        this.systemAudioError = null;
        this.permissionDenied = false;
        this.reportGuestCaptureUnavailable(target);
        guestUnavailable = true;
      }
      try {
        await invoke('meeting_prepare', {
          ...target,
          platform: s.callPlatform,
          contactName: this.contactName(),
          startedAtMs: this.startMs,
          title: this.title,
          customerCaptureUnavailable: guestUnavailable
        });
      } catch (error) {
        warn('meeting_prepare failed', error);
      }
      if (!stillCurrent()) return;
      this.publishCaptureState();
      await microphone;
      if (!stillCurrent()) return;
      if (s.callPlatform === 'demo' && this.contactId) {
        invoke('play_demo_customer_voice', { contactId: this.contactId, ...target }).catch((error) => {
          const message = errorMessageOf(error);
          notch.liveCallError = message.includes('route not found') ? 'Restart the Voro service to enable demo customer voice.' : `Demo customer voice failed: ${message}`;
        });
      }
    } catch (error) {
      if (!current()) return;
      notch.liveCallError = failureSentence('live transcription start failed', error, Fallback.liveTranscription);
      this.permissionDenied = error instanceof CallMicrophoneError && error.permissionDenied;
      s.liveCallState = 'failed';
      this.streaming = false;
      this.microphone.stop();
      this.publishCaptureState('error', notch.liveCallError);
    } finally {
      if (current()) notch.callStarting = false;
    }
  }

  private contactName(): string | null {
    const contact = this.notch.activeContact;
    return contact && contact.firstName.trim() !== '' ? contact.firstName : null;
  }

  publishCaptureState(state?: CaptureState, message?: string): void {
    const target = this.target();
    if (!target) return;
    let next = state;
    let text = message;
    if (!next) {
      const record = this.integrity;
      if (record && record.failureReason) [next, text] = ['error', INTEGRITY_NOTICE];
      else if (record && !record.verified) return;
      else if (this.microphoneError) [next, text] = ['error', this.microphoneError];
      else next = 'listening';
    }
    const payload: Record<string, unknown> = { call_id: target.callId, stream_generation: target.streamGeneration, state: next };
    if (text) payload.message = text;
    emit('voro://meeting-capture-state', payload).catch(() => {});
  }

  /** A meeting window that loaded mid-call missed the last published state: it gets it again. */
  private republishCaptureState(payload: unknown): void {
    if (!this.forTarget(payload)) return;
    if (this.notch.s.liveCallState === 'failed') this.publishCaptureState('error', this.notch.liveCallError);
    else if (this.notch.transcriptionPaused) this.publishCaptureState('paused');
    else if (this.streaming) this.publishCaptureState();
  }

  // ---- guest audio -----------------------------------------------------------------------------------------

  private checkGuestCapture(target: StreamTarget, status: unknown): 'available' | 'unavailable' {
    const record = isRecord(status) ? status : {};
    const degraded = typeof record.degraded_reason === 'string' && record.degraded_reason.trim() !== '';
    if (record.active !== true || degraded) {
      this.systemAudioError = null;
      this.permissionDenied = record.permission_denied === true;
      this.reportGuestCaptureUnavailable(target);
      return 'unavailable';
    }
    this.systemAudioError = null;
    this.permissionDenied = false;
    const integrity = this.integrity;
    if (integrity && integrity.callId === target.callId && integrity.streamGeneration === target.streamGeneration && (!integrity.verified || integrity.failureReason)) {
      void this.reportIntegrity(target);
    }
    return 'available';
  }

  private reportGuestCaptureUnavailable(target: StreamTarget): void {
    this.audioHealth = applyAudioStatus(this.audioHealth, {
      call_id: target.callId,
      stream_generation: target.streamGeneration,
      source: 'customer',
      stage: 'capture',
      status: 'failed',
      health_event: 'capture_unavailable',
      message: 'Guest audio isn’t being captured.'
    } as never);
    invoke('meeting_report_customer_capture_unavailable', { ...target }).catch(() => {});
    void this.reportIntegrity(target);
  }

  /** Tells the service guest audio is missing; reports for one target run one after another. */
  reportIntegrity(target: StreamTarget): Promise<void> {
    let record = this.integrity;
    if (!record || record.callId !== target.callId || record.streamGeneration !== target.streamGeneration) {
      record = { ...target, chain: Promise.resolve(), pending: 0, verified: false, failureReason: null };
      this.integrity = record;
      this.integrityNotice = null;
    }
    if (record.pending > 0) return record.chain;
    const own = record;
    own.verified = false;
    own.pending += 1;
    own.chain = own.chain.then(async () => {
      try {
        await invoke('live_call_stream_report_customer_capture_unavailable', { ...target });
        own.verified = true;
        own.failureReason = null;
        if (this.integrity === own) {
          this.integrityNotice = null;
          if (this.notch.liveCallError === INTEGRITY_NOTICE) {
            this.notch.liveCallError = '';
            if (this.streaming) this.publishCaptureState('listening');
          }
        }
      } catch (error) {
        own.verified = false;
        own.failureReason = INTEGRITY_REASON;
        if (this.integrity === own) {
          this.integrityNotice = INTEGRITY_NOTICE;
          this.notch.liveCallError = INTEGRITY_NOTICE;
          this.publishCaptureState('error', INTEGRITY_NOTICE);
        }
        warn('customer capture integrity report was not acknowledged', error);
      } finally {
        own.pending -= 1;
      }
    });
    return own.chain;
  }

  /** Waits at most 4 s in total for the target's reports; answers the failure reason to finalise with. */
  async waitForIntegrity(target: StreamTarget): Promise<string | null> {
    const deadline = this.now() + INTEGRITY_WAIT_MS;
    for (;;) {
      const record = this.integrity;
      if (!record || record.callId !== target.callId || record.streamGeneration !== target.streamGeneration) return null;
      const chain = record.chain;
      const left = deadline - this.now();
      const settled = left > 0 && (await Promise.race([chain.then(() => true), new Promise<boolean>((resolve) => setTimeout(() => resolve(false), left))]));
      if (!settled) {
        if (!record.verified) {
          record.failureReason = INTEGRITY_REASON;
          if (this.integrity === record) this.integrityNotice = INTEGRITY_NOTICE;
        }
        return record.failureReason;
      }
      if (record.chain === chain) return record.verified ? null : record.failureReason;
    }
  }

  private audioStatus(payload: unknown): void {
    const target = this.target();
    const event = readAudioStatus(payload);
    if (!target || !event || this.notch.s.liveCallState !== 'streaming') return;
    if (!this.isStreamCurrent({ callId: String(event.call_id ?? target.callId), streamGeneration: Number(event.stream_generation) }, this.notch.accountGeneration)) return;
    this.applyGuestAwareStatus(target, event);
  }

  /**
   * One audio status into the health; a guest-capture event also updates the meeting window's cache of whether
   * guest audio is missing, and a guest-capture failure is reported to the service.
   */
  private applyGuestAwareStatus(target: StreamTarget, event: AudioStatusEvent): void {
    this.audioHealth = applyAudioStatus(this.audioHealth, event);
    if (event.source !== 'customer' || (event.stage !== null && event.stage !== 'capture')) return;
    invoke('meeting_set_customer_capture_unavailable', { ...target, unavailable: hasGuestCaptureFailure(this.audioHealth) }).catch((error) =>
      warn('meeting customer-capture cache update failed', error)
    );
    if (isCustomerCaptureFailure(event)) void this.reportIntegrity(target);
  }

  /** The meeting window's "Retry" for guest audio: system audio starts again, once at a time. */
  private async retryGuestCapture(payload: unknown): Promise<void> {
    const target = this.forTarget(payload);
    if (!target || !this.streaming || this.notch.transcriptionPaused || this.restartingSystemAudio) return;
    await this.restartSystemAudio(target);
  }

  private async restartSystemAudio(target: StreamTarget): Promise<void> {
    if (this.restartingSystemAudio) return;
    this.restartingSystemAudio = true;
    const account = this.notch.accountGeneration;
    try {
      await invoke('stop_system_audio_capture', { ...target }).catch(() => {});
      const status = await invoke('start_system_audio_capture', { ...target, platform: this.notch.s.callPlatform });
      if (!this.isStreamCurrent(target, account)) return;
      const available = this.checkGuestCapture(target, status) === 'available';
      this.publishCaptureState(available ? 'listening' : 'error', available ? undefined : this.systemAudioWarning ?? undefined);
    } catch (error) {
      if (!this.isStreamCurrent(target, account)) return;
      warn('system audio restart failed', error);
      this.reportGuestCaptureUnavailable(target);
      this.publishCaptureState('error', this.systemAudioWarning ?? undefined);
    } finally {
      this.restartingSystemAudio = false;
    }
  }

  /** The meeting window's "Settings" for guest audio: the pane that fits the platform first, then the other. */
  private async openGuestCaptureSettings(payload: unknown): Promise<void> {
    if (!this.forTarget(payload)) return;
    const [preferred, fallback] = captureSettingsOrder(this.notch.s.callPlatform);
    try {
      await invoke(preferred);
      return;
    } catch (error) {
      warn('preferred customer-capture settings pane failed', error);
    }
    try {
      await invoke(fallback);
    } catch (error) {
      this.systemAudioError = SETTINGS_UNAVAILABLE;
      this.publishCaptureState('error', SETTINGS_UNAVAILABLE);
      warn('fallback customer-capture settings pane failed', error);
    }
  }

  // ---- a page reloaded during a call -------------------------------------------------------------------------

  /** Start-up: a stream still running for a call the detector sees is taken back; any other is stopped. */
  async syncStream(): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    const account = notch.accountGeneration;
    const generation = notch.callGeneration;
    const current = () => account === notch.accountGeneration && generation === notch.callGeneration;
    try {
      const status = await invoke('live_call_stream_status');
      if (!current() || !isRecord(status) || status.active !== true) return;
      const callId = textOrNull(status.call_id);
      if (!callId || typeof status.stream_generation !== 'number') return;
      const target: StreamTarget = { callId, streamGeneration: status.stream_generation };
      let platform: string | null = null;
      try {
        const detected = await invoke('get_call_state');
        platform = typeof detected === 'string' && detected !== '' ? detected : null;
      } catch (error) {
        warn('get_call_state failed during stream sync', error);
      }
      if (!current()) return;
      let call: Record<string, unknown> | null;
      try {
        const detail = await invoke('live_call_detail', { callId });
        call = isRecord(detail) && isRecord(detail.call) ? detail.call : null;
      } catch (error) {
        warn('live_call_detail failed during stream sync', error);
        return;
      }
      if (!current()) return;
      const state = typeof call?.state === 'string' ? call.state : null;
      if (!platform || state === null || !ADOPTABLE_STATES.has(state)) {
        invoke('live_call_stream_stop', { ...target }).catch(() => {});
        return;
      }
      const started = startedAtMs(call?.started_at);
      if (started !== null) this.startMs = started;
      const streaming = state !== 'awaiting_consent';
      const processing = status.processing_enabled === true;
      s.liveCallId = callId;
      this.streamGeneration = target.streamGeneration;
      s.callPlatform = platform;
      s.detectorPlatform = platform;
      this.streaming = streaming;
      notch.transcriptionPaused = streaming && !processing;
      s.liveCallState = streaming ? 'streaming' : 'awaiting_consent';
      this.signals.openGate(this.signals.beginEpoch(), streaming && processing && status.signals_enabled === true);
      notch.callStarting = false;
      notch.expanded = true;
      if (!streaming) return;
      await this.reconcileCaptures(target, processing, textOrNull(call?.customer_capture_degraded_at) !== null);
      if (!this.isStreamCurrent(target, account) || !processing || this.microphone.running) return;
      try {
        await this.microphone.start(target);
      } catch (error) {
        warn('syncLiveCallStreamState mic failed', error);
      }
    } catch (error) {
      warn('live_call_stream_status failed', error);
    }
  }

  /** After a reload: what the meeting window and the system-audio lane know of guest audio is brought back. */
  private async reconcileCaptures(target: StreamTarget, processing: boolean, degradedInDetail: boolean): Promise<void> {
    const account = this.notch.accountGeneration;
    const [context, system] = await Promise.all([
      invoke('meeting_get_context').catch((error) => {
        warn('meeting capture context reconciliation failed', error);
        return null;
      }),
      invoke('system_audio_capture_status').catch((error) => {
        warn('native system-audio status reconciliation failed', error);
        return null;
      })
    ]);
    if (!this.isStreamCurrent(target, account)) return;
    const own = isRecord(context) && context.call_id === target.callId && context.stream_generation === target.streamGeneration ? context : null;
    const unavailable = own?.customer_capture_unavailable === true;
    const degraded = own?.customer_capture_degraded === true || degradedInDetail;
    const guestEvent = (status: string, message: string | null): AudioStatusEvent => ({
      call_id: target.callId,
      stream_generation: target.streamGeneration,
      source: 'customer',
      stage: 'capture',
      status,
      health_event: null,
      message
    });
    if (degraded && !unavailable) {
      this.audioHealth = applyAudioStatus(this.audioHealth, guestEvent('warning', GUEST_GAP_WARNING));
      if (!degradedInDetail) void this.reportIntegrity(target);
    }
    if (unavailable && !processing) {
      this.audioHealth = applyAudioStatus(this.audioHealth, guestEvent('failed', null));
      if (!degradedInDetail) {
        this.integrity = { ...target, chain: Promise.resolve(), pending: 0, verified: false, failureReason: INTEGRITY_REASON };
        this.integrityNotice = INTEGRITY_NOTICE;
      }
    }
    const systemDown = !isRecord(system) || system.active !== true || (typeof system.degraded_reason === 'string' && system.degraded_reason.trim() !== '');
    if (unavailable || (processing && systemDown)) {
      this.reportGuestCaptureUnavailable(target);
      if (processing) await this.restartSystemAudio(target);
    }
  }

  // ---- ending ----------------------------------------------------------------------------------------------

  /** "Skip" on the consent card and "Stop" on the failure card. */
  async endCall(): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    if (s.liveCallId === null) {
      this.resetCallCards();
      return;
    }
    if (!this.streaming) {
      const target = this.target();
      if (s.liveCallState === 'failed' && target) {
        this.microphone.stop();
        await invoke('stop_system_audio_capture', { ...target }).catch((error) => warn('end-boundary system-audio stop failed', error));
        await this.waitForIntegrity(target);
        invoke('meeting_close', { ...target }).catch(() => {});
        this.signals.reset();
        const ended = await invoke('force_call_end').catch(() => false);
        if (ended !== true) await emit(PageEvents.callEnded, { detector_session_id: this.detectorSessionId }).catch(() => {});
        return;
      }
      this.microphone.stop();
      this.signals.reset();
      invoke('notch_call_mode', { active: false }).catch(() => {});
      if (this.manualCall) {
        // The detector leaves a call started by hand alone until it is ended, so a declined one is ended here, and
        // its end changes nothing more on this page.
        this.manualCall = false;
        this.declinedSessionId = this.detectorSessionId;
        invoke('force_call_end').catch((error) => warn('force_call_end failed', error));
      }
      s.callPlatform = null;
      this.startMs = null;
      s.liveCallId = null;
      this.streamGeneration = null;
      this.title = '';
      this.callerPhone = null;
      s.liveCallState = 'idle';
      this.resetCallCards();
      return;
    }
    const target = this.target();
    if (!target) {
      notch.liveCallError = 'The call stream lifecycle is unavailable. Retry transcription.';
      s.liveCallState = 'failed';
      return;
    }
    const account = notch.accountGeneration;
    const duration = this.secondsSinceStart();
    s.liveCallState = 'finalizing';
    try {
      await this.pauseStream(target, true);
      if (!this.isStreamCurrent(target, account)) return;
      notch.liveCallError = '';
      this.permissionDenied = false;
      this.microphoneError = null;
      this.systemAudioError = null;
      this.streaming = false;
      notch.transcriptionPaused = true;
      s.liveCallState = 'idle';
      s.savedCallSnapshot = {
        id: target.callId,
        title: this.title,
        duration,
        platform: s.callPlatform,
        moment: 'paused',
        failureReason: this.integrity?.failureReason ?? null,
        error: null
      };
      notch.expanded = true;
    } catch (error) {
      if (!this.isStreamCurrent(target, account)) return;
      notch.liveCallError = failureSentence('live call end failed', error, Fallback.liveTranscription);
      s.liveCallState = 'failed';
    }
  }

  /** Stops both lanes and processing while the stream stays up; a refused stop ends the stream. */
  private async pauseStream(target: StreamTarget, closeMeeting: boolean): Promise<void> {
    if (closeMeeting) invoke('meeting_close', { ...target }).catch(() => {});
    this.microphone.stop();
    this.signals.reset();
    invoke('stop_system_audio_capture', { ...target }).catch(() => {});
    await this.waitForIntegrity(target);
    try {
      await invoke('live_call_stream_set_processing_enabled', { enabled: false, ...target });
    } catch (error) {
      invoke('live_call_stream_stop', { ...target }).catch(() => {});
      throw error;
    }
  }

  private forTarget(payload: unknown): StreamTarget | null {
    const target = this.target();
    if (!target || !isRecord(payload) || payload.call_id !== target.callId || payload.stream_generation !== target.streamGeneration) return null;
    return target;
  }

  private async pauseRequestedByMeeting(payload: unknown): Promise<void> {
    const target = this.forTarget(payload);
    if (!target || this.notch.s.liveCallState !== 'streaming' || this.notch.transcriptionPaused) return;
    const account = this.notch.accountGeneration;
    try {
      await this.pauseStream(target, false);
      if (!this.isStreamCurrent(target, account)) return;
      this.notch.transcriptionPaused = true;
      this.publishCaptureState('paused');
    } catch (error) {
      if (!this.isStreamCurrent(target, account)) return;
      this.notch.liveCallError = failureSentence('live call pause failed', error, Fallback.liveTranscription);
      this.notch.s.liveCallState = 'failed';
      this.streaming = false;
      this.publishCaptureState('error', this.notch.liveCallError);
    }
  }

  private async resumeRequestedByMeeting(payload: unknown): Promise<void> {
    const target = this.forTarget(payload);
    if (!target || !this.notch.transcriptionPaused || this.notch.callStarting) return;
    await this.startTranscription(false);
    if (this.notch.s.liveCallState === 'streaming' && this.streaming) this.publishCaptureState('listening');
    else this.publishCaptureState('error', this.notch.liveCallError || 'Could not resume transcription.');
  }

  /** "Done" on the paused card: stop the stream, finalise and open the close-the-loop card. */
  async savePausedCall(): Promise<void> {
    const s = this.notch.s;
    const snapshot = s.savedCallSnapshot;
    const target = this.target();
    if (!snapshot || snapshot.moment !== 'paused' || !target) return;
    const account = this.notch.accountGeneration;
    s.savedCallSnapshot = { ...snapshot, moment: 'saving' };
    invoke('live_call_stream_stop', { ...target }).catch(() => {});
    const reason = snapshot.failureReason ?? (await this.waitForIntegrity(target));
    try {
      await this.finalizeCall(snapshot.id, snapshot.duration || null, reason);
      if (account !== this.notch.accountGeneration) return;
      this.notch.transcriptionPaused = false;
      this.clearCall();
      this.closeLoop.open({ ...snapshot, failureReason: reason });
    } catch (error) {
      if (account !== this.notch.accountGeneration) return;
      s.savedCallSnapshot = { ...snapshot, moment: 'failed', failureReason: reason, error: failureSentence('call save failed', error, '') };
    }
  }

  /** "Retry" on the failure card: start again as far as the call detail allows, else register the call anew. */
  async retryCall(): Promise<void> {
    const notch = this.notch;
    const s = notch.s;
    const callId = s.liveCallId;
    if (!callId || notch.callStarting) return;
    const account = notch.accountGeneration;
    notch.liveCallError = '';
    this.permissionDenied = false;
    let call: Record<string, unknown> | null = null;
    try {
      const detail = await invoke('live_call_detail', { callId });
      call = isRecord(detail) && isRecord(detail.call) ? detail.call : null;
    } catch (error) {
      warn('live_call_detail failed during stream retry', error);
    }
    if (account !== notch.accountGeneration || s.liveCallId !== callId) return;
    const state = call ? call.state : null;
    if (state === 'awaiting_consent') {
      s.liveCallState = 'awaiting_consent';
      await this.startTranscription(true);
      return;
    }
    if (!call || state === 'streaming') {
      await this.startTranscription(false);
      return;
    }
    const field = (key: string) => (call && call[key] !== undefined ? call[key] : null);
    try {
      const answer = await invoke('live_call_start', {
        platform: textOrNull(field('platform')) ?? s.callPlatform ?? s.detectorPlatform ?? 'other',
        contactId: notch.activeContact?.id ?? textOrNull(field('contact_id')),
        outputDeviceClass: field('output_device_class'),
        identifiedVia: textOrNull(field('identified_via')) ?? this.identifiedVia,
        identificationConfidence: this.identificationConfidence,
        meetingUrl: this.startedUrl,
        externalCalendarEventId: null,
        title: textOrNull(field('title')) ?? this.title,
        callerPhone: textOrNull(field('caller_phone')) ?? this.callerPhone
      });
      if (account !== notch.accountGeneration) return;
      const newId = isRecord(answer) && isRecord(answer.call) ? textOrNull(answer.call.id) : null;
      if (!newId) throw new Error('live_call_start returned no call id');
      s.liveCallId = newId;
      s.liveCallState = 'awaiting_consent';
      this.streaming = false;
      await this.startTranscription(true);
    } catch (error) {
      if (account !== notch.accountGeneration) return;
      notch.liveCallError = failureSentence('live call retry failed', error, Fallback.liveTranscription);
      s.liveCallState = 'failed';
    }
  }

  private streamEnded(payload: unknown): void {
    const target = this.target();
    if (!target || !isRecord(payload) || payload.call_id !== target.callId || payload.stream_generation !== target.streamGeneration) return;
    const notch = this.notch;
    this.signals.reset();
    this.microphone.stop();
    setMicOwner('none');
    notch.callStarting = false;
    this.streaming = false;
    notch.transcriptionPaused = false;
    this.microphoneError = null;
    this.systemAudioError = null;
    this.permissionDenied = false;
    notch.liveCallError = failureSentence('live call stream ended', payload.error, 'Live transcription disconnected. Retry to reconnect.');
    notch.s.liveCallState = 'failed';
    notch.expanded = true;
    this.publishCaptureState('error', notch.liveCallError);
  }

  private async endRequestedByMeeting(payload: unknown): Promise<void> {
    const target = this.target();
    if (!target || !isRecord(payload) || payload.call_id !== target.callId || payload.stream_generation !== target.streamGeneration) return;
    const s = this.notch.s;
    s.liveCallState = 'finalizing';
    this.microphone.stop();
    invoke('stop_system_audio_capture', { ...target }).catch(() => {});
    await this.waitForIntegrity(target);
    if (s.callPlatform === 'demo') {
      await invoke('simulate_call_end').catch((error) => warn('simulate_call_end failed', error));
      return;
    }
    invoke('meeting_close', { ...target }).catch(() => {});
    invoke('live_call_stream_stop', { ...target }).catch(() => {});
    let ended: unknown = false;
    try {
      ended = await invoke('force_call_end');
    } catch (error) {
      warn('force_call_end failed', error);
    }
    if (ended !== true) await emit(PageEvents.callEnded, { detector_session_id: this.detectorSessionId }).catch(() => {});
  }

  async callEnded(payload: unknown): Promise<void> {
    const sessionId = isRecord(payload) ? textOrNull(payload.detector_session_id) : null;
    if (sessionId !== null && sessionId === this.declinedSessionId) {
      // The end of a call this page declined to show leaves what it shows as it is.
      this.declinedSessionId = null;
      return;
    }
    const notch = this.notch;
    const s = notch.s;
    notch.callGeneration += 1;
    const generation = notch.callGeneration;
    const account = notch.accountGeneration;
    const platform = s.callPlatform ?? s.detectorPlatform;
    const duration = this.secondsSinceStart();
    const callId = s.liveCallId;
    const state = s.liveCallState;
    const error = notch.liveCallError;
    const wasStreaming = this.streaming;
    const snapshot = s.savedCallSnapshot;
    const target = this.target();
    const current = () => account === notch.accountGeneration && generation === notch.callGeneration;

    let integrityReason: string | null = null;
    if (target) {
      s.liveCallState = 'finalizing';
      this.microphone.stop();
      invoke('stop_system_audio_capture', { ...target }).catch(() => {});
      integrityReason = await this.waitForIntegrity(target);
      if (!current()) return;
    }
    const due =
      callId !== null && (wasStreaming || snapshot?.moment === 'paused' || snapshot?.moment === 'saving')
        ? { id: snapshot?.id ?? callId, title: snapshot?.title ?? this.title, duration: snapshot?.duration ?? duration, platform: snapshot?.platform ?? platform }
        : null;

    s.detectorPlatform = null;
    this.detectorSessionId = isRecord(payload) ? textOrNull(payload.detector_session_id) : null;
    this.suppressDetection = true;
    this.endedAtMs = this.now();
    this.endedUrl = this.startedUrl;
    this.startedUrl = null;
    invoke('notch_call_mode', { active: false }).catch(() => {});
    if (due) {
      // This call's save takes the place of an older post-call card.
      this.closeLoop.clear();
      s.showCallLog = false;
      s.savedCallSnapshot = { ...due, moment: 'saving', failureReason: integrityReason, error: null };
      notch.expanded = true;
    }
    s.callPlatform = null;
    this.startMs = null;
    if (target) invoke('meeting_close', { ...target }).catch(() => {});

    this.signals.reset();
    s.liveCallState = 'idle';
    notch.liveCallError = '';
    this.permissionDenied = false;
    this.microphone.stop();
    if (target) {
      invoke('live_call_stream_stop', { ...target }).catch(() => {});
      invoke('stop_system_audio_capture', { ...target }).catch(() => {});
    }
    this.streaming = false;
    notch.callStarting = false;
    notch.transcriptionPaused = false;
    this.microphoneError = null;
    this.systemAudioError = null;

    if (due) {
      const reason = integrityReason ?? (state === 'failed' ? error || 'live transcription failed' : null);
      try {
        await this.finalizeCall(due.id, due.duration || null, reason);
        if (!current()) return;
        notch.transcriptionPaused = false;
        this.clearCall();
        this.closeLoop.open(s.savedCallSnapshot ?? { ...due, moment: 'saving', failureReason: reason, error: null });
      } catch (failure) {
        if (!current()) return;
        s.savedCallSnapshot = { ...due, moment: 'failed', failureReason: reason, error: failureSentence('call save failed', failure, '') };
        notch.transcriptionPaused = false;
        this.clearCall();
        notch.expanded = true;
      }
      return;
    }
    if (callId !== null && state !== 'idle') {
      const reason = integrityReason ?? (state === 'awaiting_consent' ? 'call ended before transcription consent' : state === 'failed' ? error || 'live transcription failed' : null);
      invoke('live_call_finalize', { callId, durationSeconds: duration || null, failureReason: reason }).catch((failure) => warn('live_call_finalize failed', failure));
    }
    // A call of nobody's card ended: the post-call card shown stays, for the user to leave.
    if (snapshot?.moment === 'saved' || snapshot?.moment === 'failed' || s.showCallLog) {
      this.clearCall();
      return;
    }
    this.clearPostCall();
    this.notch.collapseNotch(true);
  }

  /** `live_call_finalize`, where "not_found" is settled by what the call detail says. */
  async finalizeCall(callId: string, durationSeconds: number | null, failureReason: string | null): Promise<void> {
    try {
      await invoke('live_call_finalize', { callId, durationSeconds, failureReason });
    } catch (error) {
      if (!errorMessageOf(error).includes('not_found')) throw error;
      const detail = await invoke('live_call_detail', { callId }).catch(() => null);
      const state = isRecord(detail) && isRecord(detail.call) ? detail.call.state : null;
      if (failureReason === INTEGRITY_REASON && state !== 'failed') throw new Error(INTEGRITY_NOTICE);
      if (state === 'finalizing' || state === 'ready' || state === 'failed') return;
      throw error;
    }
  }

  // ---- clearing --------------------------------------------------------------------------------------------

  private resetCallFields(): void {
    this.streamGeneration = null;
    this.liveTab = 'transcript';
    this.streaming = false;
    this.notch.liveCallError = '';
    this.permissionDenied = false;
    this.microphoneError = null;
    this.systemAudioError = null;
    this.integrityNotice = null;
    this.audioHealth = emptyAudioHealth();
    this.integrity = null;
    this.contactId = null;
    this.identifiedVia = null;
    this.identificationConfidence = null;
    this.identification.reset();
  }

  clearCall(): void {
    const s = this.notch.s;
    this.suppressDetection = true;
    s.detectorPlatform = null;
    this.detectorSessionId = null;
    s.callPlatform = null;
    this.startMs = null;
    this.notch.transcriptionPaused = false;
    s.liveCallId = null;
    this.streamGeneration = null;
    this.title = '';
    this.callerPhone = null;
    this.integrity = null;
    invoke('notch_call_mode', { active: false }).catch(() => {});
  }

  private resetCallCards(): void {
    this.notch.s.savedCallSnapshot = null;
    this.notch.s.liveCallState = 'idle';
    this.resetCallFields();
    this.clearCall();
    this.notch.collapseNotch(true);
  }

  /** A saved call opened in the workspace: the post-call cards and the close-the-loop state give way to it. */
  dropPostCall(): void {
    this.clearPostCall();
  }

  /**
   * Leaves the post-call state (Done, Dismiss, or a call that ended without anything to save). The close-the-loop
   * state goes with the card, so the post-call guard never outlives what the user sees.
   */
  private clearPostCall(): void {
    const s = this.notch.s;
    this.closeLoop.clear();
    s.showCallLog = false;
    s.savedCallSnapshot = null;
    this.resetCallFields();
    this.clearCall();
  }

  private async restartMicrophone(): Promise<void> {
    const target = this.target();
    if (!target || !this.streaming || this.notch.transcriptionPaused) return;
    this.microphone.stop(true);
    try {
      await this.microphone.start(target);
      this.microphoneError = null;
      this.publishCaptureState();
    } catch (error) {
      const text = errorMessageOf(error);
      this.notch.liveCallError = text;
      this.permissionDenied = error instanceof CallMicrophoneError && error.permissionDenied;
      this.microphoneError = text;
      setMicOwner('none');
      this.publishCaptureState('error', text);
    }
  }

  async syncDetector(): Promise<void> {
    const s = this.notch.s;
    if (['awaiting_consent', 'streaming', 'finalizing'].includes(s.liveCallState) || this.notch.callStarting) return;
    if (s.savedCallSnapshot?.moment === 'paused' || s.savedCallSnapshot?.moment === 'saving') return;
    if (this.suppressDetection) {
      if (s.detectorPlatform !== null) {
        s.detectorPlatform = null;
        invoke('notch_call_mode', { active: false }).catch(() => {});
      }
      return;
    }
    try {
      const platform = await invoke('get_call_state');
      if (typeof platform === 'string' && platform !== '') {
        s.detectorPlatform = platform;
        invoke('notch_call_mode', { active: true }).catch(() => {});
      } else {
        s.detectorPlatform = null;
        if (s.liveCallId === null) this.notch.transcriptionPaused = false;
        // Without a call the notch goes home, unless what came up meanwhile (the first run's reveal, a card) holds it.
        if (!this.notch.holdsWindow) invoke('notch_call_mode', { active: false }).catch(() => {});
      }
    } catch (error) {
      warn('syncCallDetectorState failed', error);
    }
  }

  /** "Retry save" on the failed-save card. */
  async retrySave(): Promise<void> {
    const s = this.notch.s;
    const snapshot = s.savedCallSnapshot;
    if (!snapshot || snapshot.moment !== 'failed') return;
    const account = this.notch.accountGeneration;
    s.savedCallSnapshot = { ...snapshot, moment: 'saving', error: null };
    try {
      await this.finalizeCall(snapshot.id, snapshot.duration || null, snapshot.failureReason);
      if (account !== this.notch.accountGeneration) return;
      this.notch.transcriptionPaused = false;
      if (s.liveCallId === snapshot.id) this.clearCall();
      this.closeLoop.open(snapshot);
    } catch (error) {
      if (account !== this.notch.accountGeneration) return;
      s.savedCallSnapshot = { ...snapshot, moment: 'failed', error: failureSentence('call save failed', error, '') };
    }
  }

  /** The failed-save card's "×". */
  dismissSaveIssue(): void {
    this.notch.s.savedCallSnapshot = null;
    this.clearCall();
    this.notch.collapseNotch(true);
    void this.replayDetectedCall();
  }
}

/** `started_at` of a call record, as milliseconds, when it is a finite time. */
function startedAtMs(value: unknown): number | null {
  const ms = typeof value === 'number' ? value : typeof value === 'string' ? Date.parse(value) : NaN;
  return Number.isFinite(ms) ? ms : null;
}

/**
 * What a call card shows for a failure: a sentence the user can act on, or the fallback when the failure reads like
 * a service body or a connection's own words. Those words go to the log, where they help.
 */
function failureSentence(what: string, error: unknown, fallback: string): string {
  const shown = userErrorText(error, fallback);
  const detail = errorMessageOf(error).trim();
  if (detail !== '' && detail !== shown) warn(`${what}: ${detail}`);
  return shown;
}
