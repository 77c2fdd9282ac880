import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../../tests/fake-native';
import { contractAnswer, scenarioFromContracts } from '../../../../tests/contracts';
import { featureFlags } from '$lib/stores/featureFlags';
import { render, screen } from '@testing-library/svelte';
import CaptureSection from './CaptureSection.svelte';
import { isRateLimited } from '$lib/errors/errorText';
import { NO_PERMISSIONS, readPermissionStatus } from '$lib/onboarding/records';
import { canLeaveTeam, canSwitchTeams } from '../vocabulary';
import { accessRows, barPixels, meterBars, meterLevel, probeLines, readinessChip, savedUnavailable } from './capture';
import { mailStatusText, mirrorStatusText, readMailSyncStatus, readMirrorStatus, reviewLinkText } from './integrations';
import { autopilotErrorText, drivePolicyArgs, readResetResult, resetSummary } from './team';
import { NOTE_VISIBLE_MS, PanelState } from './panelState.svelte';
import { IntegrationsModel } from './integrationsModel.svelte';
import { PlaybookEditor } from './playbookEditor.svelte';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  featureFlags.clear();
});

/** Lets chained fake answers run: each costs a millisecond of fake time. */
async function drain(): Promise<void> {
  for (let turn = 0; turn < 30; turn += 1) await vi.advanceTimersByTimeAsync(1);
}

/** Runs an action to its end while the fake native side answers. */
async function run<T>(action: Promise<T>): Promise<T> {
  await drain();
  return action;
}

const resultOf = (reference: string) => (contractAnswer(reference).answer as { result: unknown }).result;

describe('capture rules', () => {
  it('needs no screen recording while system audio works, and counts only rows that need the user', () => {
    const rows = accessRows(readPermissionStatus(resultOf('get_permission_status#all_but_calendar')), null, false);
    expect(rows.map((row) => row.status)).toEqual(['Granted', 'Granted', 'Not needed', 'Granted']);
    expect(readinessChip(rows)).toBe('Ready for calls');

    const none = accessRows(NO_PERMISSIONS, 'microphone', true);
    expect(none.map((row) => row.status)).toEqual(['Requesting…', 'Grant', 'Grant', 'Open Settings']);
    expect(readinessChip(none)).toBe('3 needed');
  });

  it.each([
    ['usb', ['builtin'], true],
    ['usb', [], false],
    ['usb', ['usb', 'builtin'], false],
    [null, ['builtin'], false]
  ] as const)('a saved device %s among %j is unavailable: %s', (saved, ids, flagged) => {
    expect(savedUnavailable(saved, [...ids])).toBe(flagged);
  });

  it('draws every bar at the 3 px floor in silence', () => {
    const level = meterLevel(new Int16Array(1_600));
    expect(level).toBe(0);
    expect(meterBars(level).map(barPixels)).toEqual([3, 3, 3, 3, 3, 3, 3]);
    const loud = meterLevel(Int16Array.from({ length: 1_600 }, (_, i) => (i % 2 ? 32_767 : -32_768)));
    expect(meterBars(loud).map((bar) => Math.round(bar * 100) / 100)).toEqual([0.55, 0.67, 0.79, 0.63, 0.67, 0.79, 0.55]);
  });

  it('reads the detector record line by line', () => {
    const lines = probeLines(resultOf('diagnose_call_detection#linux_idle'));
    expect(lines.map((line) => [line.label, line.tag])).toEqual([
      ['Zoom', 'No active call'],
      ['Microsoft Teams', 'No active call'],
      ['Google Meet', 'No match'],
      ['Microphone in use', 'Active'],
      ['Current state', '']
    ]);
    expect(lines[0].detail).toBe('UDP media idle · subprocess idle · window scan No match');
    expect(lines[3].detail).toBe("Voro's own use is tagged as none. Per-process mic: org.mozilla.firefox (4242 mic)");
    expect(lines[4].detail).toBe('Detector says: no active call');
  });
});

