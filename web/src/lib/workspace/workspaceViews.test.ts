import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import { contractAnswer, contractByArgs, commandContract } from '../../../tests/contracts';
import { settle } from '../../../tests/settle';
import { featureFlags } from '$lib/stores/featureFlags';
import { currentTeam } from '$lib/stores/teamScope';
import AccountsView from './AccountsView.svelte';
import ContactDossier from './ContactDossier.svelte';
import IntegrationsPanel from './IntegrationsPanel.svelte';
import MeetingPrepDossier from './MeetingPrepDossier.svelte';
import { needsYouHeadline } from './homeSurfaces';
import { seedDossier } from './contactDossier';

const answer = (reference: string) => contractAnswer(reference).answer;

afterEach(() => vi.useRealTimers());

describe('integrations panel', () => {
  async function openProductivityOrMail(category: string) {
    await featureFlags.refresh();
    const onConnectionsChange = vi.fn();
    const view = render(IntegrationsPanel, { props: { connections: [], openRequest: 1, scopeGeneration: 1, onConnectionsChange } });
    await settle();
    await fireEvent.click(screen.getByRole('button', { name: new RegExp(`^Open ${category},`) }));
    return { ...view, onConnectionsChange };
  }

  it('starts an inbox sync after a mail provider connects, and only then', async () => {
    const fake = installFakeNative({
      commands: {
        get_enabled_features: { result: { features: ['drive'] } },
        voro_composio_connect: contractByArgs(['voro_composio_connect#gmail_active', 'voro_composio_connect#google_drive_active']),
        inbox_sync_now: answer('inbox_sync_now#inbox_five')
      }
    });
    const mail = await openProductivityOrMail('Connectivity');
    await fireEvent.click(screen.getAllByRole('button', { name: 'Connect' })[0]);
    await settle();
    expect(fake.callsOf('voro_composio_connect')).toEqual([{ provider: 'gmail' }]);
    expect(fake.callsOf('inbox_sync_now')).toHaveLength(1);
    expect(mail.onConnectionsChange).toHaveBeenCalledWith([expect.objectContaining({ provider: 'gmail', status: 'ACTIVE' })], 1);
    mail.unmount();

    await openProductivityOrMail('Productivity');
    await fireEvent.click(screen.getAllByRole('button', { name: 'Connect' })[1]);
    await settle();
    expect(fake.callsOf('voro_composio_connect').at(-1)).toEqual({ provider: 'google_drive' });
    expect(fake.callsOf('inbox_sync_now')).toHaveLength(1);
  });

  it('drops a connect answer that arrives after the account or team changed', async () => {
    const fake = installFakeNative({
      commands: {
        get_enabled_features: { result: { features: [] } },
        voro_composio_connect: { ...answer('voro_composio_connect#gmail_active'), afterMs: 50 },
        inbox_sync_now: answer('inbox_sync_now#inbox_five')
      }
    });
    const panel = await openProductivityOrMail('Connectivity');
    await fireEvent.click(screen.getAllByRole('button', { name: 'Connect' })[0]);
    expect(screen.getByRole('button', { name: 'Working…' })).toBeTruthy();
    vi.useFakeTimers();
    await panel.rerender({ scopeGeneration: 2 });
    await vi.advanceTimersByTimeAsync(100);
    vi.useRealTimers();
    expect(panel.onConnectionsChange).not.toHaveBeenCalled();
    expect(fake.callsOf('inbox_sync_now')).toEqual([]);
    expect(screen.queryByRole('button', { name: 'Working…' })).toBeNull();
  });
});

describe('what needs you', () => {
  it('counts decisions in its headline', () => {
    expect(needsYouHeadline(0)).toBe('Nothing is waiting on you.');
    expect(needsYouHeadline(1)).toBe('1 decision is waiting. Nothing here is informational mail.');
    expect(needsYouHeadline(3)).toBe('3 decisions are waiting. Nothing here is informational mail.');
  });
});

