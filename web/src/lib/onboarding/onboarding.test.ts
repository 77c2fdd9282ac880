import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../tests/fake-native';
import { contractAnswer, eventPayload, scenarioFromContracts } from '../../../tests/contracts';
import { KEYRING_UNREACHABLE_TEXT, NO_SESSION_BUS_TEXT, SIGN_OUT_AWAITS_UNLOCK_TEXT, SIGN_OUT_NOT_KEPT_TEXT } from '$lib/errors/errorText';
import { LOCAL_SERVICE_URL, signInErrorBox } from './signInErrors';
import { OnboardingWizard } from './wizard.svelte';
import PermissionsStep from './PermissionsStep.svelte';
import TeamStep from './TeamStep.svelte';
import SignInScreen from './SignInScreen.svelte';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/**
 * Lets chained fake answers run. A timer set while fake time runs fires 1 ms later at the earliest, so every answer
 * costs a millisecond: this moves the clock by 30 ms.
 */
async function drain(): Promise<void> {
  for (let turn = 0; turn < 30; turn += 1) await vi.advanceTimersByTimeAsync(1);
}

const commandsOf = (fake: FakeNative) => fake.calls.map((call) => call.command);

/** Runs an action of the page to its end while the fake native side answers. */
async function run<T>(action: Promise<T>): Promise<T> {
  await drain();
  return action;
}

async function open(scenario: FakeScenario): Promise<{ fake: FakeNative; wizard: OnboardingWizard; stop: () => void }> {
  // The stored session was read, unless a test says otherwise.
  const fake = installFakeNative({ ...scenario, commands: { read_stored_session: contractAnswer('read_stored_session#read').answer, ...scenario.commands } });
  const wizard = new OnboardingWizard();
  let stop: () => void = () => {};
  void wizard.start().then((stopWizard) => (stop = stopWizard));
  await drain();
  return { fake, wizard, stop: () => stop() };
}

const signedInOn = (step: string, extra: string[] = [], commands: FakeScenario['commands'] = {}) =>
  scenarioFromContracts(
    [
      `get_onboarding_status#${step}`,
      'refresh_auth_status#signed_in',
      'get_session_authorization#member',
      'team_list_teams#owner',
      'team_list_members#owner_alone',
      `sync_onboarding_permissions#${step}`,
      ...extra
    ],
    commands
  );

describe('sign-in error box', () => {
  it.each([
    ['Voro server offline — cannot reach https://api.example.', 'Voro server offline', `Cannot reach https://api.example. Point the app at the local Voro service with VORO_API_URL=${LOCAL_SERVICE_URL}, then try again.`],
    ['connect ECONNREFUSED', 'Voro server offline', `Start the local Voro service, or set VORO_API_URL=${LOCAL_SERVICE_URL} for local dev.`],
    ['missing auth routes', 'Auth routes missing', 'Restart the Voro service so /auth/email/continue is available.'],
    ['Invalid email or password', 'Invalid email or password', null],
    ['User already exists', 'Account already exists', 'Check your password and try Continue again.'],
    ['invalid_otp: That code has expired.', 'Invalid code', 'Check the code and try again, or resend a new one.'],
    ['otp_too_many_attempts', 'Too many attempts', 'Request a new code and try again.'],
    ['Email not confirmed', 'Check your email', 'Enter the verification code we sent you.'],
    ['access_denied', 'Sign-in denied', "You cancelled or OAuth isn't configured."],
    ['Sign-in cancelled', 'Cancelled', null],
    ['Password must be at least 6 characters', 'Password too short', 'Use at least 6 characters.'],
    ['Sign in before continuing', 'Session not ready', 'Click Continue again. If this persists, sign out and sign in once more.'],
    ['Enter a valid email', 'Invalid email address', null],
    [KEYRING_UNREACHABLE_TEXT, 'Voro can’t reach your keyring', 'Start or unlock your desktop’s keyring, then choose Try again.'],
    [SIGN_OUT_AWAITS_UNLOCK_TEXT, 'Signed out', 'The sign-out will finish when you unlock your keyring.'],
    [NO_SESSION_BUS_TEXT, 'Voro can’t reach your keyring', 'Voro was started outside your desktop session. Quit Voro and start it again from your desktop.'],
    [
      SIGN_OUT_NOT_KEPT_TEXT,
      'Signed out for this run only',
      'Voro could reach neither your keyring nor its data folder. If you quit before your keyring is back, the next start signs you in again.'
    ]
  ])('%s → %s', (error, title, detail) => {
    expect(signInErrorBox(error)).toEqual({ title, detail });
  });

  it('reads the unreachable address from what the native side said when the shown text lost it', () => {
    const box = signInErrorBox('Voro server offline — start the Voro service, then try again.', 'failed to connect: cannot reach http://10.0.0.5:9.');
    expect(box.detail).toContain('Cannot reach http://10.0.0.5:9. Point the app');
  });

  it('shows the first 100 characters of an error no rule knows', () => {
    const error = 'x'.repeat(150);
    expect(signInErrorBox(error)).toEqual({ title: 'Sign-in failed', detail: 'x'.repeat(100) });
  });
});