describe('capture section', () => {
  const granted = { microphone: true, system_audio: true, screen_recording: true, accessibility: true, calendar: true, input_monitoring: true };
  // The microphone went away (its device, or the sound server): each native word of it reads the access again.
  it.each([
    ['a capture whose microphone ended', 'voro://microphone-ended', { captureId: 'c1' }],
    ['the audio devices changing', 'voro://audio-devices-changed', { kind: 'microphone' }]
  ])('reads the access again after %s', async (_, event, payload) => {
    const fake = installFakeNative({
      commands: { get_permission_status: [{ result: granted }, { result: { ...granted, microphone: false } }], list_audio_input_devices: { result: [] } }
    });
    const view = render(CaptureSection, { props: { panel: new PanelState() } });
    await drain();
    expect(screen.getByText('Ready for calls')).toBeTruthy();
    fake.push(event, payload);
    await drain();
    expect(screen.getByText('1 needed')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Grant Microphone' })).toBeTruthy();
    view.unmount();
    // The first render loads the whole section, which a busy machine takes seconds for.
  }, 30_000);
});

describe('integration texts', () => {
  const now = Date.parse('2026-03-02T10:00:00Z');
  const mail = (fields: Record<string, unknown>) => readMailSyncStatus({ connected: true, ...fields });

  it.each([
    [null, 'Checking Gmail', 'Voro is checking the state of your relationship history.'],
    [readMailSyncStatus({ connected: false }), 'Gmail is not connected', 'Connect Gmail to build relationship context from relevant conversations.'],
    [mail({ phase: 'forward', last_error: '  token revoked ' }), 'Gmail needs attention', 'token revoked'],
    [mail({ phase: 'error' }), 'Gmail needs attention', 'Voro could not finish the last sync. Try again.'],
    [mail({ phase: 'backfilling', threads_processed: 130, threads_total_estimate: 120 }), 'Learning your relationship history', '120 of about 120 conversations checked.'],
    [mail({ phase: 'backfilling', threads_processed: 7 }), 'Learning your relationship history', '7 conversations checked so far.'],
    [mail({ phase: 'forward' }), 'Checking new conversations', 'Voro is updating relationship context from recent Gmail activity.'],
    [mail({ phase: 'idle', threads_processed: 3, last_sync_at: '2026-03-02T08:00:00Z' }), 'Relationship history is up to date', '3 conversations checked · synced 2h ago.'],
    [mail({ phase: 'idle' }), 'Ready to learn from Gmail', 'Start a sync to build relationship context.']
  ])('mail status %#', (status, headline, detail) => {
    expect(mailStatusText(status, 'Gmail', now)).toMatchObject({ headline, detail });
  });

  it.each([
    ['Rate limited', true],
    ['429: rate-limited, try later', true],
    ['RATELIMITED', true],
    ['rate  limited', false],
    ['limited rate', false]
  ])('"%s" is a rate limit: %s', (text, limited) => {
    expect(isRateLimited(text)).toBe(limited);
  });

  it('sums the mirrored records and counts relationships', () => {
    const text = mirrorStatusText(readMirrorStatus(resultOf('crm_api#hubspot_mirror_status')), null, Date.parse('2026-03-02T09:00:00Z'));
    expect(text.headline).toBe('HubSpot mirror is current');
    expect(text.detail).toBe('15 records mirrored · synced 1h ago. Updates return to HubSpot only after Review approval.');
    expect(reviewLinkText(1)).toBe('Review 1 relationship worth saving →');
    expect(reviewLinkText(2)).toBe('Review 2 relationships worth saving →');
  });
});

describe('team texts', () => {
  it.each([
    ['queued', 'failed', 'Available sources started rebuilding, but one source needs attention.'],
    ['queued', 'not_connected', 'Connected sources are rebuilding in the background.'],
    ['not_connected', 'not_connected', 'No source is connected, so there is nothing to rebuild yet.'],
    ['failed', 'not_connected', 'Voro data was cleared, but connected-source rebuilding could not start.']
  ])('a reset with mail %s and calendar %s', (mail, calendar, summary) => {
    expect(resetSummary(readResetResult({ reset: true, gmail_resync: mail, calendar_resync: calendar }))).toBe(summary);
  });

  it('tells a service without the follow-up route from one that failed', () => {
    expect(autopilotErrorText((contractAnswer('team_get_autopilot#missing_route').answer as { error: string }).error)).toBe(
      'CRM follow-up is waiting for the Voro service update.'
    );
    expect(autopilotErrorText('connection reset')).toBe('CRM follow-up is unavailable right now.');
  });

  it('sends only the rules that name a folder', () => {
    expect(drivePolicyArgs({ playbookFolderPath: '  ', rules: [{ folder_prefix: ' ', subject_type: 'deal' }] })).toEqual({
      drive: { drive: { folder_rules: [], playbook_folder_path: null } }
    });
  });

  it('offers switching and leaving only with a second team, and never leaving to an owner', () => {
    expect([canSwitchTeams({ teams: 1 }), canLeaveTeam({ teams: 1 }, 'rep')]).toEqual([false, false]);
    expect([canSwitchTeams({ teams: 2 }), canLeaveTeam({ teams: 2 }, 'rep'), canLeaveTeam({ teams: 2 }, 'owner')]).toEqual([true, true, false]);
  });
});

describe('panel actions', () => {
  it('keeps a failed note, drops a success note after four seconds, and runs one action at a time', async () => {
    const panel = new PanelState();
    let finish: () => void = () => {};
    const saving = panel.runPanelAction('privacy', 'Saving…', () => new Promise<void>((resolve) => (finish = resolve)));
    const reapply = vi.fn(async () => {});
    expect(await panel.runPanelAction('hotkey', 'Re-applying…', reapply, 'Hotkey re-applied.')).toBe(false);
    expect(reapply).not.toHaveBeenCalled();
    expect(panel.busy).toEqual({ block: 'privacy', label: 'Saving…' });
    finish();
    await saving;

    await panel.runPanelAction('hotkey', 'Re-applying…', reapply, 'Hotkey re-applied.');
    expect(panel.note).toEqual({ block: 'hotkey', text: 'Hotkey re-applied.', failed: false });
    await vi.advanceTimersByTimeAsync(NOTE_VISIBLE_MS);
    expect(panel.note).toBeNull();

    await panel.runPanelAction('hotkey', 'Re-applying…', () => Promise.reject(new Error('shortcut taken')));
    await vi.advanceTimersByTimeAsync(NOTE_VISIBLE_MS * 2);
    expect(panel.note).toEqual({ block: 'hotkey', text: 'shortcut taken', failed: true });
  });
});

describe('integrations section', () => {
  const gmailActive = (extra: FakeScenario['commands'] = {}) =>
    scenarioFromContracts(['get_enabled_features#with_drive', 'voro_composio_connect#gmail_active', 'email_sync_status#up_to_date'], {
      voro_composio_connections: contractAnswer('voro_composio_connect#gmail_active').answer,
      crm_api: { result: [{ source: 'email_sync', kind: 'create_contact' }] },
      ...extra
    });

  async function open(scenario: FakeScenario): Promise<{ fake: FakeNative; model: IntegrationsModel; panel: PanelState }> {
    const fake = installFakeNative(scenario);
    const panel = new PanelState();
    const model = new IntegrationsModel(panel);
    void featureFlags.load();
    await drain();
    return { fake, model, panel };
  }

  it('waits out a rate-limited sync for a minute and shows the status instead of the error', async () => {
    const { fake, model, panel } = await open(gmailActive({ email_sync_now: { error: 'Mail sync rate_limited: wait a minute' } }));
    expect(model.mailActive).toBe(true);
    expect(panel.reviewCount).toBe(1);
    const statusLoads = fake.callsOf('email_sync_status').length;

    await run(model.syncMail());
    expect(model.mail.error).toBeNull();
    expect(model.mail.cooling).toBe(true);
    expect(fake.callsOf('email_sync_status').length).toBe(statusLoads + 1);
    await vi.advanceTimersByTimeAsync(59_000);
    expect(model.mail.cooling).toBe(true);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(model.mail.cooling).toBe(false);
    model.dispose();
  });

  it('drops a connection answer that arrives after sign-out and starts empty', async () => {
    const slowConnect = { ...contractAnswer('voro_composio_connect#gmail_active').answer, afterMs: 500 };
    const { fake, model } = await open(
      gmailActive({ voro_composio_connections: { result: [] }, voro_composio_connect: slowConnect })
    );
    const connecting = model.connect('gmail');
    featureFlags.clear();
    await vi.advanceTimersByTimeAsync(600);
    await connecting;
    expect(model.connections).toEqual([]);
    expect(model.actionProvider).toBeNull();
    expect(fake.callsOf('inbox_sync_now')).toEqual([]);
    model.dispose();
  });
});

describe('playbook save', () => {
  const loads = (extra: FakeScenario['commands'] = {}) =>
    scenarioFromContracts(['team_get_business_frame#placeholder_name'], {
      team_patch_business_frame: { result: {} },
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/team/battlecards' }, answer: contractAnswer('crm_api#battlecards').answer },
          { args: { method: 'GET', path: '/v1/team/signal-policy' }, answer: contractAnswer('crm_api#signal_policy').answer },
          { args: { method: 'PATCH' }, answer: { result: null } }
        ]
      },
      ...extra
    });

  const patches = (fake: FakeNative) =>
    fake.calls
      .filter((call) => call.command === 'team_patch_business_frame' || call.args.method === 'PATCH')
      .map((call) => (call.command === 'crm_api' ? [call.args.path, call.args.body] : [call.command, call.args]));

  it('sends a removed saved card inactive without phrases, and a placeholder name as null', async () => {
    const fake = installFakeNative(loads());
    const editor = new PlaybookEditor();
    await run(editor.load());
    expect(editor.frame.company_name).toBe('');
    expect(editor.cards.map((card) => card.signal_move)).toEqual(['evaluation_criteria']);
    editor.removeCard('card-1');
    await run(editor.save(true));
    expect(editor.error).toBeNull();
    const sent = patches(fake);
    expect(sent.map(([name]) => name)).toEqual(['team_patch_business_frame', '/v1/team/battlecards', '/v1/team/signal-policy']);
    expect((sent[0][1] as { frame: { frame: Record<string, unknown> } }).frame.frame).toMatchObject({ company_name: null, sales_motion: 'mix' });
    expect(sent[1][1]).toEqual({
      battlecards: [
        { id: 'card-1', trigger_class: 'competitor', title: 'Vendor bake-off', signal_move: 'evaluation_criteria', guidance: 'They always compare', trigger_phrases: [], active: false }
      ]
    });
    expect(sent[2][1]).toEqual({ signals: { competitors: ['gong'], enabled: true, attention_mode: 'quiet' } });
    expect(editor.success).toBe('Saved — this applies on your next call.');
  });

  it('skips the card request with nothing to send, and stops at a card error', async () => {
    const fake = installFakeNative(loads());
    const editor = new PlaybookEditor();
    await run(editor.load());
    editor.cards = [];
    await run(editor.save(true));
    expect(patches(fake).map(([name]) => name)).toEqual(['team_patch_business_frame', '/v1/team/signal-policy']);

    editor.addCard();
    editor.cards[0].title = 'Budget';
    editor.cards[0].trigger_phrases_text = 'price';
    const before = fake.calls.length;
    await editor.save(true);
    expect(editor.error).toBe('Fix the highlighted card errors before saving.');
    expect(editor.cards[0].rowError).toBe('Use a more specific trigger phrase than a generic word.');
    expect(fake.calls.length).toBe(before);
  });
});
