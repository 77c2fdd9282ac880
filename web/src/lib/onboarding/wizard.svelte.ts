import { tick } from 'svelte';
import { invoke, listen, listenAll, type UnlistenFn } from '$lib/bridge/native';
import { AuthEvents, OnboardingStepEvent, PageEvents, isRecord, textOrNull } from '$lib/bridge/events';
import { currentWindow } from '$lib/bridge/window';
import { errorMessageOf, userErrorText, Fallback } from '$lib/errors/errorText';
import { precallDossier, recordFirstSession, sessionAuthorization } from '$lib/helpers/session';
import { featureFlags } from '$lib/stores/featureFlags';
import { createBackGestureState, handleWheel, isEditableTarget } from '$lib/team/backGesture';
import {
  LAST_STEP,
  NO_PERMISSIONS,
  clampStep,
  connectedTools,
  dossierHasContent,
  dossierKey,
  isManagerRole,
  localOffsetMinutes,
  nextStep,
  previousStep,
  providerLabel,
  readAuthAnswer,
  readConnections,
  readHandoffId,
  readOnboardingStatus,
  readPermissionStatus,
  readTeamRole,
  readingText,
  type AuthAnswer,
  type Connection,
  type OnboardingStatus,
  type PermissionRole,
  type PermissionStatus,
  type TeamMember,
  DEFAULT_TEAM_NAME
} from './records';
import { isUnverifiedEmailError } from './signInErrors';
import { TimedOut, withTimeLimit } from './timeLimit';

/**
 * The onboarding window's state and everything it does: the step machine that follows the stored step, sign-in,
 * the setup steps and the hand-off to the notch. The page only draws it.
 */

export const SOMETHING_WENT_WRONG = 'Something went wrong — try again.';
export const COMPANY_SAVE_FAILED = 'Could not save your company name.';
export const CODE_SENT_NOTICE = 'Enter the 6-digit code we sent to your email.';

/** How long the sign-in screen takes to leave, and the setup layout to grow in. */
export const EXIT_AUTH_MS = 220;
export const EXPAND_MS = 780;
export const AUTO_ADVANCE_MS = 650;
export const PERMISSION_POLL_MS = 1_500;
/** The hand-off overlay stays at least this long after the completed store, and waits this long for the notch. */
export const HANDOFF_MIN_MS = 700;
export const HANDOFF_MAX_WAIT_MS = 2_500;

export type Phase = 'idle' | 'exiting-auth' | 'prep' | 'expanding';
export type Stage = 'landing' | 'credentials' | 'verifyEmail';
export type Direction = 'forward' | 'back';
export type RecordSource = 'existing' | 'starter' | null;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const nextFrame = () =>
  new Promise<void>((resolve) => {
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => resolve());
    else setTimeout(resolve, 16);
  });

function prefersReducedMotion(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia('(prefers-reduced-motion: reduce)').matches
    : false;
}

/** The text a sign-in failure shows; our own time-limit sentence is already worded for the user. */
function signInErrorText(error: unknown): string {
  return error instanceof TimedOut ? error.message : userErrorText(error, SOMETHING_WENT_WRONG);
}

function unreadableStatus(): Error {
  return new Error('Voro answered with an onboarding status it could not read.');
}

export class OnboardingWizard {
  // ---- frame and step machine ----
  ready = $state(false);
  shownStep = $state(1);
  pendingStep: number | null = null;
  direction = $state<Direction>('forward');
  phase = $state<Phase>('idle');
  signedIn = $state(false);
  finishing = $state(false);
  overlay = $state(false);
  stepError = $state<string | null>(null);

  // ---- sign-in ----
  stage = $state<Stage>('landing');
  email = $state('');
  password = $state('');
  code = $state('');
  codeNotice = $state<string | null>(null);
  signInError = $state<string | null>(null);
  /** What the native side said, kept beside the worded error for the details that need its own words. */
  signInErrorRaw = $state<string | null>(null);
  busyBrowser = $state(false);
  busyEmail = $state(false);
  busyVerify = $state(false);
  busyResend = $state(false);
  busyContinue = $state(false);
  /**
   * A sign-in runs until its session was saved (or refused): step moves the native side sends meanwhile wait, so
   * that the page is still on the signed-in screen when it has to say the session wasn't saved.
   */
  savingSession = $state(false);
  private heldStatus: OnboardingStatus | null = null;
  /** The keyring holds a session it would not give (see readStoredSession). */
  storedSessionUnread = $state(false);
  busyStoredSession = $state(false);

