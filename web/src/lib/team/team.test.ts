import { settle } from '../../../tests/settle';
import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import { commandContract, eventPayload, scenarioFromContracts } from '../../../tests/contracts';
import { createBackGestureState, handleBackKey, handleWheel } from './backGesture';
import TeamInviteDialog from './TeamInviteDialog.svelte';


describe('back gesture', () => {
  const plain = () => document.createElement('div');

  it('triggers on the second quick swipe step and not when the steps are apart', () => {
    const quick = createBackGestureState();
    expect(handleWheel(quick, -20, 0, plain(), 1000)).toBeNull();
    expect(handleWheel(quick, -20, 0, plain(), 1100)).toBe('back');

    const slow = createBackGestureState();
    handleWheel(slow, -20, 0, plain(), 1000);
    expect(handleWheel(slow, -20, 0, plain(), 1200)).toBeNull();
  });

  it('does nothing within the cooldown and goes forward on the other direction', () => {
    const state = createBackGestureState();
    handleWheel(state, -40, 0, plain(), 1000);
    expect(handleWheel(state, -40, 0, plain(), 1100)).toBeNull();
    expect(handleWheel(state, 40, 0, plain(), 1600)).toBe('forward');
  });

  it('leaves a list that can still scroll that way alone and forgets the distance', () => {
    const list = document.createElement('div');
    const item = document.createElement('span');
    list.append(item);
    document.body.append(list);
    list.style.overflowX = 'auto';
    Object.defineProperties(list, {
      scrollWidth: { value: 500 },
      clientWidth: { value: 200 },
      scrollLeft: { value: 100, writable: true }
    });
    const state = createBackGestureState();
    handleWheel(state, -30, 0, plain(), 1000);
    expect(handleWheel(state, -30, 0, item, 1050)).toBeNull();
    expect(state.distance).toBe(0);
    list.remove();
  });

  it('goes back on Escape unless the user is typing or a step just happened', () => {
    const field = document.createElement('input');
    expect(handleBackKey('Escape', plain(), 5000, 0)).toBe(5000);
    expect(handleBackKey('Escape', field, 5000, 0)).toBe(0);
    expect(handleBackKey('Escape', plain(), 5200, 4900)).toBe(4900);
    expect(handleBackKey('Enter', plain(), 5000, 0)).toBe(0);
  });
});

describe('team invite dialog', () => {
  it('offers the first invite, remembers "Not now" and offers the next one on sign-in', async () => {
    const fake = installFakeNative(
      scenarioFromContracts(['team_pending_invites#two', 'team_pending_invite#none'])
    );
    render(TeamInviteDialog);
    expect(await screen.findByText('Join Northwind', { selector: 'h2' })).toBeTruthy();
    expect(screen.getByText('Dana Reyes invited you')).toBeTruthy();
    expect(screen.getByText('Account executive')).toBeTruthy();

    await fireEvent.click(screen.getByText('Not now'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    fake.push('auth:signed-in');
    expect(await screen.findByText('Join Contoso', { selector: 'h2' })).toBeTruthy();
    expect(screen.getByText('Sales rep')).toBeTruthy();
  });

  it('accepts by the id the command reads and shows where the old data stays', async () => {
    const fake = installFakeNative(scenarioFromContracts(['team_pending_invites#two', 'team_accept_pending_invite#accepted']));
    render(TeamInviteDialog);
    await fireEvent.click(await screen.findByText('Join Northwind', { selector: 'button' }));
    expect(await screen.findByText("You're in")).toBeTruthy();
    expect(screen.getByText(/Your own Voro — Solo — is still there/)).toBeTruthy();
    expect(fake.callsOf('team_accept_pending_invite')).toEqual([commandContract('team_accept_pending_invite').cases.accepted.args]);
    await fireEvent.click(screen.getByText('Continue'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('shows a failed accept with its text and retries from there', async () => {
    installFakeNative(
      scenarioFromContracts(['team_pending_invites#two', 'team_accept_pending_invite#failed', 'team_retry_pending_invite#nothing_kept'])
    );
    render(TeamInviteDialog);
    await fireEvent.click(await screen.findByText('Join Northwind', { selector: 'button' }));
    expect(await screen.findByText('We could not join you to the team')).toBeTruthy();
    expect(screen.getByText('session expired — sign in again')).toBeTruthy();
    await fireEvent.click(screen.getByText('Try again'));
    expect(await screen.findByText('No invite waiting')).toBeTruthy();
    expect(screen.queryByText('Try again')).toBeNull();
  });

  it('takes a pasted invite link where an opened link was not found', async () => {
    const fake = installFakeNative(
      scenarioFromContracts(['team_pending_invites#two', 'team_accept_pending_invite#failed', 'team_retry_pending_invite#nothing_kept', 'team_accept_invite#pasted_link'])
    );
    render(TeamInviteDialog);
    await fireEvent.click(await screen.findByText('Join Northwind', { selector: 'button' }));
    await fireEvent.click(await screen.findByText('Try again'));
    expect(await screen.findByText('No invite waiting')).toBeTruthy();
    const pasted = commandContract('team_accept_invite').cases.pasted_link.args!;
    await fireEvent.input(screen.getByLabelText('Invite link or token'), { target: { value: pasted.token } });
    await fireEvent.click(screen.getByText('Join', { selector: 'button' }));
    expect(await screen.findByText("You're in")).toBeTruthy();
    expect(fake.callsOf('team_accept_invite')).toEqual([pasted]);
  });

  it('asks before joining with a link token held over sign-in, and joins only on Join', async () => {
    const fake = installFakeNative(
      scenarioFromContracts(['team_pending_invites#none', 'team_pending_invite#stored', 'team_retry_pending_invite#nothing_kept'])
    );
    render(TeamInviteDialog);
    await settle();
    fake.push('auth:signed-in');
    expect(await screen.findByText('Join a team?')).toBeTruthy();
    expect(fake.callsOf('team_retry_pending_invite')).toHaveLength(0);
    await fireEvent.click(screen.getByText('Join'));
    expect(await screen.findByText('No invite waiting')).toBeTruthy();
    expect(fake.callsOf('team_retry_pending_invite')).toHaveLength(1);
    expect(fake.callsOf('team_pending_invites')).toHaveLength(1);
  });

  it('offers an opened link as a question, and Not now joins nothing', async () => {
    const fake = installFakeNative(scenarioFromContracts(['team_pending_invites#none', 'team_pending_invite#none']));
    const { event, payload } = eventPayload('team-invite-accept#confirm_join');
    render(TeamInviteDialog);
    await settle();
    fake.push(event, payload);
    expect(await screen.findByText('An invite link was opened. Join only if you expected an invite from a teammate.')).toBeTruthy();
    await fireEvent.click(screen.getByText('Not now'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(fake.callsOf('team_retry_pending_invite')).toHaveLength(0);
  });

  it('shows the outcome the native side reports for a link, and ignores a payload it cannot read', async () => {
    const fake = installFakeNative(scenarioFromContracts(['team_pending_invites#none', 'team_pending_invite#none']));
    const { event, payload } = eventPayload('team-invite-accept#wrong_account');
    render(TeamInviteDialog);
    await settle();
    fake.push(event, 'garbage');
    await settle();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    fake.push(event, payload);
    expect(await screen.findByText('Invite not accepted')).toBeTruthy();
    expect(screen.getByText('Use a different account')).toBeTruthy();
  });
});
