import { expect, type AppPage } from './fixtures';
import { contractAnswer, eventPayload } from '../tests/contracts';
import type { FakeScenario } from '../tests/fake-native';
import { notchScenario, quiet } from './notchScenario';

/** The notch window with its workspace, as the contract fixtures answer it. */

export const WORKSPACE = { width: 720, height: 580 };
export const NOW = new Date('2026-03-02T09:11:00Z');
export const answer = (reference: string) => contractAnswer(reference).answer;

// Blocked by design: the contact avatars' look-ups at an outside service (the page policy).
const BY_DESIGN = /unavatar|img-src|Failed to load resource/;
export const realProblems = (app: AppPage) => app.problems.filter((problem) => !BY_DESIGN.test(problem));

export function workspaceScenario(role: 'owner' | 'rep' = 'owner', extra: FakeScenario['commands'] = {}): FakeScenario {
  const base = notchScenario();
  return {
    commands: {
      ...base.commands,
      notch_open_workspace: quiet,
      notch_open_live_call_workspace: quiet,
      notch_begin_detach_drag: quiet,
      notch_reattach: quiet,
      onboarding_handoff_peek: answer('onboarding_handoff_peek#none'),
      get_session_authorization: answer(`get_session_authorization#${role}`),
      voro_composio_connections: answer('voro_composio_connections#calendar'),
      app_take_pending_section: quiet,
      notch_take_pending_records: answer('notch_take_pending_records#empty'),
      crm_take_pending_contact: quiet,
      crm_take_pending_review_queue_filter: quiet,
      get_detected_call_snapshot: quiet,
      live_call_stream_status: answer('live_call_stream_status#idle'),
      inbox_command_stack: answer('inbox_command_stack#inbox_five'),
      inbox_sync_now: answer('inbox_sync_now#inbox_five'),
      ui_log: quiet,
      product_event: quiet,
      voro_ask: { result: { content: 'Dana wants the **Q3 quote** by Friday.' } },
      home_calendar_google: answer('home_calendar_google#not_connected'),
      team_list_members: answer('team_list_members#owner_alone'),
      revival_insights: { result: { candidates: [] } },
      'plugin:window|inner_position': { result: { x: 0, y: 0 } },
      'plugin:window|scale_factor': { result: 1 },
      'plugin:window|outer_position': { result: { x: 400, y: 300 } },
      'plugin:window|outer_size': { result: { width: 800, height: 600 } },
      'plugin:window|current_monitor': { result: { name: 'screen', position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 } },
      'plugin:window|set_position': quiet,
      'plugin:window|set_size': quiet,
      crm_api: {
        byArgs: [
          { args: { method: 'GET', path: '/v1/dictation/preferences' }, answer: { result: { language: 'auto' } } },
          { args: { method: 'GET', path: '/v1/dictation/vocabulary' }, answer: { result: { terms: ['Acme'] } } },
          { args: { method: 'GET' }, answer: { result: [] } }
        ]
      },
      ...extra
    }
  };
}

export async function openNotch(openApp: (path: string, scenario: FakeScenario, options?: object) => Promise<AppPage>, scenario: FakeScenario, clockAt: Date | undefined = NOW) {
  const app = await openApp('/notch', scenario, { viewport: WORKSPACE, clockAt });
  await expect
    .poll(async () => (await app.calls('plugin:event|listen')).map((call) => call.args.event), { timeout: 60_000 })
    .toContain('voro://meeting-customer-capture-settings-requested');
  return app;
}

export const push = (app: AppPage, reference: string) => {
  const { event, payload } = eventPayload(reference);
  return app.push(event, payload);
};

