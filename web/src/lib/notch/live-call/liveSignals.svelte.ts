import { invoke } from '$lib/bridge/native';
import { isRecord } from '$lib/bridge/events';
import { productEvent } from '$lib/helpers/session';
import { FeatureFlag, featureFlags } from '$lib/stores/featureFlags';
import type { NotchPage } from '../notchPage.svelte';
import {
  ambientSignals,
  dismissSignal,
  emptySignalState,
  isAmbient,
  moveKind,
  readSignal,
  receiveAudioActivity,
  receiveSignal,
  signalShowMs,
  type LiveSignal,
  type SignalState
} from './signals';

/**
 * The live signals of a call on the notch: which signal the bubble shows and for how long, the ambient panel, the
 * answers the service gets for each signal, and the preference and gate that let signals in at all.
 */

export interface StreamTarget {
  callId: string;
  streamGeneration: number;
}

export type SignalOutcome = 'shown' | 'ignored' | 'expired' | 'dismissed';

const AMBIENT_DELAY_MS = 260;
const SURFACE = 'notch';

export class LiveSignals {
  state: SignalState = $state.raw(emptySignalState());
  preference = $state(false);
  gateOpen = $state(false);
  panelOpen = $state(false);
  epoch = 0;

  private expiryTimer: ReturnType<typeof setTimeout> | null = null;
  private hoverTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly notch: NotchPage,
    private readonly target: () => StreamTarget | null,
    private readonly now: () => number = () => performance.now()
  ) {}

  get ambientList(): LiveSignal[] {
    // The page refreshes its monotonic "now" every 20 s, so expired entries leave the list without a signal.
    return ambientSignals(this.state, this.notch.monotonicNowMs);
  }

  private flagOn(): boolean {
    return featureFlags.isEnabled(FeatureFlag.signalsV1);
  }

  private available(): boolean {
    return this.flagOn() && this.preference && this.notch.pill === 'call_streaming';
  }

  private sync(): void {
    this.notch.signalsShown = this.panelOpen || this.state.pushed !== null;
  }

  private feedback(signal: LiveSignal, outcome: SignalOutcome): void {
    if (signal.client_stream_generation === null) return;
    invoke('live_call_stream_signal_feedback', {
      signalId: signal.id,
      outcome,
      callId: signal.scope.call_id,
      streamGeneration: signal.client_stream_generation
    }).catch(() => {});
  }

  private cancelExpiry(): void {
    if (this.expiryTimer !== null) clearTimeout(this.expiryTimer);
    this.expiryTimer = null;
  }

  private cancelHover(): void {
    if (this.hoverTimer !== null) clearTimeout(this.hoverTimer);
    this.hoverTimer = null;
  }

  private startExpiry(signal: LiveSignal): void {
    this.cancelExpiry();
    this.expiryTimer = setTimeout(() => {
      this.expiryTimer = null;
      if (this.state.pushed?.id !== signal.id) return;
      this.state = dismissSignal(this.state, signal.id);
      this.sync();
      productEvent('signal_expired', SURFACE, moveKind(signal.move_type), 'elapsed');
      this.feedback(signal, 'expired');
    }, signalShowMs(signal, this.now()));
  }

  /** `voro://signal`. */
  receive(payload: unknown): void {
    const target = this.target();
    if (!target || !this.available() || !this.gateOpen) return;
    const signal = readSignal(payload, this.now(), target.streamGeneration);
    if (!signal || signal.scope.call_id !== target.callId || signal.stream_generation !== target.streamGeneration) return;
    if (this.panelOpen && !isAmbient(signal)) {
      this.feedback(signal, 'ignored');
      return;
    }
    const previous = this.state.pushed;
    this.state = receiveSignal(this.state, signal, this.now());
    this.sync();
    if (isAmbient(signal)) return;
    const pushed = this.state.pushed;
    if (pushed !== previous && pushed?.id === signal.id.trim()) {
      if (previous) this.feedback(previous, 'ignored');
      this.feedback(pushed, 'shown');
      productEvent('signal_shown', SURFACE, moveKind(pushed.move_type));
      this.startExpiry(pushed);
    } else if (signal.status === 'eligible' || signal.status === 'shown') {
      this.feedback(signal, 'ignored');
    }
  }

  /** `voro://audio-activity` for the live call. */
  audioActivity(payload: unknown): void {
    const target = this.target();
    if (!target || !isRecord(payload)) return;
    if (payload.call_id !== target.callId || payload.stream_generation !== target.streamGeneration) return;
    if ((payload.source !== 'rep' && payload.source !== 'customer') || typeof payload.active !== 'boolean') return;
    const previous = this.state.pushed;
    this.state = receiveAudioActivity(this.state, { source: payload.source, active: payload.active }, this.now());
    this.sync();
    if (previous && this.state.pushed === null && payload.source === 'rep') {
      this.cancelExpiry();
      productEvent('signal_expired', SURFACE, moveKind(previous.move_type), 'rep_speaking');
      this.feedback(previous, 'ignored');
    }
  }

  /** The bubble's dismiss button. */
  dismissPushed(): void {
    const pushed = this.state.pushed;
    this.cancelExpiry();
    if (!pushed) return;
    this.state = dismissSignal(this.state, pushed.id);
    this.sync();
    productEvent('signal_dismissed', SURFACE, moveKind(pushed.move_type));
    this.feedback(pushed, 'dismissed');
  }

  openPanel(): void {
    if (!this.available()) return;
    this.cancelHover();
    if (this.panelOpen) return;
    const pushed = this.state.pushed;
    if (pushed) {
      this.cancelExpiry();
      this.state = dismissSignal(this.state, pushed.id);
      this.feedback(pushed, 'ignored');
    }
    this.panelOpen = true;
    this.notch.expanded = true;
    this.sync();
    productEvent('signal_ambient_opened', SURFACE, this.ambientList.length > 0 ? 'with_context' : 'empty');
  }

  closePanel(): void {
    this.cancelHover();
    this.panelOpen = false;
    this.sync();
  }

  /** An armed hotkey during the call opens the panel a moment later, unless a signal is showing. */
  openSoon(): void {
    if (!this.available() || this.state.pushed !== null) return;
    this.cancelHover();
    this.hoverTimer = setTimeout(() => this.openPanel(), AMBIENT_DELAY_MS);
  }

  altKey(down: boolean): void {
    if (down) {
      this.openPanel();
      return;
    }
    this.cancelHover();
    this.hoverTimer = setTimeout(() => {
      this.hoverTimer = null;
      if (!this.notch.hovered) this.closePanel();
    }, AMBIENT_DELAY_MS);
  }

  /** A new epoch with the gate closed; answers the epoch so a later step can open the gate only if none began. */
  beginEpoch(): number {
    this.epoch += 1;
    this.gateOpen = false;
    return this.epoch;
  }

  /** Opens the gate of an epoch no newer one replaced; signals come in only when `open` (the preference). */
  openGate(epoch: number, open: boolean = this.preference): void {
    if (epoch === this.epoch) this.gateOpen = open;
  }

  reset(): void {
    this.beginEpoch();
    this.cancelExpiry();
    this.cancelHover();
    this.panelOpen = false;
    this.state = emptySignalState();
    this.sync();
  }

  async readPreference(): Promise<void> {
    try {
      const preferences = await invoke('get_app_preferences');
      this.preference = isRecord(preferences) && preferences.signals_enabled === true;
    } catch {
      this.preference = false;
    }
  }

  /**
   * `voro://signals-preference`. `processing` tells whether the stream is still up and processing for the target, so
   * the gate may open again once the native side agreed.
   */
  async preferenceChanged(on: unknown, processing: () => boolean): Promise<void> {
    if (typeof on !== 'boolean') return;
    this.preference = on;
    const epoch = on ? this.beginEpoch() : (this.reset(), this.epoch);
    const target = this.target();
    if (!target) return;
    try {
      await invoke('live_call_stream_set_signals_enabled', { enabled: on, callId: target.callId, streamGeneration: target.streamGeneration });
    } catch {
      return;
    }
    const current = this.target();
    if (on && processing() && current?.callId === target.callId && current.streamGeneration === target.streamGeneration) this.openGate(epoch);
  }

  tearDown(): void {
    this.cancelExpiry();
    this.cancelHover();
  }
}