  // ---- team role ----
  role = $state<PermissionRole | null>(null);
  teamName = $state(DEFAULT_TEAM_NAME);
  members = $state.raw<TeamMember[]>([]);
  roleLoading = $state(false);
  roleError = $state<string | null>(null);
  private roleLoad: Promise<void> | null = null;

  // ---- step 2: connections and the first dossier ----
  connections = $state.raw<Connection[]>([]);
  connecting = $state<string | null>(null);
  connectNotice = $state<string | null>(null);
  /** A failed connect, kept with the step it was asked on: each step shows only its own. */
  private connectFailure = $state<{ step: number; text: string } | null>(null);
  /** Kept exactly as the native side answered: the finish hands it back unchanged. */
  dossier = $state.raw<unknown>(null);
  dossierLoading = $state(false);
  dossierKind = $state<'calendar' | 'inbox'>('inbox');
  dossierError = $state<string | null>(null);
  lastDossierKey: string | null = null;
  private dossierTicket = 0;
  autoAdvancing = $state(false);
  private autoAdvanceTimer: ReturnType<typeof setTimeout> | null = null;

  // ---- step 3: company ----
  companyName = $state('');
  companySaving = $state(false);
  companyError = $state<string | null>(null);
  recordSource = $state<RecordSource>(null);

  // ---- step 5: permissions ----
  permissions = $state.raw<PermissionStatus>(NO_PERMISSIONS);
  accessibilityRequested = $state(false);
  private pollTimer: ReturnType<typeof setInterval> | null = null;

  private gesture = createBackGestureState();
  /** Counted up by each sign-in's hold of the step moves. */
  private holdTicket = 0;
  /** Counted up by a sign-out so that a running transition stops where it is. */
  private transitionTicket = 0;

  get tools() {
    return connectedTools(this.connections);
  }

  get isManager() {
    return isManagerRole(this.role);
  }

  /** The signed-in screen wins over the sign-in stages while no transition leaves step 1. */
  get showsSignedIn() {
    return this.shownStep === 1 && this.signedIn && this.phase === 'idle';
  }

  // ---- start and stop ---------------------------------------------------------------------------------------------

  /** Starts the page; the answer stops everything it started. */
  async start(): Promise<UnlistenFn> {
    let stopped = false;
    let unlisten: UnlistenFn | null = null;
    recordFirstSession();
    void featureFlags.ensureLoaded();
    const onWheel = (event: WheelEvent) => this.onWheel(event);
    const onFocus = () => {
      if (this.shownStep >= 4) void this.refreshPermissions();
    };
    window.addEventListener('wheel', onWheel, { capture: true, passive: false });
    window.addEventListener('focus', onFocus);
    const stop = () => {
      stopped = true;
      window.removeEventListener('wheel', onWheel, { capture: true });
      window.removeEventListener('focus', onFocus);
      unlisten?.();
      this.stopPolling();
      this.cancelAutoAdvance();
    };

    const listening = await this.open();
    if (listening && !stopped) {
      unlisten = await listenAll([
        [OnboardingStepEvent, (payload) => this.onStepEvent(payload)],
        [AuthEvents.signedOut, () => this.onSignedOut()],
        [AuthEvents.signedIn, () => this.onSignedIn()]
      ]).catch((error) => {
        console.error('onboarding could not listen to native events', error);
        return null;
      });
      if (stopped) unlisten?.();
    }
    return stop;
  }

  /** Reads where the user stands; answers whether the page stays open for events. */
  private async open(): Promise<boolean> {
    const status = await this.readStatus();
    await this.readStoredSession();
    await this.readSignedIn();
    if (this.signedIn) await this.loadTeamRole();
    this.ready = true;
    return this.goOn(status);
  }

  private async readStatus(): Promise<OnboardingStatus> {
    try {
      return readOnboardingStatus(await invoke('get_onboarding_status')) ?? { step: 1, completed: false };
    } catch (error) {
      console.warn('get_onboarding_status failed', error);
      return { step: 1, completed: false };
    }
  }