describe('step machine', () => {
  it('a locked keyring is no signed-out start: the page says so, and Try again enters once it is unlocked', async () => {
    const locked = contractAnswer('read_stored_session#keyring_locked').answer;
    const { wizard, fake } = await open(
      signedInOn('completed', ['enter_app_after_auth#ok'], {
        read_stored_session: [locked, locked, contractAnswer('read_stored_session#read').answer],
        refresh_auth_status: [contractAnswer('refresh_auth_status#signed_out').answer, contractAnswer('refresh_auth_status#signed_in').answer]
      })
    );
    const box = { title: 'Your keyring is locked', detail: 'Voro keeps your session there. Unlock your keyring, then choose Try again.' };
    expect([wizard.signedIn, wizard.storedSessionUnread, signInErrorBox(wizard.signInError ?? '')]).toEqual([false, true, box]);
    render(SignInScreen, { wizard });
    expect(screen.getByRole('alert').textContent).toContain('Your keyring is locked');
    await fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await drain();
    expect([wizard.storedSessionUnread, signInErrorBox(wizard.signInError ?? '').title]).toEqual([true, 'Your keyring is locked']);
    expect(commandsOf(fake)).not.toContain('enter_app_after_auth');
    await run(wizard.readStoredSessionAgain());
    expect([wizard.storedSessionUnread, wizard.signedIn, wizard.signInError]).toEqual([false, true, null]);
    expect(fake.callsOf('enter_app_after_auth')).toEqual([{ signedIn: true }]);
    expect(commandsOf(fake)).toContain('plugin:window|hide');
  });

  it('a completed onboarding with a session enters the app and hides without listening', async () => {
    const { fake } = await open(signedInOn('completed', ['enter_app_after_auth#ok']));
    expect(fake.callsOf('enter_app_after_auth')).toEqual([{ signedIn: true }]);
    expect(commandsOf(fake)).toContain('plugin:window|hide');
    expect(fake.listening()).not.toContain('voro://onboarding-step');
  });

  it('a completed onboarding without a session shows the landing view', async () => {
    const { fake, wizard } = await open(
      scenarioFromContracts(['get_onboarding_status#completed', 'refresh_auth_status#signed_out'])
    );
    expect([wizard.shownStep, wizard.signedIn, wizard.stage]).toEqual([1, false, 'landing']);
    expect(commandsOf(fake)).not.toContain('plugin:window|hide');
    expect(fake.listening()).toContain('voro://onboarding-step');
  });

  it('signed out on a stored step 3 stores step 1', async () => {
    const { fake, wizard } = await open(
      scenarioFromContracts(['get_onboarding_status#step_3', 'refresh_auth_status#signed_out', 'set_onboarding_step#step_1'])
    );
    expect(wizard.shownStep).toBe(1);
    expect(fake.callsOf('set_onboarding_step')).toEqual([{ step: 1, completed: false, handoffRequiresExplicitDismiss: false }]);
  });

  it('leaves sign-in in phases and shows a step that arrived during the exit after it', async () => {
    const { fake, wizard } = await open(
      scenarioFromContracts(['get_onboarding_status#fresh', 'refresh_auth_status#signed_out', 'voro_composio_connections#none'])
    );
    wizard.applyStatus({ step: 2, completed: false });
    expect(wizard.phase).toBe('exiting-auth');
    await vi.advanceTimersByTimeAsync(100);
    fake.push(eventPayload('onboarding-step#step_3').event, eventPayload('onboarding-step#step_3').payload);
    await vi.advanceTimersByTimeAsync(50);
    expect(wizard.shownStep).toBe(1);
    await vi.advanceTimersByTimeAsync(100);
    expect(wizard.shownStep).toBe(3);
    expect(wizard.phase).not.toBe('idle');
    await vi.advanceTimersByTimeAsync(1_000);
    expect([wizard.shownStep, wizard.phase]).toEqual([3, 'idle']);
  });

  it('changes the step at once under reduced motion', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce') }));
    const { wizard } = await open(
      scenarioFromContracts(['get_onboarding_status#fresh', 'refresh_auth_status#signed_out', 'voro_composio_connections#none'])
    );
    wizard.applyStatus({ step: 2, completed: false });
    expect([wizard.shownStep, wizard.phase]).toEqual([2, 'idle']);
    vi.unstubAllGlobals();
  });

  describe('swipe', () => {
    const wheel = (dx: number) => new WheelEvent('wheel', { deltaX: dx, deltaY: 0, cancelable: true });
    const storing = (step: number) => ({ set_onboarding_step: { result: step } });

    it.each([
      { name: 'two quick steps trigger once', step: 3, bursts: [[-20, 0], [-20, 100]], shown: 2 },
      { name: 'a 200 ms pause between steps does not', step: 3, bursts: [[-20, 0], [-20, 300]], shown: 3 },
      { name: 'back from 5 shows 3 and a second burst within 500 ms does nothing', step: 5, bursts: [[-40, 0], [-40, 100]], shown: 3 },
      { name: 'forward from 3 shows 5', step: 3, bursts: [[40, 0]], shown: 5 },
      { name: 'step 1 ignores it', step: 1, bursts: [[-40, 0], [40, 600]], shown: 1 }
    ])('$name', async ({ step, bursts, shown }) => {
      const { wizard } = await open(
        scenarioFromContracts(
          ['get_onboarding_status#fresh', 'refresh_auth_status#signed_out', 'get_permission_status#all_granted', 'voro_composio_connections#none'],
          storing(shown)
        )
      );
      wizard.applyStatus({ step, completed: false });
      await vi.advanceTimersByTimeAsync(2_000);
      expect(wizard.shownStep).toBe(step);
      let last = 0;
      for (const [dx, at] of bursts) {
        await vi.advanceTimersByTimeAsync(at - last);
        last = at;
        wizard.onWheel(wheel(dx));
      }
      await drain();
      expect(wizard.shownStep).toBe(shown);
    });

    it('a failed store returns to the step shown before with the step error', async () => {
      const { wizard } = await open(
        scenarioFromContracts(['get_onboarding_status#fresh', 'refresh_auth_status#signed_out', 'get_permission_status#none_granted'], {
          set_onboarding_step: { error: 'onboarding state lock poisoned' }
        })
      );
      wizard.applyStatus({ step: 5, completed: false });
      await vi.advanceTimersByTimeAsync(2_000);
      wizard.onWheel(wheel(-40));
      await drain();
      expect([wizard.shownStep, wizard.stepError]).toEqual([5, 'onboarding state lock poisoned']);
    });
  });
});

