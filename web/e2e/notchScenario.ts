import { scenarioFromContracts } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';

/** What the notch window needs from the native side to start, as the contract fixtures answer it. */

export const MEDIUM = { width: 660, height: 400 };
export const quiet = { result: null };

export function notchScenario(detected: 'none' | 'demo' = 'none'): FakeScenario {
  return scenarioFromContracts(
    [
      'get_enabled_features#with_drive',
      'get_auth_status#team_a',
      'get_update_status#never_checked',
      'team_pending_invites#none',
      'team_pending_invite#none',
      'notch_window_state#attached',
      'notch_camera_size#no_camera_notch',
      'get_voro_state#idle',
      `get_call_state#${detected}`,
      `crm_get_active_contact#${detected === 'demo' ? 'dana' : 'none'}`,
      'get_onboarding_status#completed'
    ],
    {
      notch_set_tier: quiet,
      notch_resize: quiet,
      notch_collapse: quiet,
      notch_hotkey_input_end: quiet,
      notch_expand_call_status_panel: quiet,
      notch_log: quiet,
      set_mic_owner: quiet,
      set_tray_meeting_reminder: quiet,
      voro_dictation_clear_sensitive_state: quiet,
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/dictation/preferences' }, answer: { result: { language: 'auto' } } },
          { args: { method: 'GET', path: '/v1/dictation/vocabulary' }, answer: { result: { terms: ['Acme'] } } }
        ]
      }
    }
  );
}