  /**
   * A session the keyring keeps but would not give (a locked keyring) is no signed-out one: the sign-in page says
   * why, and Try again reads it once more. So is a sign-out the keyring has not taken yet: the page says when it
   * will finish, and Try again tries it once more.
   */
  private async readStoredSession(): Promise<void> {
    try {
      await invoke('read_stored_session');
      this.storedSessionUnread = false;
    } catch (error) {
      this.storedSessionUnread = true;
      this.setSignInError(error);
    }
  }

  /** Try again on the sign-in page: the stored session once more, and where the user stands once it is read. */
  async readStoredSessionAgain(): Promise<void> {
    if (this.busyStoredSession) return;
    this.busyStoredSession = true;
    this.clearSignInError();
    try {
      await this.readStoredSession();
      if (this.storedSessionUnread) return;
      await this.readSignedIn();
      if (!this.signedIn) return;
      await this.loadTeamRole();
      await this.goOn(await this.readStatus());
    } finally {
      this.busyStoredSession = false;
    }
  }

  /** Shows what follows from the stored status; answers whether the page stays open for events. */
  private async goOn(status: OnboardingStatus): Promise<boolean> {
    if (status.completed && this.signedIn) {
      await this.enterApp();
      return false;
    }
    if (status.completed) {
      this.show(1);
      this.signedIn = false;
      return true;
    }
    this.show(clampStep(status.step));
    if (this.signedIn) {
      if (this.shownStep === 1) {
        try {
          if ((await this.continueOnboarding()) === 'completed') return false;
        } catch (error) {
          this.setSignInError(error);
        }
      } else if ((await this.syncPermissions()) === 'completed') {
        return false;
      }
    } else if (this.shownStep >= 2) {
      this.direction = 'back';
      this.show(1);
      await this.storeStep(1).catch((error) => console.warn('storing step 1 failed', error));
    }
    return true;
  }

  private async readSignedIn(): Promise<AuthAnswer | null> {
    let auth: AuthAnswer | null = null;
    try {
      auth = readAuthAnswer(await invoke('refresh_auth_status'));
    } catch (error) {
      console.warn('refresh_auth_status failed', error);
    }
    this.signedIn = auth?.hasAccount === true;
    return auth;
  }

  // ---- the step machine -------------------------------------------------------------------------------------------

  private onStepEvent(payload: unknown): void {
    const status = readOnboardingStatus(payload);
    if (!status) return;
    if (this.savingSession) {
      this.heldStatus = status;
      return;
    }
    this.followStatus(status);
  }

  private followStatus(status: OnboardingStatus): void {
    if (status.completed) {
      if (!this.finishing) void this.enterApp();
      return;
    }
    this.applyStatus(status);
  }

  /** Shows a stored status; answers whether that started the transition out of sign-in. */
  applyStatus(status: OnboardingStatus, current = this.shownStep): boolean {
    if (status.completed) return false;
    const target = clampStep(status.step);
    if (this.phase !== 'idle') {
      this.pendingStep = target;
      return false;
    }
    if (target === current) return false;
    this.direction = target > current ? 'forward' : 'back';
    if (current === 1 && target >= 2) {
      void this.leaveSignIn(target);
      return true;
    }
    this.show(target);
    return false;
  }

  /** A completed onboarding opens the app and closes this window, unless the finish is handing over itself. */
  private async enterApp(): Promise<void> {
    if (this.finishing) return;
    try {
      await invoke('enter_app_after_auth', { signedIn: true });
    } catch (error) {
      console.warn('enter_app_after_auth failed', error);
    }
    await currentWindow.hide().catch((error) => console.warn('hiding the onboarding window failed', error));
  }

  private async continueOnboarding(): Promise<'completed' | 'applied'> {
    const noted = this.shownStep;
    const status = readOnboardingStatus(await invoke('continue_onboarding'));
    if (!status) throw unreadableStatus();
    if (status.completed) {
      await this.enterApp();
      return 'completed';
    }
    if (!this.applyStatus(status, noted) && this.shownStep === LAST_STEP) void this.refreshPermissions();
    return 'applied';
  }

