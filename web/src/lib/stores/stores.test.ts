import { settle } from '../../../tests/settle';
import { describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeNative } from '../../../tests/fake-native';
import { contractAnswer, scenarioFromContracts } from '../../../tests/contracts';
import { DEFAULT_FEATURES, FEATURES_LOAD_FAILED, createFeatureFlagStore } from './featureFlags';
import { createUpdateStore, INSTALL_FAILED, UPDATE_VANISHED, lastCheckedLabel } from './updates';
import { currentTeam, startTeamScopeWatcher, teamScopedKey } from './teamScope';
import { dictationMemory } from '$lib/dictation/memory';
import { trackAccountGeneration } from './accountGeneration';


describe('feature flags', () => {
  it.each([
    ['get_enabled_features#empty', [...DEFAULT_FEATURES]],
    ['get_enabled_features#with_drive', [...DEFAULT_FEATURES, 'drive', 'signals_v1']]
  ])('%s enables the defaults plus what the session adds', async (reference, expected) => {
    installFakeNative(scenarioFromContracts([reference]));
    const flags = createFeatureFlagStore();
    await flags.load();
    expect(get(flags)).toMatchObject({ status: 'ready', error: null });
    expect(get(flags).features.sort()).toEqual(expected.sort());
  });

  it('keeps the defaults and reports the failure when the list cannot load', async () => {
    installFakeNative({ commands: { get_enabled_features: { error: 'lock poisoned' } } });
    const flags = createFeatureFlagStore();
    await flags.load();
    expect(get(flags)).toMatchObject({ status: 'error', error: FEATURES_LOAD_FAILED });
    expect(flags.isEnabled('ask')).toBe(true);
  });

  it('ignores the late answer of a load that a sign-out overtook', async () => {
    installFakeNative(scenarioFromContracts(['get_enabled_features#with_drive']));
    const flags = createFeatureFlagStore();
    const loading = flags.load();
    flags.clear();
    await loading;
    expect(get(flags).status).toBe('idle');
    expect(flags.isEnabled('drive')).toBe(false);
  });

  it('shares one load in flight and loads once when asked to ensure it', async () => {
    const fake = installFakeNative(scenarioFromContracts(['get_enabled_features#empty']));
    const flags = createFeatureFlagStore();
    await Promise.all([flags.load(), flags.load()]);
    await flags.ensureLoaded();
    expect(fake.callsOf('get_enabled_features')).toHaveLength(1);
  });

  it('keeps Google Drive out of the integrations unless the drive flag is on', async () => {
    const items = [{ id: 'gmail' }, { id: 'google_drive' }, { id: 'hubspot' }];
    installFakeNative(scenarioFromContracts(['get_enabled_features#empty', 'get_enabled_features#with_drive']));
    const flags = createFeatureFlagStore();
    await flags.load();
    expect(flags.filterIntegrations(items).map((item) => item.id)).toEqual(['gmail', 'hubspot']);
    await flags.refresh();
    expect(flags.filterIntegrations(items).map((item) => item.id)).toEqual(['gmail', 'google_drive', 'hubspot']);
  });
});

