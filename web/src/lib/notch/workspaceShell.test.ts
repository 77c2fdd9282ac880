import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { installFakeNative, type FakeNative } from '../../../tests/fake-native';
import { NotchPage } from './notchPage.svelte';
import { LiveCall } from './live-call/liveCall.svelte';
import { FirstRunHandoff } from './offers/firstRun.svelte';
import { navigationTarget, readRecordsTarget, WorkspaceDelay, WorkspaceShell } from './workspaceShell.svelte';
import type { NotchWorkspaceHandle } from './workspaceHandle';

const quiet = { result: null };

function scenario(windowState = { detached: false, dragActive: false }) {
  return {
    commands: {
      get_auth_status: { result: { signed_in: true, has_account: true, user_id: 'u1', team_id: null } },
      notch_window_state: { result: windowState },
      notch_camera_size: { result: [200, 34] },
      get_voro_state: { result: 'idle' },
      get_call_state: quiet,
      crm_get_active_contact: quiet,
      get_onboarding_status: { result: { step: 5, completed: true } },
      onboarding_handoff_peek: quiet,
      get_detected_call_snapshot: quiet,
      live_call_stream_status: { result: { active: false } },
      app_take_pending_section: quiet,
      notch_take_pending_records: quiet,
      crm_take_pending_contact: quiet,
      crm_take_pending_review_queue_filter: quiet,
      get_app_preferences: { result: { signals_enabled: false } },
      notch_open_workspace: quiet,
      notch_open_live_call_workspace: quiet,
      notch_begin_detach_drag: quiet,
      notch_collapse: quiet,
      notch_set_tier: quiet,
      notch_log: quiet,
      notch_hotkey_input_end: quiet,
      notch_expand_call_panel: quiet,
      set_mic_owner: quiet,
      set_tray_meeting_reminder: quiet
    }
  };
}

async function flush(): Promise<void> {
  for (let turn = 0; turn < 40; turn += 1) await vi.advanceTimersByTimeAsync(1);
  flushSync();
}

function stubHandle(calls: string[]): NotchWorkspaceHandle {
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      calls.push([name, ...args.filter((arg) => arg !== undefined)].join(':'));
  return {
    openTab: record('openTab'),
    openRecords: record('openRecords'),
    openCall: record('openCall'),
    openSettings: record('openSettings'),
    openReview: record('openReview'),
    openContact: record('openContact'),
    openPrecallDossier: record('openPrecallDossier'),
    openFirstRunHandoff: record('openFirstRunHandoff'),
    focusFirstRunDismiss: record('focusFirstRunDismiss'),
    clearContactDetail: record('clearContactDetail'),
    refreshReview: record('refreshReview'),
    refreshPipeline: record('refreshPipeline'),
    showCalendarCreated: record('showCalendarCreated')
  };
}

