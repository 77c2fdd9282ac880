import { settle } from '../../../tests/settle';
import { describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { render, screen, fireEvent } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import { scenarioFromContracts } from '../../../tests/contracts';
import { featureFlags } from '$lib/stores/featureFlags';
import { updates } from '$lib/stores/updates';
import SettingsMenu from './SettingsMenu.svelte';
import {
  findConnection,
  inviteStatus,
  isConnectionActive,
  normalizeSettingsSection,
  recentCrmContacts,
  salesRoleLabel,
  SETTINGS_MENU_GROUPS,
  toolProviderVisibility
} from './vocabulary';


describe('settings vocabulary', () => {
  it.each([
    ['agents', 'integrations'],
    ['permissions', 'capture'],
    ['calls', 'capture'],
    ['account', 'advanced'],
    ['team', 'team']
  ])('section %s opens %s', (alias, section) => {
    expect(normalizeSettingsSection(alias)).toBe(section);
  });

  it('counts a connection reported in other spelling and case as active', () => {
    const connection = findConnection([{ id: '1', provider: 'GoogleCalendar', status: 'ACTIVE' }], 'google_calendar');
    expect(isConnectionActive(connection)).toBe(true);
    expect(findConnection([], 'gmail')).toBeNull();
  });

  it.each([
    ['active', true],
    ['Connected', true],
    ['ENABLED', true],
    [null, true],
    ['pending', false],
    ['expired', false],
    ['', false]
  ])('counts a connection with status %s as connected: %s', (status, connected) => {
    expect(isConnectionActive({ id: '1', provider: 'gmail', status })).toBe(connected);
  });

  it('reads roles and invite states', () => {
    expect(salesRoleLabel(undefined)).toBe('AE');
    expect(salesRoleLabel('manager')).toBe('Manager');
    const now = Date.parse('2026-03-02T12:00:00Z');
    expect(inviteStatus('2026-03-02T12:00:00Z', null, now)).toBe('expired');
    expect(inviteStatus('later', null, now)).toBe('pending');
    expect(inviteStatus(null, '2026-03-01T00:00:00Z', now)).toBe('accepted');
  });

  it('reads recent contacts of the team only, tolerating a corrupt list', () => {
    localStorage.setItem('voro.crm.recent.team-a', JSON.stringify([{ id: 'c1', name: 'Dana' }, { id: 2 }]));
    localStorage.setItem('voro.crm.recent.team-b', '{oops');
    expect(recentCrmContacts('team-a')).toEqual([{ id: 'c1', name: 'Dana' }]);
    expect(recentCrmContacts('team-b')).toEqual([]);
    expect(recentCrmContacts(null)).toEqual([]);
  });

  it('offers Google Drive only while the drive flag is on', async () => {
    installFakeNative(scenarioFromContracts(['get_enabled_features#empty', 'get_enabled_features#with_drive']));
    await featureFlags.refresh();
    expect(get(toolProviderVisibility).providers.map((provider) => provider.id)).not.toContain('google_drive');
    await featureFlags.refresh();
    expect(get(toolProviderVisibility).providers.map((provider) => provider.id)).toContain('google_drive');
    featureFlags.clear();
  });
});

describe('settings menu', () => {
  it('lists only the visible sections and leaves out empty groups and the footer without a version', async () => {
    installFakeNative({ commands: { 'plugin:app|version': { error: 'not allowed' } } });
    const selected: string[] = [];
    render(SettingsMenu, {
      groups: [...SETTINGS_MENU_GROUPS, { id: 'other', label: 'Other', items: ['integrations'] }],
      visibleSections: ['general', 'team'],
      onSelect: (section: string) => selected.push(section)
    });
    expect(screen.queryByText('Other')).toBeNull();
    expect(screen.queryByText('Capture')).toBeNull();
    await fireEvent.click(screen.getByText('Playbook'));
    expect(selected).toEqual(['team']);
    await settle();
    expect(screen.queryByLabelText('App version')).toBeNull();
  });

  it('shows the version and a pending update that leads to General', async () => {
    installFakeNative({ commands: {}, appVersion: '0.1.59' });
    updates.pendingUpdateAvailable('0.1.60');
    const selected: string[] = [];
    render(SettingsMenu, {
      groups: SETTINGS_MENU_GROUPS,
      visibleSections: ['general'],
      showBack: false,
      onSelect: (section: string) => selected.push(section)
    });
    await settle();
    expect(screen.getByText('v0.1.59')).toBeTruthy();
    expect(screen.queryByText('Back')).toBeNull();
    await fireEvent.click(screen.getByText('Update ready'));
    expect(selected).toEqual(['general']);
  });
});