  private async syncPermissions(): Promise<'completed' | 'applied'> {
    try {
      const status = readOnboardingStatus(await invoke('sync_onboarding_permissions'));
      if (status?.completed) {
        await this.enterApp();
        return 'completed';
      }
      if (status) this.applyStatus(status);
    } catch (error) {
      console.warn('sync_onboarding_permissions failed', error);
    }
    return 'applied';
  }

  private async leaveSignIn(target: number): Promise<void> {
    const ticket = ++this.transitionTicket;
    this.pendingStep = target;
    this.direction = 'forward';
    if (prefersReducedMotion()) {
      this.pendingStep = null;
      this.show(target);
      return;
    }
    const stillRunning = () => ticket === this.transitionTicket;
    this.phase = 'exiting-auth';
    await delay(EXIT_AUTH_MS);
    if (!stillRunning()) return;
    this.show(this.pendingStep ?? target);
    this.phase = 'prep';
    await nextFrame();
    await nextFrame();
    if (!stillRunning()) return;
    this.phase = 'expanding';
    await delay(EXPAND_MS);
    if (!stillRunning()) return;
    this.phase = 'idle';
    const pending = this.pendingStep;
    this.pendingStep = null;
    if (pending !== null && pending !== this.shownStep) {
      this.direction = pending > this.shownStep ? 'forward' : 'back';
      this.show(pending);
    }
  }

  /** The one place the shown step changes; entering a screen starts what that screen needs. */
  private show(step: number): void {
    const previous = this.shownStep;
    this.shownStep = step;
    if (step === 2 && previous !== 2) void this.loadConnections();
    // A stored step 4 has no screen of its own and shows the permissions screen.
    if (step >= 4) this.startPolling();
    else this.stopPolling();
    this.review();
  }

  private storeStep(step: number, completed = false, handoffRequiresExplicitDismiss = false): Promise<unknown> {
    return invoke('set_onboarding_step', { step, completed, handoffRequiresExplicitDismiss });
  }

  /** Moves to a screen at once and stores it; a failed store returns to the screen shown before. */
  async moveTo(target: number, direction: Direction): Promise<void> {
    const before = this.shownStep;
    this.stepError = null;
    this.direction = direction;
    this.show(Math.min(target, LAST_STEP));
    try {
      const stored = await this.storeStep(Math.min(target, LAST_STEP));
      if (typeof stored === 'number' && Number.isFinite(stored) && clampStep(stored) !== this.shownStep) this.show(clampStep(stored));
    } catch (error) {
      this.direction = direction === 'forward' ? 'back' : 'forward';
      this.show(before);
      this.stepError = userErrorText(error, SOMETHING_WENT_WRONG);
    }
  }

  /** The two-finger swipe between setup screens; fields the user types in keep their own scrolling. */
  onWheel(event: WheelEvent): void {
    if (isEditableTarget(event.target) || this.shownStep < 2 || this.finishing) return;
    const direction = handleWheel(this.gesture, event.deltaX, event.deltaY, event.target, Date.now());
    if (!direction) return;
    event.preventDefault();
    const target = direction === 'back' ? previousStep(this.shownStep) : nextStep(this.shownStep);
    if (target !== null) void this.moveTo(target, direction);
  }

  /** A session the locked keyring kept from the page is back (the user unlocked it): the page reads it again. */
  private onSignedIn(): void {
    if (this.storedSessionUnread && !this.savingSession) void this.readStoredSessionAgain();
  }

  private onSignedOut(): void {
    this.transitionTicket += 1;
    this.resetAccount();
    this.signedIn = false;
    this.clearSignInError();
    this.password = '';
    this.code = '';
    this.codeNotice = null;
    this.stage = 'landing';
    this.direction = 'back';
    this.pendingStep = null;
    this.heldStatus = null;
    this.phase = 'idle';
    this.show(1);
    // Wherever the sign-out came from (this page, the notch's settings), the page says if it is not done yet.
    void this.readStoredSession();
  }

  private resetAccount(): void {
    this.dossierTicket += 1;
    this.cancelAutoAdvance();
    this.connections = [];
    this.dossier = null;
    this.dossierLoading = false;
    this.dossierKind = 'inbox';
    this.dossierError = null;
    this.lastDossierKey = null;
    this.autoAdvancing = false;
    this.role = null;
    this.teamName = DEFAULT_TEAM_NAME;
    this.members = [];
    this.roleError = null;
    this.recordSource = null;
  }