describe('meeting prep dossier', () => {
  const prep = (answer('precall_dossier#prep_view') as { result: Record<string, any> }).result;
  const withMeeting = (id: string, extra: Record<string, unknown> = {}) => ({ ...prep, meeting: { ...prep.meeting, id, ...extra } });

  it('never shows an invitation body and reads "Unknown" as an attendee', async () => {
    const dossier = {
      ...prep,
      people: [{ name: 'Unknown', title: 'n/a', inCrm: false, rememberedFacts: [], threads: [] }]
    };
    render(MeetingPrepDossier, { props: { dossier } });
    expect(screen.queryByText(/invited/i)).toBeNull();
    expect(screen.getByText('No confirmed prep priority yet.')).toBeTruthy();
    expect(screen.getByText('Attendee')).toBeTruthy();
    expect(screen.getByText('Attendee details not confirmed')).toBeTruthy();
    expect(screen.getByText('Voro has the attendee and meeting details, but no confirmed relationship context yet.')).toBeTruthy();
  });

  it('keeps one quick note per meeting', async () => {
    currentTeam.set('team-1');
    localStorage.setItem('voro.premeeting.notes.evt-9.team-1', 'Stored for the other meeting');
    const view = render(MeetingPrepDossier, { props: { dossier: withMeeting('evt-2') } });
    const box = screen.getByPlaceholderText('What do you want to remember to ask?');
    expect(screen.getByText('Ctrl+Enter to save')).toBeTruthy();
    await fireEvent.input(box, { target: { value: 'Ask about the Q2 freeze' } });
    await fireEvent.keyDown(box, { key: 'Enter', ctrlKey: true });
    expect(localStorage.getItem('voro.premeeting.notes.evt-2.team-1')).toBe('Ask about the Q2 freeze');
    expect(screen.getByText('Saved on this computer')).toBeTruthy();

    await view.rerender({ dossier: withMeeting('evt-9') });
    expect((screen.getByPlaceholderText('What do you want to remember to ask?') as HTMLTextAreaElement).value).toBe('Stored for the other meeting');
    expect(screen.getByRole('button', { name: 'Save note' })).toBeTruthy();
    expect(localStorage.getItem('voro.premeeting.notes.evt-2.team-1')).toBe('Ask about the Q2 freeze');
    currentTeam.set(null);
  });
});

describe('accounts view', () => {
  it('steps back from an edit form to the account and the list, and forward again', async () => {
    installFakeNative({ commands: { crm_api: contractByArgs(['crm_api#companies', 'crm_api#contacts']) } });
    const onNavigatePush = vi.fn();
    const view = render(AccountsView, { props: { onNavigatePush } });
    await settle();
    await fireEvent.click(screen.getByRole('button', { name: /Acme/ }));
    await fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    expect(onNavigatePush).toHaveBeenCalledTimes(2);
    const steps = view.component as unknown as { goBackStep(): unknown; goForwardStep(step: unknown): boolean };

    const back1 = steps.goBackStep();
    await settle(2);
    expect(back1).toEqual({ step: 'editing', companyId: 'co-acme' });
    expect(screen.getByRole('article', { name: 'Acme' })).toBeTruthy();
    const back2 = steps.goBackStep();
    await settle(2);
    expect(back2).toEqual({ step: 'company', companyId: 'co-acme' });
    expect(screen.getByPlaceholderText('Search accounts…')).toBeTruthy();
    expect(steps.goBackStep()).toBeNull();

    expect(steps.goForwardStep(back2)).toBe(true);
    expect(steps.goForwardStep(back1)).toBe(true);
    await settle(2);
    expect(screen.getByRole('form', { name: 'Edit Acme' })).toBeTruthy();
    expect(onNavigatePush).toHaveBeenCalledTimes(2);
    expect(steps.goForwardStep({ step: 'company', companyId: 'gone' })).toBe(false);
  });
});