describe('sign-in', () => {
  const landing = (commands: FakeScenario['commands'] = {}) =>
    scenarioFromContracts(['get_onboarding_status#fresh', 'refresh_auth_status#signed_out'], commands);

  it('opens the code stage for the address the service answered', async () => {
    const { wizard } = await open(landing(scenarioFromContracts(['continue_with_email#needs_code']).commands));
    wizard.chooseEmail();
    wizard.email = '  ADA@example.com ';
    wizard.password = 'correct horse';
    await run(wizard.continueWithEmail());
    expect([wizard.stage, wizard.email, wizard.codeNotice, wizard.signInError]).toEqual([
      'verifyEmail',
      'ada@example.com',
      'Enter the 6-digit code we sent to your email.',
      null
    ]);
  });

  it('asks for the code without an error when the address is not verified yet', async () => {
    const { wizard } = await open(landing(scenarioFromContracts(['continue_with_email#not_verified']).commands));
    wizard.chooseEmail();
    wizard.email = 'typed@example.com';
    wizard.password = 'pw';
    await run(wizard.continueWithEmail());
    expect([wizard.stage, wizard.email, wizard.signInError]).toEqual(['verifyEmail', 'typed@example.com', null]);
  });

  it('gives up on a continue after 45 s and ignores its late answer', async () => {
    const late = { result: { status: 'email_verification_required', email: 'late@example.com' }, afterMs: 50_000 };
    const { wizard } = await open(landing({ continue_with_email: late }));
    wizard.chooseEmail();
    wizard.email = 'ada@example.com';
    wizard.password = 'pw';
    const continuing = wizard.continueWithEmail();
    await vi.advanceTimersByTimeAsync(44_999);
    expect(wizard.busyEmail).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await continuing;
    expect(wizard.signInError).toBe('Continue timed out — force-quit Voro and try again');
    await vi.advanceTimersByTimeAsync(10_000);
    expect([wizard.stage, wizard.email]).toEqual(['credentials', 'ada@example.com']);
  });

  it('keeps "Verify email" off for codes under 4 characters', async () => {
    const { wizard } = await open(landing());
    for (const [code, accepted] of [['123', false], [' 123 ', false], ['1234', true], ['12345678', true]] as const) {
      wizard.code = code;
      expect(wizard.codeAccepted, code).toBe(accepted);
    }
  });

  it('a sign-in without an account session says the session did not persist', async () => {
    const { wizard } = await open(landing({ sign_in_via_browser: { result: { signed_in: true, has_account: false } } }));
    await run(wizard.signInWithBrowser());
    expect([wizard.signedIn, wizard.signInError]).toEqual([false, 'Sign-in succeeded but session did not persist. Try again.']);
  });

  it('a sign-in whose session the keychain refused stays on the signed-in screen and says so', async () => {
    const { wizard, fake } = await open(
      landing(scenarioFromContracts(['verify_email_otp#signed_in', 'persist_auth_session#not_kept']).commands)
    );
    wizard.email = 'ada@example.com';
    wizard.code = '123456';
    await run(wizard.verifyCode());
    expect([wizard.signedIn, wizard.showsSignedIn]).toEqual([true, true]);
    expect(signInErrorBox(wizard.signInError ?? '')).toEqual({
      title: 'Your session wasn’t saved',
      detail: 'You’re signed in now, but you’ll need to sign in again the next time Voro starts.'
    });
    expect(commandsOf(fake)).not.toContain('continue_onboarding');
  });

  // The native side moves the stored step as soon as the code is accepted, while the keyring still holds the
  // session's write (a stopped keyring answers only when the keychain's limit ran out).
  describe.each([
    ['refused', { ...contractAnswer('persist_auth_session#not_kept').answer, afterMs: 5_000 }, 1],
    ['saved', { result: null, afterMs: 3_000 }, 2]
  ])('a session write answered late after the step moved: %s', (_name, persisted, finalStep) => {
    it(finalStep === 1 ? 'stays on the signed-in screen and says the session was not saved' : 'goes on to the setup', async () => {
      const { wizard, fake } = await open(
        landing({
          ...scenarioFromContracts(['verify_email_otp#signed_in', 'continue_onboarding#to_step_2']).commands,
          persist_auth_session: persisted
        })
      );
      wizard.email = 'ada@example.com';
      wizard.code = '123456';
      const verifying = wizard.verifyCode();
      fake.push('voro://onboarding-step', { step: 2, completed: false });
      await vi.advanceTimersByTimeAsync(1_500);
      expect([wizard.shownStep, wizard.showsSignedIn, wizard.continuing]).toEqual([1, true, true]);
      await vi.advanceTimersByTimeAsync(5_000);
      await run(verifying);
      await vi.advanceTimersByTimeAsync(1_500);
      expect(wizard.shownStep).toBe(finalStep);
      if (finalStep === 1) {
        expect(signInErrorBox(wizard.signInError ?? '').title).toBe('Your session wasn’t saved');
        render(SignInScreen, { wizard });
        expect(screen.getByRole('alert').textContent).toContain('Your session wasn’t saved');
        expect(commandsOf(fake)).not.toContain('continue_onboarding');
      } else {
        expect(wizard.signInError).toBe(null);
      }
    });
  });

  it('a session the locked keyring kept is taken up the moment the native side says it is back', async () => {
    const locked = contractAnswer('read_stored_session#keyring_locked').answer;
    const { wizard, fake } = await open(
      signedInOn('completed', ['enter_app_after_auth#ok'], {
        read_stored_session: [locked, contractAnswer('read_stored_session#read').answer],
        refresh_auth_status: [contractAnswer('refresh_auth_status#signed_out').answer, contractAnswer('refresh_auth_status#signed_in').answer]
      })
    );
    expect(signInErrorBox(wizard.signInError ?? '').title).toBe('Your keyring is locked');
    fake.push('auth:signed-in');
    await drain();
    expect([wizard.storedSessionUnread, wizard.signedIn, wizard.signInError]).toEqual([false, true, null]);
    expect(fake.callsOf('enter_app_after_auth')).toEqual([{ signedIn: true }]);
  });

  it('a sign-out the locked keyring still holds says, wherever it came from, that it finishes once unlocked', async () => {
    const { wizard, fake } = await open(
      signedInOn('step_2', ['voro_composio_connections#calendar', 'precall_dossier#nobody'], {
        read_stored_session: [
          contractAnswer('read_stored_session#read').answer,
          contractAnswer('read_stored_session#sign_out_awaits_unlock').answer,
          contractAnswer('read_stored_session#read').answer
        ],
        refresh_auth_status: [contractAnswer('refresh_auth_status#signed_in').answer, contractAnswer('refresh_auth_status#signed_out').answer]
      })
    );
    fake.push('auth:signed-out');
    await drain();
    expect([wizard.shownStep, wizard.storedSessionUnread]).toEqual([1, true]);
    render(SignInScreen, { wizard });
    expect(screen.getByRole('alert').textContent).toContain('The sign-out will finish when you unlock your keyring.');
    await run(wizard.readStoredSessionAgain());
    expect([wizard.storedSessionUnread, wizard.signInError, wizard.signedIn]).toEqual([false, null, false]);
  });

  it('signing out on the code stage returns to the landing view and keeps the address', async () => {
    const { wizard, fake } = await open(landing(scenarioFromContracts(['continue_with_email#needs_code']).commands));
    wizard.email = 'ada@example.com';
    wizard.password = 'pw';
    await run(wizard.continueWithEmail());
    wizard.code = '12';
    fake.push('auth:signed-out');
    await drain();
    expect([wizard.stage, wizard.email, wizard.code, wizard.password]).toEqual(['landing', 'ada@example.com', '', '']);
  });
});