  // ---- sign-in ----------------------------------------------------------------------------------------------------

  private setSignInError(error: unknown): void {
    this.signInError = signInErrorText(error);
    this.signInErrorRaw = errorMessageOf(error);
  }

  private clearSignInError(): void {
    this.signInError = null;
    this.signInErrorRaw = null;
  }

  private failSignIn(text: string): void {
    this.signInError = text;
    this.signInErrorRaw = text;
  }

  get signInRunning() {
    return this.busyBrowser || this.busyEmail;
  }

  chooseEmail(): void {
    if (this.signInRunning) return;
    this.clearSignInError();
    this.stage = 'credentials';
  }

  backToOptions(): void {
    if (this.signInRunning) return;
    this.stage = 'landing';
    this.password = '';
    this.clearSignInError();
  }

  async signInWithBrowser(): Promise<void> {
    if (this.signInRunning) return;
    this.clearSignInError();
    this.busyBrowser = true;
    const saving = this.holdSteps();
    try {
      await this.afterSignIn(readAuthAnswer(await invoke('sign_in_via_browser')));
    } catch (error) {
      this.setSignInError(error);
    } finally {
      this.busyBrowser = false;
      this.releaseSteps(saving);
    }
  }

  /**
   * From a sign-in's start until its session was saved: the native side moves the stored step as the sign-in
   * succeeds, before the page has saved the session. Answers the hold's ticket for releaseSteps.
   */
  private holdSteps(): number {
    this.savingSession = true;
    this.heldStatus = null;
    return ++this.holdTicket;
  }

  /**
   * Ends the hold. A sign-in that went on to the setup has read where the user stands, and one whose session was
   * not saved stays on the signed-in screen until Continue; any other follows what the native side sent meanwhile.
   */
  private releaseSteps(ticket: number): void {
    if (ticket !== this.holdTicket || !this.savingSession) return;
    this.savingSession = false;
    const held = this.heldStatus;
    this.heldStatus = null;
    if (held && !this.signedIn) this.followStatus(held);
  }

  async continueWithEmail(): Promise<void> {
    const email = this.email.trim();
    if (this.busyEmail || this.busyBrowser || email === '' || this.password === '') return;
    this.clearSignInError();
    this.busyEmail = true;
    const saving = this.holdSteps();
    try {
      const answer = await withTimeLimit(invoke('continue_with_email', { email, password: this.password }), 'Continue');
      if (isRecord(answer) && answer.status === 'email_verification_required') {
        this.openCodeStage(textOrNull(answer.email)?.trim() || email);
      } else {
        await this.afterSignIn(readAuthAnswer(answer));
      }
    } catch (error) {
      const text = signInErrorText(error);
      if (isUnverifiedEmailError(text)) {
        this.openCodeStage(email);
      } else {
        this.setSignInError(error);
        this.signedIn = false;
      }
    } finally {
      this.busyEmail = false;
      this.releaseSteps(saving);
    }
  }

  private openCodeStage(email: string): void {
    this.email = email;
    this.stage = 'verifyEmail';
    this.code = '';
    this.codeNotice = CODE_SENT_NOTICE;
    this.clearSignInError();
  }

  get codeAccepted() {
    return this.code.trim().length >= 4;
  }

  async verifyCode(): Promise<void> {
    const email = this.email.trim();
    const otp = this.code.trim();
    if (this.busyVerify || !this.codeAccepted) return;
    this.clearSignInError();
    this.busyVerify = true;
    const saving = this.holdSteps();
    try {
      const answer = await withTimeLimit(invoke('verify_email_otp', { email, otp }), 'Verify email');
      this.code = '';
      this.codeNotice = null;
      await this.afterSignIn(readAuthAnswer(answer));
      if (this.shownStep === 1 && this.phase === 'idle') this.stage = 'landing';
    } catch (error) {
      this.setSignInError(error);
      this.signedIn = false;
    } finally {
      this.busyVerify = false;
      this.releaseSteps(saving);
    }
  }

