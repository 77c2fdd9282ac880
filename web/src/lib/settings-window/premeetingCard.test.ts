import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/svelte';
import { contractAnswer } from '../../../tests/contracts';
import PremeetingCard from './PremeetingCard.svelte';
import { readBrief } from './precallBrief';

const dossier = (name: string) => readBrief((contractAnswer(`precall_dossier#${name}`).answer as { result: unknown }).result);
const NOW = Date.parse('2026-03-03T17:00:00Z');

describe('pre-meeting card', () => {
  it('offers no full brief without a handler, and shows the partial-brief note when ready', () => {
    render(PremeetingCard, { dossier: dossier('waiting_on_you'), density: 'compact', now: NOW });
    expect(screen.getByRole('button', { name: 'Clear it — draft the reply' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Full brief' })).toBeNull();
    expect(screen.getByText('calendar context is limited. Voro only shows what it could verify.', { exact: false })).toBeTruthy();
  });

  it('shows a meeting without people as ready with only its actions', () => {
    const { container } = render(PremeetingCard, { dossier: dossier('meeting_only'), density: 'compact', now: NOW, onOpenFull: () => {} });
    expect(container.querySelector('section')?.dataset.state).toBe('ready');
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual(['Open full brief']);
  });

  it('reveals what it found step by step, once per meeting', async () => {
    vi.useFakeTimers({ now: NOW });
    const { container, unmount } = render(PremeetingCard, { dossier: dossier('waiting_on_you'), density: 'full', now: NOW, revealTheater: true });
    const phase = () => container.querySelector('section')?.dataset.reveal;
    await vi.advanceTimersByTimeAsync(250);
    const time = new Date(Date.parse('2026-03-03T19:00:00Z')).toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' });
    expect([phase(), screen.getByRole('status').textContent]).toEqual(['found', `Found it: ${time} with Dana`]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect([phase(), screen.getByRole('status').textContent]).toEqual(['threads', '2 threads, last reply 2d ago']);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(phase()).toBe('waiting');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(phase()).toBe('complete');
    unmount();
    const again = render(PremeetingCard, { dossier: dossier('waiting_on_you'), density: 'full', now: NOW, revealTheater: true });
    expect(again.container.querySelector('section')?.dataset.reveal).toBe('complete');
    vi.useRealTimers();
  });
});
