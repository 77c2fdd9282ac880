import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import { settle } from '../../../tests/settle';
import { listen } from '$lib/bridge/native';
import SpeakerIdentityPicker from './SpeakerIdentityPicker.svelte';
import type { CallParticipant } from './viewHelpers';

const rep: CallParticipant = { id: 'p0', display_name: 'Me', email: null, source: 'manual', speaker_index: null, is_rep: true, contact_id: null };
const guest: CallParticipant = { id: 'p1', display_name: 'Dana', email: 'dana@acme.io', source: 'manual', speaker_index: 0, is_rep: false, contact_id: null };
const linked = { id: 'p2', display_name: 'Kim Ode', email: 'kim@acme.io', contact_id: 'k1', speaker_index: null, is_rep: false };

function mount(participants: CallParticipant[] = [rep, guest]) {
  const onParticipantsChange = vi.fn();
  const onClose = vi.fn();
  const view = render(SpeakerIdentityPicker, {
    props: { callId: 'c1', streamGeneration: 1, speakerIndex: 1, participants, onParticipantsChange, onClose }
  });
  return { ...view, onParticipantsChange, onClose };
}

describe('speaker identity picker', () => {
  it('links a found record, then assigns it: the list is handed on and announced twice', async () => {
    const fake = installFakeNative({
      commands: {
        meeting_crm_fetch_contacts: { result: [{ id: 'k1', first_name: 'Kim', last_name: 'Ode', email: 'kim@acme.io' }] },
        meeting_call_add_participant: { result: { participants: [rep, guest, linked] } },
        meeting_call_assign_speaker: { result: { participants: [rep, guest, { ...linked, speaker_index: 1 }] } }
      }
    });
    const announced: unknown[] = [];
    await listen('voro://speaker-identity-updated', (payload) => announced.push(payload));
    const { onParticipantsChange, onClose } = mount();
    expect(screen.getByText('Who is Guest B?')).toBeTruthy();
    await settle();

    await fireEvent.input(screen.getByLabelText('Search existing records'), { target: { value: 'KIM' } });
    await fireEvent.click(screen.getByRole('button', { name: /Kim Ode/ }));
    await settle();

    expect(fake.callsOf('meeting_call_add_participant')).toEqual([
      { callId: 'c1', streamGeneration: 1, displayName: 'Kim Ode', email: 'kim@acme.io', contactId: 'k1' }
    ]);
    expect(fake.callsOf('meeting_call_assign_speaker')).toEqual([{ callId: 'c1', streamGeneration: 1, speakerIndex: 1, participantId: 'p2' }]);
    expect(onParticipantsChange).toHaveBeenCalledTimes(2);
    expect(announced).toHaveLength(2);
    expect(announced[1]).toMatchObject({ call_id: 'c1', stream_generation: 1 });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('drops an answer that comes back for an older voice and stays open', async () => {
    vi.useFakeTimers();
    try {
      installFakeNative({
        commands: {
          meeting_crm_fetch_contacts: { result: [] },
          meeting_call_assign_speaker: { result: { participants: [rep, { ...guest, speaker_index: 1 }] }, afterMs: 50 }
        }
      });
      const { onParticipantsChange, onClose, rerender } = mount();
      await vi.advanceTimersByTimeAsync(10);
      await fireEvent.click(screen.getByRole('button', { name: /Dana/ }));
      await rerender({ speakerIndex: 2 });
      await vi.advanceTimersByTimeAsync(100);
      expect(onParticipantsChange).not.toHaveBeenCalled();
      expect(onClose).not.toHaveBeenCalled();
      expect(screen.queryByRole('alert')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows why records could not load and what a failed change said', async () => {
    installFakeNative({
      commands: {
        meeting_crm_fetch_contacts: { result: { not: 'a list' } },
        meeting_call_assign_speaker: { error: 'invalid participant_id' }
      }
    });
    const { onClose } = mount();
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Contact records could not be loaded.');
    await fireEvent.click(screen.getByRole('button', { name: /Dana/ }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('invalid participant_id');
    expect(onClose).not.toHaveBeenCalled();
  });
});