  async resendCode(): Promise<void> {
    const email = this.email.trim();
    if (this.busyResend || email === '') return;
    this.clearSignInError();
    this.busyResend = true;
    try {
      await withTimeLimit(invoke('resend_email_otp', { email }), 'Resend code');
      this.codeNotice = 'New code sent — check your inbox.';
    } catch (error) {
      this.setSignInError(error);
    } finally {
      this.busyResend = false;
    }
  }

  codeBack(): void {
    this.stage = 'credentials';
    this.code = '';
    this.codeNotice = null;
    this.clearSignInError();
  }

  private async afterSignIn(answer: AuthAnswer | null): Promise<void> {
    this.clearSignInError();
    let auth = answer;
    if (!auth) {
      try {
        auth = readAuthAnswer(await invoke('refresh_auth_status'));
      } catch (error) {
        console.warn('refresh_auth_status failed', error);
      }
    }
    if (!auth?.hasAccount) {
      this.signedIn = false;
      this.failSignIn('Sign-in succeeded but session did not persist. Try again.');
      return;
    }
    this.signedIn = true;
    // The session the keyring would not give is not the one signed in now.
    this.storedSessionUnread = false;
    await this.loadTeamRole();
    try {
      await invoke('persist_auth_session');
    } catch (error) {
      // Signed in all the same: the signed-in screen, still shown, says that the session was not kept, and
      // Continue goes on.
      this.setSignInError(error);
      return;
    }
    this.savingSession = false;
    this.heldStatus = null;
    try {
      await this.continueOnboarding();
    } catch (error) {
      this.setSignInError(error);
      try {
        const status = readOnboardingStatus(await invoke('get_onboarding_status'));
        if (status?.completed) await this.enterApp();
        else if (status) this.applyStatus(status);
      } catch (readError) {
        console.warn('get_onboarding_status failed', readError);
      }
    }
  }

  /** Continue on the signed-in screen runs, or the sign-in before it still saves the session. */
  get continuing() {
    return this.busyContinue || this.savingSession;
  }

  async continueSignedIn(): Promise<void> {
    if (this.continuing) return;
    this.clearSignInError();
    this.busyContinue = true;
    try {
      const auth = readAuthAnswer(await invoke('refresh_auth_status'));
      if (!auth?.hasAccount) {
        this.signedIn = false;
        this.failSignIn('Session expired — sign in again.');
        return;
      }
      await this.continueOnboarding();
    } catch (error) {
      this.setSignInError(error);
    } finally {
      this.busyContinue = false;
    }
  }

  async useDifferentAccount(): Promise<void> {
    this.clearSignInError();
    try {
      await invoke('sign_out');
    } catch (error) {
      this.setSignInError(error);
    }
  }

  // ---- team role --------------------------------------------------------------------------------------------------

  /** Loads the user's role in the active team; a second call while one runs waits for that one. */
  loadTeamRole(): Promise<void> {
    this.roleLoad ??= this.readTeamRole().finally(() => {
      this.roleLoad = null;
    });
    return this.roleLoad;
  }

  private async readTeamRole(): Promise<void> {
    this.roleError = null;
    this.roleLoading = true;
    try {
      const [authorization, teams, members] = await Promise.all([
        sessionAuthorization(),
        invoke('team_list_teams'),
        invoke('team_list_members')
      ]);
      const team = readTeamRole(teams, members, authorization.permissionRole);
      this.role = team.role;
      this.teamName = team.teamName;
      this.members = team.members;
      if (this.companyName.trim() === '' && team.namedTeam) this.companyName = team.namedTeam;
    } catch (error) {
      this.role = null;
      this.members = [];
      this.roleError = userErrorText(error, SOMETHING_WENT_WRONG);
    } finally {
      this.roleLoading = false;
    }
  }

  // ---- step 2 -----------------------------------------------------------------------------------------------------

  private async loadConnections(): Promise<void> {
    try {
      this.connections = readConnections(await invoke('voro_composio_connections'));
    } catch {
      this.connections = [];
    }
    this.review();
  }

  connectErrorOn(step: number): string | null {
    return this.connectFailure?.step === step ? this.connectFailure.text : null;
  }

