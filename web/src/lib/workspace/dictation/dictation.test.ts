import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative } from '../../../../tests/fake-native';
import { dictationStreak, timeSavedMs, wordsPerMinute } from '$lib/dictation/metrics';
import { normalizeSettingsSection } from '$lib/settings/vocabulary';
import { DictationPanelModel, saveErrorText, savedTimeLabel } from './dictationPanel.svelte';

const settle = async () => {
  for (let turn = 0; turn < 20; turn += 1) await Promise.resolve();
};

describe('dictation panel', () => {
  beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));
  afterEach(() => vi.restoreAllMocks());

  it('reads the activity numbers', () => {
    const metrics = { words: 1_200, speakingMs: 20 * 60_000, days: [] };
    expect(wordsPerMinute(metrics)).toBe(60);
    expect(savedTimeLabel(timeSavedMs(metrics))).toBe('10m');
    expect(savedTimeLabel(125 * 60_000)).toBe('2h 5m');
    const today = new Date(2026, 2, 2, 12);
    expect(dictationStreak(['2026-02-28', '2026-03-01', '2026-03-02'], today)).toBe(3);
    expect(dictationStreak(['2026-02-28', '2026-03-01'], today)).toBe(2);
    expect(['agents', 'permissions', 'calls', 'account', 'team'].map(normalizeSettingsSection)).toEqual(['integrations', 'capture', 'capture', 'advanced', 'team']);
    expect(saveErrorText(new Error('{"error":"Term too long"}'))).toBe('Term too long');
    expect(saveErrorText(new Error('  '))).toBe('Could not save that term.');
  });

  it('asks nothing without a team, and rolls a failed switch back', async () => {
    const fake = installFakeNative({
      commands: {
        crm_api: {
          byArgs: [
            { args: { method: 'GET', path: '/v1/dictation/vocabulary' }, answer: { result: { terms: ['Acme'] } } },
            { args: { method: 'GET', path: '/v1/dictation/preferences' }, answer: { result: { language: 'auto', remove_fillers: true } } },
            { args: { method: 'GET', path: '/v1/dictation/snippets' }, answer: { result: { snippets: [] } } },
            { args: { method: 'PUT', path: '/v1/dictation/preferences' }, answer: { error: 'Service unavailable' } }
          ]
        }
      }
    });
    const panel = new DictationPanelModel();
    panel.setTeam(null);
    await panel.addTerm();
    await panel.setPreferences({ remove_fillers: false });
    expect(fake.callsOf('crm_api')).toEqual([]);

    panel.setTeam('team-a');
    await vi.waitFor(() => expect(panel.preferencesBusy).toBe(false));
    expect(panel.terms).toEqual(['Acme']);
    await panel.setPreferences({ remove_fillers: false });
    expect(panel.preferences.remove_fillers).toBe(true);
    expect(panel.preferencesError).toBe('Service unavailable');
  });

  it('drops answers that arrive for another team, and learns only from 40 characters', async () => {
    installFakeNative({
      commands: {
        crm_api: {
          byArgs: [
            {
              args: { method: 'GET', path: '/v1/dictation/vocabulary' },
              answer: [{ result: { terms: ['Initech'] }, afterMs: 50 }, { result: { terms: ['Acme'] } }]
            },
            { args: { method: 'GET' }, answer: { result: {} } },
            { args: { method: 'POST', path: '/v1/dictation/style/learn' }, answer: { result: { style_note: 'Warm and brief.' } } }
          ]
        }
      }
    });
    const panel = new DictationPanelModel();
    panel.setTeam('team-a');
    panel.setTeam('team-b');
    await new Promise((resolve) => setTimeout(resolve, 120));
    await settle();
    expect(panel.terms).toEqual(['Acme']);
    panel.sample = 'Too short to learn from.';
    await panel.learnStyle();
    expect(panel.preferences.style_note).toBe('');
    panel.sample = 'Thanks for the call today — short note on next steps for the pilot.';
    await panel.learnStyle();
    expect(panel.preferences.style_note).toBe('Warm and brief.');
    expect(panel.sample).toBe('');
  });
});