describe('setup steps', () => {
  const connectScenario = (dossier: string, extra: FakeScenario['commands'] = {}) =>
    signedInOn(
      'step_2',
      ['voro_composio_connections#calendar', 'voro_composio_connect#gmail_beside_calendar', `precall_dossier#${dossier}`, 'set_onboarding_step#step_3'],
      extra
    );

  it('asks for one dossier per pair of connected tools and moves on 650 ms after one naming a person', async () => {
    const { fake, wizard } = await open(connectScenario('one_person'));
    // The calendar alone already asked once.
    expect(fake.callsOf('precall_dossier')).toHaveLength(1);
    await run(wizard.connect('gmail'));
    expect(wizard.connectNotice).toBe('Reading your calendar and inbox…');
    expect(fake.callsOf('precall_dossier')).toHaveLength(2);

    await vi.advanceTimersByTimeAsync(550);
    expect(wizard.shownStep).toBe(2);
    await vi.advanceTimersByTimeAsync(100);
    await drain();
    expect(wizard.shownStep).toBe(3);
    expect(fake.callsOf('set_onboarding_step').at(-1)).toEqual({ step: 3, completed: false, handoffRequiresExplicitDismiss: false });

    await run(wizard.connect('gmail'));
    expect(fake.callsOf('precall_dossier')).toHaveLength(2);
  });

  it('stays on step 2 with a dossier without content, and drops the move when a tool goes away', async () => {
    const empty = await open(connectScenario('nobody'));
    await run(empty.wizard.connect('gmail'));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(empty.wizard.shownStep).toBe(2);
    empty.stop();

    const { fake, wizard } = await open(connectScenario('one_person'));
    await run(wizard.connect('gmail'));
    await drain();
    await vi.advanceTimersByTimeAsync(300);
    // The mail connection goes away while the move waits.
    fake.script({ voro_composio_connect: scenarioFromContracts(['voro_composio_connections#calendar']).commands.voro_composio_connections });
    await run(wizard.connect('outlook'));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(wizard.shownStep).toBe(2);
  });

  it('drops a dossier that answers after sign-out', async () => {
    const slow = { ...contractAnswer('precall_dossier#one_person').answer, afterMs: 500 };
    const { fake, wizard } = await open(connectScenario('one_person', { precall_dossier: slow }));
    expect(wizard.dossierLoading).toBe(true);
    fake.push('auth:signed-out');
    await vi.advanceTimersByTimeAsync(1_000);
    expect([wizard.dossier, wizard.dossierLoading]).toEqual([null, false]);
  });

  it('an owner keeping the team name continues without renaming it', async () => {
    const { fake, wizard } = await open(signedInOn('step_3', ['set_onboarding_step#step_5', 'get_permission_status#all_granted']));
    expect([wizard.companyName, wizard.isManager]).toEqual(['Acme', true]);
    wizard.recordSource = 'starter';
    await run(wizard.continueTeamStep());
    expect(fake.callsOf('team_rename')).toEqual([]);
    expect(wizard.shownStep).toBe(5);

    wizard.companyName = ' Acme Robotics ';
    await run(wizard.continueTeamStep());
    expect(fake.callsOf('team_rename')).toEqual([{ name: 'Acme Robotics' }]);
  });

  it('shows the rep the owner and own role, with fallbacks when the team does not say', async () => {
    const scenario = (members: string) =>
      scenarioFromContracts([
        'get_onboarding_status#step_3',
        'refresh_auth_status#signed_in',
        'get_session_authorization#member',
        'team_list_teams#rep',
        `team_list_members#${members}`,
        'sync_onboarding_permissions#step_3'
      ]);
    const joining = await open(scenario('rep_joining'));
    const first = render(TeamStep, { wizard: joining.wizard });
    expect(screen.getByText('You’re joining Northwind')).toBeTruthy();
    expect(screen.getByText('Invited by Dana Reyes (Owner)')).toBeTruthy();
    expect(screen.getByText('Your role Sales development')).toBeTruthy();
    first.unmount();
    joining.stop();

    const bare = await open(scenario('without_owner'));
    render(TeamStep, { wizard: bare.wizard });
    expect(screen.getByText('Invited by Team owner (Owner)')).toBeTruthy();
    expect(screen.getByText('Your role Account executive')).toBeTruthy();
  });
});