describe('notch workspace shell', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let shell: WorkspaceShell;
  const handled: string[] = [];

  async function start(windowState?: { detached: boolean; dragActive: boolean }) {
    fake = installFakeNative(scenario(windowState));
    notch = new NotchPage();
    const call = new LiveCall(notch);
    call.install();
    const firstRun = new FirstRunHandoff(notch);
    firstRun.install();
    shell = new WorkspaceShell(notch, call, firstRun);
    shell.install();
    notch.workspace = stubHandle(handled);
    let started = false;
    void notch.start().then(() => (started = true));
    for (let turn = 0; turn < 500 && !started; turn += 1) await vi.advanceTimersByTimeAsync(1);
    expect(started).toBe(true);
    await flush();
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    handled.length = 0;
  });
  afterEach(() => {
    notch.tearDown();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('closes an open that has not revealed yet at once, without a native command', async () => {
    await start();
    fake.script({ notch_open_workspace: { result: null, afterMs: 200 } });
    fake.push('voro://notch-hover', true);
    await vi.advanceTimersByTimeAsync(5);
    expect(notch.workspaceOpen).toBe(true);
    const collapses = fake.callsOf('notch_collapse').length;
    fake.push('voro://notch-hover', false);
    await vi.advanceTimersByTimeAsync(1);
    expect(notch.workspaceOpen).toBe(false);
    expect(notch.closing).toBe(false);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(notch.workspaceOpen).toBe(false);
    expect(fake.callsOf('notch_collapse').length).toBe(collapses + 1);
  });

  it('keeps a workspace opened before the start-up reads the window state, when that state says nothing changed', async () => {
    fake = installFakeNative(scenario());
    fake.script({ notch_window_state: { result: { detached: false, dragActive: false }, afterMs: 500 } });
    notch = new NotchPage();
    const call = new LiveCall(notch);
    call.install();
    const firstRun = new FirstRunHandoff(notch);
    firstRun.install();
    shell = new WorkspaceShell(notch, call, firstRun);
    shell.install();
    void notch.start();
    await vi.advanceTimersByTimeAsync(50);
    void shell.openWorkspace();
    await vi.advanceTimersByTimeAsync(1_000);
    await flush();
    expect(fake.callsOf('notch_window_state')).toHaveLength(1);
    expect(notch.workspaceOpen).toBe(true);
  });

  it('shows the workspace when the tray or a shortcut opens an idle notch, and not when a card holds it open', async () => {
    await start();
    fake.push('voro://notch-panel', true);
    await flush();
    expect(notch.workspaceOpen).toBe(true);
    expect(fake.callsOf('notch_open_workspace')).toHaveLength(1);

    shell.closeWorkspace(true);
    await vi.advanceTimersByTimeAsync(WorkspaceDelay.closeMs + 50);
    notch.s.answer = 'Acme renews in May.';
    flushSync();
    fake.push('voro://notch-panel', true);
    await flush();
    expect(notch.workspaceOpen).toBe(false);
    expect(fake.callsOf('notch_open_workspace')).toHaveLength(1);
  });

  it('keeps the live workspace open through a page leave while the pointer is still over the notch', async () => {
    await start();
    notch.s.liveCallState = 'streaming';
    flushSync();
    fake.push('voro://notch-hover', true);
    await flush();
    expect(notch.workspaceOpen).toBe(true);
    notch.onPointerLeave();
    await vi.advanceTimersByTimeAsync(WorkspaceDelay.closeMs + 50);
    expect(notch.workspaceOpen).toBe(true);

    fake.push('voro://notch-hover', false);
    await vi.advanceTimersByTimeAsync(WorkspaceDelay.closeMs + 50);
    expect(notch.workspaceOpen).toBe(false);
  });

  it('closes 450 ms after the press ends when the pointer left during it', async () => {
    await start();
    fake.push('voro://notch-hover', true);
    await flush();
    await vi.advanceTimersByTimeAsync(WorkspaceDelay.revealMs);
    shell.interactStart();
    fake.push('voro://notch-hover', false);
    await vi.advanceTimersByTimeAsync(300);
    expect(notch.hovered).toBe(false);
    expect(notch.workspaceOpen).toBe(true);
    window.dispatchEvent(new Event('pointerup'));
    expect(notch.interacting).toBe(false);
    await vi.advanceTimersByTimeAsync(WorkspaceDelay.hoverLeaveMs - 1);
    expect(notch.closing).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(notch.closing).toBe(true);
    await vi.advanceTimersByTimeAsync(WorkspaceDelay.closeMs);
    expect(notch.workspaceOpen).toBe(false);
  });

  it('restores the pin when a drag ends where it began, and reads a drag running at start-up', async () => {
    await start();
    shell.togglePin();
    await flush();
    expect(notch.pinned && notch.workspaceOpen).toBe(true);
    void shell.startDrag();
    await flush();
    notch.pinned = false;
    fake.push('voro://notch-drag', { active: false, outcome: 'noop' });
    await vi.advanceTimersByTimeAsync(1);
    expect(notch.pinned).toBe(true);
    expect(notch.dragging || notch.interacting).toBe(false);
    notch.tearDown();

    await start({ detached: true, dragActive: true });
    expect(notch.detached && notch.workspaceOpen && notch.dragging && notch.interacting).toBe(true);
  });

  it('gates navigation while a confirmation card shows, and opens Home for any spelling of "Brief"', async () => {
    await start();
    // The workspace is unmounted while another card shows: no handle.
    notch.workspace = null;
    notch.s.actPreview = { summary: 'Send it?' };
    expect(notch.pill).toBe('confirm');
    fake.push('voro://app-navigate', { section: 'inbox' });
    await flush();
    expect(fake.callsOf('notch_open_workspace')).toEqual([]);
    expect(handled).toEqual([]);
    notch.s.actPreview = null;
    notch.workspace = stubHandle(handled);
    fake.push('voro://app-navigate', { section: ' Brief ' });
    await flush();
    expect(handled).toEqual(['openTab:now']);
  });

  // What arrives while the workspace is open leaves it whole: an offer waits until it closes, a card or a passing
  // state shown over it gives the window back to the workspace once it goes, and a request at work keeps the window
  // until its answer has gone.
  it.each<[string, (page: NotchPage) => void, (page: NotchPage) => void, string]>([
    ['a hand-off', (page) => (page.s.pendingHandoff = { id: 'h1' }), () => {}, 'idle'],
    ['a mention', (page) => (page.s.pendingMention = { note_id: 'n1' }), () => {}, 'idle'],
    ['the pre-call reminder', (page) => (page.s.precallNudge = { eventId: 'e1' }), () => {}, 'idle'],
    ['an error', (page) => (page.s.error = 'Could not load pre-call brief — try again.'), (page) => (page.s.error = ''), 'error'],
    ['a thinking line', (page) => (page.s.voroState = 'thinking'), (page) => (page.s.voroState = 'capturing'), 'thinking']
  ])('%s arriving over the open workspace', async (_, arrive, go, shown) => {
    await start();
    fake.push('voro://notch-hover', true);
    await vi.advanceTimersByTimeAsync(1_000);
    await flush();
    expect(fake.callsOf('notch_open_workspace')).toHaveLength(1);
    const collapses = fake.callsOf('notch_collapse').length;
    arrive(notch);
    await flush();
    expect(notch.pill).toBe(shown);
    expect(notch.workspaceOpen).toBe(true);
    go(notch);
    await flush();
    expect(notch.pill).toBe('idle');
    expect(fake.callsOf('notch_open_workspace')).toHaveLength(shown === 'idle' ? 1 : 2);
    expect(fake.callsOf('notch_collapse')).toHaveLength(collapses);
  });

  it('opens the workspace in a thinking line without sizing the window for it until the line has gone', async () => {
    await start();
    notch.s.busy = true;
    await flush();
    fake.push('voro://notch-hover', true);
    await flush();
    expect(notch.workspaceOpen).toBe(true);
    expect(fake.callsOf('notch_open_workspace')).toHaveLength(0);
    notch.s.busy = false;
    await flush();
    expect(fake.callsOf('notch_open_workspace')).toHaveLength(1);
  });

  it('maps navigation sections and reads records targets', () => {
    expect(navigationTarget('HOME')).toEqual({ kind: 'tab', tab: 'now' });
    expect(navigationTarget('crm')).toEqual({ kind: 'records', subTab: 'pipeline' });
    expect(navigationTarget('Contacts')).toEqual({ kind: 'records', subTab: 'contacts' });
    expect(navigationTarget(' capture ')).toEqual({ kind: 'settings', section: 'capture' });
    expect(navigationTarget('  ')).toEqual({ kind: 'settings', section: 'general' });
    expect(readRecordsTarget({ sub_tab: 'heat', contact_id: ' c1 ' })).toEqual({ subTab: 'pipeline', contactId: 'c1' });
    expect(readRecordsTarget({ sub_tab: 'accounts', contact_id: '' })).toEqual({ subTab: 'accounts', contactId: null });
    expect(readRecordsTarget('x')).toBeNull();
  });

  it('ignores a dossier id holding ":" and reopens the last closed dossier on the forward gesture', async () => {
    await start();
    shell.openContactDetail('crm:1');
    expect(notch.contactDetailOpen).toBe(false);
    shell.openContactDetail('c1', { brief: { contact_id: 'other' } });
    expect(shell.contactDetailSeed).toBeNull();
    notch.pinned = true;
    shell.closeContactDetail();
    expect(notch.rememberedContactId).toBe('c1');
    expect(handled).toContain('clearContactDetail');
    expect(shell.swipeForward()).toBe(true);
    expect(shell.contactDetailId).toBe('c1');
    expect(shell.swipeForward()).toBe(false);
  });
});