  async connect(provider: string): Promise<void> {
    if (this.connecting) return;
    this.connecting = provider;
    this.connectNotice = null;
    this.connectFailure = null;
    const step = this.shownStep;
    try {
      this.connections = readConnections(await invoke('voro_composio_connect', { provider }));
      this.connectNotice = `${providerLabel(provider)} connected.`;
      const tools = this.tools;
      if (provider !== 'hubspot' && provider !== 'attio' && (tools.mail || tools.calendar)) {
        this.connectNotice = readingText(tools);
        void this.requestDossier();
      }
    } catch (error) {
      this.connectFailure = { step, text: userErrorText(error, SOMETHING_WENT_WRONG) };
    } finally {
      this.connecting = null;
      this.review();
    }
  }

  /** Starts what the shown screen and the connections call for, and drops a move that no longer holds. */
  private review(): void {
    const tools = this.tools;
    const onDossierSteps = this.shownStep === 2 || this.shownStep === 3;
    if (onDossierSteps && (tools.mail || tools.calendar) && dossierKey(tools) !== this.lastDossierKey && !this.dossierLoading) {
      void this.requestDossier();
    }
    this.reviewAutoAdvance();
  }

  private async requestDossier(): Promise<void> {
    const tools = this.tools;
    const key = dossierKey(tools);
    if (key === this.lastDossierKey && (this.dossierLoading || this.dossier !== null)) return;
    const ticket = ++this.dossierTicket;
    this.lastDossierKey = key;
    this.dossierLoading = true;
    this.dossierKind = tools.calendar ? 'calendar' : 'inbox';
    this.dossierError = null;
    this.reviewAutoAdvance();
    let answer: unknown = null;
    let failure: string | null = null;
    try {
      answer = await precallDossier(null, [], localOffsetMinutes());
    } catch (error) {
      failure = userErrorText(error, Fallback.precallBrief);
    }
    // A newer request or a sign-out moved the ticket on: this answer belongs to nobody now.
    if (ticket !== this.dossierTicket) return;
    if (failure === null) this.dossier = answer;
    else this.dossierError = failure;
    this.dossierLoading = false;
    this.review();
  }

  private reviewAutoAdvance(): void {
    const tools = this.tools;
    const holds =
      this.shownStep === 2 &&
      tools.mail &&
      tools.calendar &&
      !this.dossierLoading &&
      dossierHasContent(this.dossier) &&
      this.lastDossierKey === 'true:true' &&
      !this.autoAdvancing;
    if (!holds) {
      this.cancelAutoAdvance();
      return;
    }
    this.autoAdvanceTimer ??= setTimeout(() => {
      this.autoAdvanceTimer = null;
      if (this.shownStep !== 2) return;
      this.autoAdvancing = true;
      void this.moveTo(3, 'forward').finally(() => {
        this.autoAdvancing = false;
      });
    }, AUTO_ADVANCE_MS);
  }

  private cancelAutoAdvance(): void {
    if (this.autoAdvanceTimer !== null) clearTimeout(this.autoAdvanceTimer);
    this.autoAdvanceTimer = null;
  }

  // ---- step 3 -----------------------------------------------------------------------------------------------------

  get teamStepReady() {
    if (!this.isManager) return true;
    if (this.recordSource === 'starter') return true;
    return this.recordSource === 'existing' && this.tools.crm;
  }

  async continueTeamStep(): Promise<void> {
    if (this.roleLoading || this.companySaving) return;
    if (this.role === null) {
      await this.loadTeamRole();
      if (this.role === null) return;
    }
    const name = this.companyName.trim();
    if (this.isManager && name !== '' && name !== this.teamName) {
      this.companySaving = true;
      this.companyError = null;
      try {
        await invoke('team_rename', { name });
        this.teamName = name;
      } catch (error) {
        this.companyError = userErrorText(error, COMPANY_SAVE_FAILED);
        return;
      } finally {
        this.companySaving = false;
      }
    }
    await this.moveTo(5, 'forward');
  }

  // ---- step 5 -----------------------------------------------------------------------------------------------------