describe('contact dossier', () => {
  const dossierScenario = (extra: Record<string, unknown> = {}) => ({
    commands: {
      memory_contact_dossier: answer('memory_contact_dossier#every_kind'),
      get_session_authorization: answer('get_session_authorization#owner'),
      crm_api: contractByArgs(['crm_api#contact', 'crm_api#companies', 'crm_api#call_relationships_unmatched', 'crm_api#stage_proposal']),
      ...extra
    }
  });

  it('shows the seed at once, then the loaded journal', async () => {
    vi.useFakeTimers();
    installFakeNative(dossierScenario({ memory_contact_dossier: { ...answer('memory_contact_dossier#every_kind'), afterMs: 30 } }));
    const seed = seedDossier({ id: 'c/1', first_name: 'Dana', last_name: 'Reyes', title: 'VP Sales', company_name: 'Acme', stage: 'demo' });
    render(ContactDossier, { props: { contactId: 'c/1', seedDossier: seed } });
    expect(screen.getByText('Dana Reyes is VP Sales at Acme.')).toBeTruthy();
    await vi.advanceTimersByTimeAsync(10);
    expect(screen.getByText('Loading activity…')).toBeTruthy();
    await vi.advanceTimersByTimeAsync(50);
    vi.useRealTimers();
    expect(screen.getByText('Dana leads the renewal and owns the budget.')).toBeTruthy();
    expect(screen.getByText(/Email received/)).toBeTruthy();
    expect(screen.getByText(/Meeting cancelled/)).toBeTruthy();
  });

  it('restores the stage when the change fails, and patches the mapped stage', async () => {
    const fake = installFakeNative(
      dossierScenario({
        crm_api: {
          byArgs: [
            ...contractByArgs(['crm_api#contact', 'crm_api#companies', 'crm_api#call_relationships_unmatched']).byArgs,
            { args: { method: 'PATCH' }, answer: { error: 'stage change refused' } }
          ]
        }
      })
    );
    render(ContactDossier, { props: { contactId: 'c/1' } });
    await settle();
    await fireEvent.click(screen.getByRole('radio', { name: 'Proposal' }));
    await settle();
    expect(fake.callsOf('crm_api').filter((call) => call.method === 'PATCH')).toEqual([
      { method: 'PATCH', path: '/v1/crm/contacts/c%2F1', body: { stage: 'proposal_sent' } }
    ]);
    expect(screen.getByText('stage change refused')).toBeTruthy();
    expect(screen.getByRole('radio', { name: 'Demo' }).getAttribute('aria-checked')).toBe('true');
  });

  it('offers delete only to owners and admins', async () => {
    installFakeNative(dossierScenario({ get_session_authorization: answer('get_session_authorization#rep') }));
    render(ContactDossier, { props: { contactId: 'c/1' } });
    await settle();
    expect(screen.getByRole('heading', { name: 'Dana Reyes' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Delete contact' })).toBeNull();
  });

  it('asks nothing for an empty or synthetic contact id', async () => {
    const fake = installFakeNative(dossierScenario());
    for (const contactId of ['', 'primary:c-9']) {
      const view = render(ContactDossier, { props: { contactId } });
      await settle();
      view.unmount();
    }
    expect(fake.calls).toEqual([]);
  });

  it('lists the call’s own contact first when no participant links to it', async () => {
    const fake = installFakeNative(dossierScenario());
    render(ContactDossier, { props: { contactId: 'c/1' } });
    await settle();
    // No visibility observer in this environment: the call card asks for its detail at once.
    const chips = screen.getByRole('group', { name: 'Call participants' }).querySelectorAll('.chip');
    expect([...chips].map((chip) => chip.textContent?.trim())).toEqual(['Dana Reyes', 'Sam Lee', 'Unknown attendee']);
    expect(screen.getByText(/linked to 3 records/)).toBeTruthy();
    expect(fake.callsOf('crm_api').filter((call) => String(call.path).includes('/relationships'))).toHaveLength(1);
    expect(commandContract('crm_api').cases.call_relationships_unmatched.args?.path).toBe('/v1/calls/call%2F7/relationships');
  });
});