describe('update store', () => {
  it('checks once within five minutes unless the first check failed or the second is forced', async () => {
    let now = 1_000_000;
    const fake = installFakeNative(
      scenarioFromContracts(['check_for_update#up_to_date', 'check_for_update#offline', 'check_for_update#up_to_date'])
    );
    const store = createUpdateStore(() => now);
    await store.check();
    now += 60_000;
    await store.check();
    expect(fake.callsOf('check_for_update')).toHaveLength(1);

    await store.check(true);
    expect(get(store).status?.lastError).toContain('error sending request');
    now += 1_000;
    await store.check();
    expect(fake.callsOf('check_for_update')).toHaveLength(3);
    expect(get(store).status).toMatchObject({ lastError: null, checking: false });
  });

  it('shows the update as pending when the native side announces it', () => {
    const store = createUpdateStore();
    store.pendingUpdateAvailable('0.1.60');
    expect(get(store)).toMatchObject({ pendingVersion: '0.1.60', status: { pendingVersion: '0.1.60', lastError: null } });
  });

  it.each([
    ['install_update#vanished', UPDATE_VANISHED],
    ['install_update#missing', INSTALL_FAILED]
  ])('turns an install failure (%s) into a sentence', async (reference, message) => {
    const answer = reference.endsWith('missing') ? { error: '' } : contractAnswer(reference).answer;
    installFakeNative({ commands: { install_update: answer } });
    const store = createUpdateStore();
    await store.install();
    expect(get(store)).toMatchObject({ installing: false, installMessage: message });
  });

  it('leaves everything as it was when the status cannot be fetched', async () => {
    installFakeNative({ commands: { get_update_status: { result: 'garbage' } } });
    const store = createUpdateStore();
    expect(await store.fetchStatus()).toBeNull();
    expect(get(store).status).toBeNull();
  });

  it.each([
    [null, 'Not checked yet'],
    ['not a date', 'Not checked yet'],
    ['2026-03-02T09:05:00', 'Checked Mar 2, 9:05 AM']
  ])('labels the last check %s as %s', (time, label) => {
    expect(lastCheckedLabel(time)).toBe(label);
  });
});

describe('team scope watcher', () => {
  it('clears dictation memory when the team changes, not when the same team signs in again', async () => {
    const fake = installFakeNative(
      scenarioFromContracts([
        'get_auth_status#team_a',
        'get_auth_status#team_a',
        'get_auth_status#team_b',
        'voro_dictation_clear_sensitive_state#cleared'
      ])
    );
    const stop = await startTeamScopeWatcher();
    expect(get(currentTeam)).toBe('team-a');
    expect(teamScopedKey('voro-post-call-dismissed')).toBe('voro-post-call-dismissed.team-a');

    dictationMemory.last = { teamId: 'team-a', text: 'hello' };
    fake.push('auth:signed-in');
    await settle();
    expect(dictationMemory.last).not.toBeNull();

    fake.push('auth:signed-in');
    await settle();
    expect(get(currentTeam)).toBe('team-b');
    expect(dictationMemory.last).toBeNull();
    expect(fake.callsOf('voro_dictation_clear_sensitive_state')).toHaveLength(1);
    stop();
  });

  it('sweeps the account data on sign-out and falls back to unscoped keys', async () => {
    const fake = installFakeNative(scenarioFromContracts(['get_auth_status#team_a']));
    const stop = await startTeamScopeWatcher();
    localStorage.setItem('voro-inbox-draft:loop-1.team-a', 'draft');
    localStorage.setItem('voro.workspaceTabOrder.v1', '["now"]');
    const dictationUpdated = vi.fn();
    window.addEventListener('voro-dictation-updated', dictationUpdated);

    fake.push('auth:signed-out');
    await settle();

    expect(get(currentTeam)).toBeNull();
    expect(teamScopedKey('voro-post-call-dismissed')).toBe('voro-post-call-dismissed');
    expect(Object.keys(localStorage)).toEqual(['voro.workspaceTabOrder.v1']);
    expect(dictationUpdated).toHaveBeenCalled();
    stop();
    await settle();
    expect(fake.listening()).toEqual([]);
  });

  it('has no team when the session cannot be read', async () => {
    installFakeNative({ commands: { get_auth_status: { error: 'lock poisoned' } } });
    currentTeam.set('stale');
    const stop = await startTeamScopeWatcher();
    expect(get(currentTeam)).toBeNull();
    stop();
  });
});

describe('account generation', () => {
  it('moves on with every account event so older answers can be dropped', async () => {
    const fake = installFakeNative({ commands: {} });
    const generation = await trackAccountGeneration();
    const taken = generation.current();
    for (const event of ['auth:signed-in', 'auth:account-boundary', 'auth:signed-out']) fake.push(event);
    await settle();
    expect(generation.isCurrent(taken)).toBe(false);
    expect(generation.current()).toBe(3);
    generation.stop();
  });
});
