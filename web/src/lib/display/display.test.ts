import { describe, expect, it } from 'vitest';
import { render, screen, fireEvent } from '@testing-library/svelte';
import { initialOf } from './initials';
import { avatarColorsOf, callEvidenceRows, callNextStepRows, callPageTitle, formatElapsed, groupCallsByDay, initialsOf, reviewStatusLabel } from './callDisplay';
import ContactAvatar from './ContactAvatar.svelte';
import { keyHint } from './keyHints';
import { numberLocale } from './numberLocale';

describe('display helpers', () => {
  it.each([
    ['en-US-u-va-posix', 'en-US'],
    ['en-US-POSIX', 'en-US'],
    ['de-DE', 'de-DE'],
    ['en-GB', 'en-GB']
  ])('numbers for the system locale %s are written in %s', (system, locale) => {
    expect(numberLocale(system)).toBe(locale);
  });

  it.each([
    ['', '?'],
    ['d', 'D'],
    ['dana', 'DA'],
    ['dana maria reyes', 'DM'],
    ['👩🏽‍💻', '👩🏽‍💻'],
    ['🇫🇷 dana', '🇫🇷D'],
    ['e\u0301mile zola', 'E\u0301Z']
  ])('initials of "%s" are %s', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });

  it.each([
    ['', '?'],
    ['  acme', 'A'],
    ['🙂', '🙂'],
    ['🏳️‍🌈 Pride Co', '🏳️‍🌈']
  ])('the initial of "%s" is its first whole character, %s', (name, initial) => {
    expect(initialOf(name)).toBe(initial);
  });

  it('seeds avatar colours by the trimmed, lower-cased text', () => {
    expect(avatarColorsOf(' Dana@Acme.com ')).toEqual(avatarColorsOf('dana@acme.com'));
    expect(avatarColorsOf('')).toEqual(avatarColorsOf('?'));
    expect(avatarColorsOf('dana').background).toMatch(/^hsl\(\d{1,3} 48% 32%\)$/);
  });

  it('keys evidence rows by their place in the source list', () => {
    const rows = callEvidenceRows({
      pain_points: [{ value: 'Slow' }, { value: ' ' }, { value: 'Costly', source_segment_ids: ['s1'] }],
      objections: [{ value: 'Too pricey' }]
    });
    expect(rows.map((row) => [row.key, row.tone])).toEqual([
      ['pain_points-0', 'default'],
      ['pain_points-2', 'default'],
      ['objections-0', 'objection']
    ]);
  });

  it('attaches each review update to one next step at most', () => {
    const updates = [{ summary: 'Send the proposal' }, { summary: 'send the proposal by Friday' }];
    const rows = callNextStepRows(
      { next_steps: [{ value: 'Send the proposal' }, { value: 'Send the proposal' }, { value: 'Send the proposal' }] },
      updates
    );
    expect(rows.map((row) => row.reviewUpdate)).toEqual([updates[0], updates[1], null]);
  });

  it('titles, times and labels calls', () => {
    expect(callPageTitle({ customer_name: 'Dana', company_name: 'Acme' })).toBe('Acme — Dana');
    expect(callPageTitle({ company_name: 'Acme' }, '  ')).toBe('Acme call');
    expect(formatElapsed(3_600_000)).toBe('60:00');
    expect(formatElapsed(-5)).toBe('00:00');
    expect(reviewStatusLabel('proposed')).toBe('draft ready');
    expect(reviewStatusLabel('needs_review')).toBe('needs review');
  });

  it('groups consecutive calls of one day', () => {
    const today = new Date('2026-03-02T12:00:00');
    const groups = groupCallsByDay(
      [{ started_at: '2026-03-02T09:00:00' }, { started_at: '2026-03-02T08:00:00' }, { started_at: '2026-03-01T08:00:00' }],
      today
    );
    expect(groups.map((group) => [group.label, group.items.length])).toEqual([
      ['Today', 2],
      ['Yesterday', 1]
    ]);
  });
});

describe('contact avatar', () => {
  it('shows initials once the picture fails, and tries again for another contact', async () => {
    const { container, rerender } = render(ContactAvatar, { name: 'Dana Reyes', email: 'dana@acme.com' });
    const picture = container.querySelector('img');
    expect(picture?.getAttribute('src')).toBe('https://unavatar.io/dana%40acme.com?fallback=false');
    expect(picture?.getAttribute('referrerpolicy')).toBe('no-referrer');
    await fireEvent.error(picture as HTMLImageElement);
    expect(screen.getByText('DR')).toBeTruthy();
    expect(container.querySelector('img')).toBeNull();

    await rerender({ name: 'Sam Lee', email: 'sam@acme.com' });
    expect(container.querySelector('img')).not.toBeNull();
  });

  it('shows initials without an address', () => {
    render(ContactAvatar, { name: 'Sam Lee', email: 'not-an-address' });
    expect(screen.getByText('SL')).toBeTruthy();
  });
});

describe('key hints', () => {
  it.each([
    ['⌘⇧M', 'global', 'Super+Shift+M'],
    ['⌘ `', 'global', 'Super+`'],
    ['⌘V', 'app', 'Ctrl+V'],
    ['⌘z', 'app', 'Ctrl+Z'],
    ['⌘↩', 'app', 'Ctrl+Enter'],
    ['⌥', 'app', 'Alt']
  ] as const)('%s (%s) reads %s', (symbols, scope, text) => {
    expect(keyHint(symbols, scope)).toBe(text);
  });
});