describe('permissions', () => {
  it('takes the native microphone answer as it is and never asks the page for the microphone', async () => {
    const getUserMedia = vi.fn(async () => ({ getTracks: () => [] }));
    vi.stubGlobal('navigator', { ...navigator, mediaDevices: { getUserMedia } });
    const { fake, wizard } = await open(
      signedInOn('step_5', ['get_permission_status#none_granted', 'request_microphone_access#no_sound_server', 'open_microphone_settings#done'])
    );
    const granting = wizard.grantMicrophone();
    await drain();
    await vi.advanceTimersByTimeAsync(800);
    await run(granting);
    expect(getUserMedia).not.toHaveBeenCalled();
    expect(commandsOf(fake)).toContain('open_microphone_settings');
    expect(wizard.permissions.microphone).toBe(false);
    vi.unstubAllGlobals();
  });
});

describe('finish', () => {
  const READY = 'voro://onboarding-handoff-ready';
  const HANDOFF = '3f1c9a52-7d4e-4b8a-9c61-0e2d5f7a8b90';
  const finishing = (extra: string[] = ['onboarding_handoff_peek#pending']) =>
    signedInOn('step_3', ['get_permission_status#all_granted', 'set_onboarding_step#finish_from_keyboard', ...extra], {
      onboarding_handoff_publish_snapshot: { result: null }
    });

  async function onStep5(scenario: FakeScenario) {
    const opened = await open(scenario);
    opened.wizard.applyStatus({ step: 5, completed: false });
    await drain();
    return opened;
  }

  const hidden = (fake: FakeNative) => commandsOf(fake).includes('plugin:window|hide');

  it('a keyboard press asks for an explicit dismiss, a click does not', async () => {
    const { fake, wizard } = await onStep5(finishing());
    render(PermissionsStep, { wizard });
    const button = screen.getByRole('button', { name: 'Finish setup' });
    await fireEvent.click(button, { detail: 0 });
    await vi.advanceTimersByTimeAsync(3_000);
    await fireEvent.click(screen.getByRole('button', { name: 'Finish setup' }), { detail: 1 });
    await vi.advanceTimersByTimeAsync(3_000);
    expect(fake.callsOf('set_onboarding_step').map((args) => args.handoffRequiresExplicitDismiss)).toEqual([true, false]);
  });

  it('a ready event that comes before the peek answers still ends the wait, not before 700 ms', async () => {
    const { fake, wizard } = await onStep5(finishing());
    const done = wizard.finish(true);
    await drain();
    fake.push(READY, { id: HANDOFF });
    await vi.advanceTimersByTimeAsync(600);
    expect(hidden(fake)).toBe(false);
    await vi.advanceTimersByTimeAsync(150);
    await done;
    expect(hidden(fake)).toBe(true);
    expect(wizard.overlay).toBe(false);
  });

  it('hides 2,500 ms into the wait without a ready event, and hands the dossier over unchanged', async () => {
    const { fake, wizard } = await onStep5(finishing(['onboarding_handoff_peek#pending']));
    wizard.dossier = { meeting: { id: 'evt-1', title: 'Intro', startMs: 1, endMs: 2 }, people: [{ name: 'Sam Lee' }], extra: [1] };
    const done = wizard.finish(false);
    await drain();
    fake.push(READY, { id: 'another-handoff' });
    await vi.advanceTimersByTimeAsync(2_400);
    expect(hidden(fake)).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    await done;
    expect(hidden(fake)).toBe(true);
    expect(fake.callsOf('onboarding_handoff_publish_snapshot')).toEqual([{ handoffId: HANDOFF, dossier: wizard.dossier }]);
  });

  it('a failed completed store shows the step error and stays on step 5', async () => {
    const { fake, wizard } = await onStep5(
      signedInOn('step_3', ['get_permission_status#all_granted', 'set_onboarding_step#finish_without_team'])
    );
    const done = wizard.finish(false);
    await vi.advanceTimersByTimeAsync(100);
    await done;
    expect([wizard.shownStep, wizard.overlay, wizard.finishing]).toEqual([5, false, false]);
    expect(wizard.stepError).toBe('Your team session is not ready. Sign in again, then finish setup.');
    expect(hidden(fake)).toBe(false);
  });
});