  private startPolling(): void {
    if (this.pollTimer !== null) return;
    void this.refreshPermissions();
    this.pollTimer = setInterval(() => void this.refreshPermissions(), PERMISSION_POLL_MS);
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  async refreshPermissions(): Promise<void> {
    try {
      this.permissions = readPermissionStatus(await invoke('get_permission_status'));
    } catch {
      this.permissions = NO_PERMISSIONS;
    }
  }

  private async permissionAction(work: () => Promise<void>): Promise<void> {
    try {
      await work();
    } catch (error) {
      this.stepError = userErrorText(error, SOMETHING_WENT_WRONG);
    }
  }

  grantMicrophone(): Promise<void> {
    return this.permissionAction(async () => {
      // The native answer is whether the sound server answers, which is all the access there is. The page's own
      // request would hold this page's script for the connect time-out of a sound server that hangs, and succeeds
      // when there is no server at all.
      let granted = false;
      try {
        granted = (await invoke('request_microphone_access')) === true;
      } catch (error) {
        console.warn('native microphone request failed', error);
      }
      await this.refreshPermissions();
      if (!granted && !this.permissions.microphone) await invoke('open_microphone_settings');
      await delay(800);
      await this.refreshPermissions();
    });
  }

  grantScreenRecording(): Promise<void> {
    return this.permissionAction(async () => {
      let granted = false;
      try {
        granted = (await invoke('request_screen_recording_access')) === true;
      } catch (error) {
        console.warn('native Screen Recording request failed; opening Settings', error);
      }
      await this.refreshPermissions();
      if (!granted && !this.permissions.screen_recording && !this.permissions.system_audio) {
        try {
          await invoke('open_system_audio_settings');
        } catch {
          await invoke('open_screen_recording_settings');
        }
      }
      await delay(1_000);
      await this.refreshPermissions();
    });
  }

  grantAccessibility(): Promise<void> {
    return this.permissionAction(async () => {
      if (this.accessibilityRequested) {
        await invoke('open_accessibility_settings');
        await delay(1_000);
        await this.refreshPermissions();
        return;
      }
      this.accessibilityRequested = true;
      try {
        await invoke('request_accessibility_access');
      } catch (error) {
        console.warn('native Accessibility request failed', error);
      }
      await this.refreshPermissions();
      await delay(1_000);
      await this.refreshPermissions();
    });
  }

  // ---- the finish -------------------------------------------------------------------------------------------------

  /**
   * Stores onboarding as complete, hands the dossier to the notch and hides this window once the notch shows the
   * day view (or it has been waited for long enough). `explicitDismiss`: the button was pressed from the keyboard.
   */
  async finish(explicitDismiss: boolean): Promise<void> {
    if (this.finishing) return;
    this.stepError = null;
    const before = this.shownStep;
    this.finishing = true;
    const arrived = new Set<string>();
    let expected: string | null = null;
    let notchReady: () => void = () => {};
    const ready = new Promise<void>((resolve) => (notchReady = resolve));
    let unlisten: UnlistenFn | null = null;
    try {
      unlisten = await listen(PageEvents.onboardingHandoffReady, (payload) => {
        const id = isRecord(payload) ? textOrNull(payload.id) : null;
        if (id === null) return;
        arrived.add(id);
        if (id === expected) notchReady();
      });
      this.overlay = true;
      await tick();
      await nextFrame();
      await nextFrame();

      const storedAt = Date.now();
      const stored = await this.storeStep(LAST_STEP, true, explicitDismiss);
      if (typeof stored === 'number' && Number.isFinite(stored)) this.show(clampStep(stored));

      let handoffId: string | null = null;
      try {
        handoffId = readHandoffId(await invoke('onboarding_handoff_peek'));
      } catch (error) {
        console.warn('onboarding_handoff_peek failed', error);
      }
      expected = handoffId;
      if (handoffId !== null && arrived.has(handoffId)) notchReady();
      if (handoffId !== null && this.dossier !== null) {
        try {
          await invoke('onboarding_handoff_publish_snapshot', { handoffId, dossier: this.dossier });
        } catch (error) {
          console.warn('onboarding dossier snapshot handoff failed', error);
        }
      }

      await Promise.all([
        delay(Math.max(0, storedAt + HANDOFF_MIN_MS - Date.now())),
        Promise.race([ready, delay(HANDOFF_MAX_WAIT_MS)])
      ]);
      await currentWindow.hide();
      this.overlay = false;
      this.finishing = false;
    } catch (error) {
      this.show(before);
      this.overlay = false;
      this.finishing = false;
      this.stepError = userErrorText(error, SOMETHING_WENT_WRONG);
    } finally {
      unlisten?.();
    }
  }
}
