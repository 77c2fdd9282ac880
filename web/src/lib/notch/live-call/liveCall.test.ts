import { describe, expect, it } from 'vitest';
import { installFakeNative } from '../../../../tests/fake-native';
import { settle } from '../../../../tests/settle';
import { callerPhoneFrom, isSameEndedMeeting, joinUrlsMatch, microphoneErrorText, MIC_DENIED, minutesSeconds } from './callRules';
import { applyReviewUpdate, buildCloseLoopModel, confirmLabel } from './closeLoop';
import {
  ambientSignals,
  dismissSignal,
  emptySignalState,
  moveKind,
  readSignal,
  receiveAudioActivity,
  receiveSignal,
  signalShowMs,
  type SignalState
} from './signals';

describe('meeting URL rules', () => {
  it.each([
    ['https://zoom.us/j/1?pwd=x', 'https://zoom.us/j/1', true],
    ['https://zoom.us/j/1#start', 'HTTPS://ZOOM.US/J/1/', true],
    ['https://zoom.us/j/2', 'https://zoom.us/j/1', false],
    [null, 'https://zoom.us/j/1', true],
    ['https://zoom.us/j/1', null, false]
  ])('a call-started from %s after %s is the ended meeting: %s', (started, ended, same) => {
    expect(isSameEndedMeeting(started, ended)).toBe(same);
  });

  it.each([
    ['https://www.Meet.google.com/abc-defg/', 'meet.google.com/abc-defg?authuser=0', true],
    ['http://meet.google.com/abc', 'https://meet.google.com/abc#x', true],
    ['https://meet.google.com/abc', 'https://meet.google.com/xyz', false],
    ['', 'https://meet.google.com/xyz', true],
    ['https://meet.google.com/abc', null, true]
  ])('a chosen event at %s matches a call at %s: %s', (eventUrl, callUrl, match) => {
    expect(joinUrlsMatch(eventUrl, callUrl)).toBe(match);
  });

  it('reads a caller number only from a title of 7 to 15 digits', () => {
    expect(['+1 (415) 555-0100', '555-01', '1234567890123456', 'Dana Reyes', ''].map(callerPhoneFrom)).toEqual(['+1 (415) 555-0100', null, null, null, null]);
  });

  it('maps microphone failures to their texts', () => {
    const cases: [unknown, string, boolean][] = [
      [new DOMException('no', 'NotAllowedError'), MIC_DENIED, true],
      [new DOMException('no', 'SecurityError'), MIC_DENIED, true],
      [new DOMException('none', 'NotFoundError'), 'No microphone detected. Connect a mic and try again.', false],
      [new DOMException('x', 'OverconstrainedError'), 'No microphone detected. Connect a mic and try again.', false],
      [new Error('Invalid constraint'), 'No microphone detected. Connect a mic and try again.', false],
      [new DOMException('busy', 'NotReadableError'), 'Microphone is busy in another app. Close other audio apps and try again.', false],
      [new DOMException('', 'AbortError'), 'Microphone error: AbortError', false],
      [new Error('worklet failed'), 'worklet failed', false]
    ];
    for (const [error, text, permissionDenied] of cases) expect(microphoneErrorText(error)).toEqual({ text, permissionDenied });
    expect(minutesSeconds(65)).toBe('1:05');
  });
});

const NOW = 1_000;
const signal = (fields: Record<string, unknown> = {}) =>
  readSignal(
    {
      id: 's1',
      text: 'Why? · Price',
      tier: 'instant',
      move_type: 'Price_Probe',
      replacement_key: 'price',
      scope: { team_id: 't', agent_id: 'a', call_id: 'c1' },
      created_at_ms: 100,
      confidence: 0.9,
      status: 'eligible',
      stream_generation: 3,
      ...fields
    },
    NOW,
    3
  )!;

describe('signal reducer', () => {
  it.each([
    [{}, true],
    [{ confidence: 0.79 }, false],
    [{ confidence: 0.8 }, true],
    [{ text: 'Ask about the budget' }, false],
    [{ text: 'Ask about the budget', tier: 'ambient' }, true],
    [{ tier: 'beat', text: 'x'.repeat(91), render_mode: 'ambient' }, false],
    [{ sensitivity: 'restricted' }, false],
    [{ remaining_ttl_ms: 1.5 }, false],
    [{ expires_at_ms: 5_000 }, false],
    [{ expires_at_ms: 5_000, remaining_ttl_ms: 4_000 }, true],
    [{ remaining_ttl_ms: 0 }, false],
    [{ status: 'dismissed' }, false],
    [{ scope: { team_id: 't', agent_id: 'a', call_id: ' ' } }, false]
  ])('%j is shown: %s', (fields, shown) => {
    expect(receiveSignal(emptySignalState(), signal(fields), NOW).pushed !== null || ambientSignals(receiveSignal(emptySignalState(), signal(fields), NOW), NOW).length > 0).toBe(shown);
  });

  it('shows an instant signal without a server lifetime for 4 s, and lets a newer one replace it', () => {
    let state = receiveSignal(emptySignalState(), signal(), NOW);
    expect(state.pushed?.id).toBe('s1');
    expect(signalShowMs(state.pushed!, NOW)).toBe(4_000);
    expect(signalShowMs(signal({ tier: 'beat' }), NOW)).toBe(8_000);
    expect(signalShowMs(signal({ remaining_ttl_ms: 2_500 }), NOW + 500)).toBe(2_000);

    const older = receiveSignal(state, signal({ id: 's0', created_at_ms: 50, text: 'Listen' }), NOW);
    expect(older.pushed?.id).toBe('s1');
    state = receiveSignal(state, signal({ id: 's2', created_at_ms: 200, text: 'Thank' }), NOW);
    expect(state.pushed?.id).toBe('s2');
    state = receiveSignal(state, signal({ id: 's2', status: 'discussed' }), NOW);
    expect(state.pushed).toBeNull();
  });

  it('holds signals back while someone speaks', () => {
    const quietRep = signal({ constraints: { hide_while_rep_speaking: true } });
    let state: SignalState = receiveAudioActivity(emptySignalState(), { source: 'rep', active: true }, NOW);
    expect(receiveSignal(state, quietRep, NOW).pushed).toBeNull();
    state = receiveSignal(emptySignalState(), quietRep, NOW);
    expect(receiveAudioActivity(state, { source: 'rep', active: true }, NOW).pushed).toBeNull();

    state = receiveAudioActivity(emptySignalState(), { source: 'customer', active: true }, NOW);
    expect(receiveSignal(state, signal(), NOW).pushed).toBeNull();
    expect(receiveSignal(state, signal({ constraints: { show_while_customer_speaking: true } }), NOW).pushed?.id).toBe('s1');
    state = receiveAudioActivity(state, { source: 'customer', active: false }, NOW);
    const patient = signal({ constraints: { min_silence_ms: 1_500 } });
    expect(receiveSignal(state, patient, NOW + 1_000).pushed).toBeNull();
    expect(receiveSignal(state, patient, NOW + 1_500).pushed?.id).toBe('s1');
    expect(dismissSignal(receiveSignal(state, signal(), NOW), 's1').pushed).toBeNull();
  });

  it('keeps the 12 newest ambient signals, one per replacement key', () => {
    let state = emptySignalState();
    for (let index = 0; index < 13; index += 1) {
      state = receiveSignal(state, signal({ id: `a${index}`, tier: 'ambient', text: `Note ${index}`, replacement_key: `k${index}`, created_at_ms: 100 + index }), NOW);
    }
    state = receiveSignal(state, signal({ id: 'late', tier: 'ambient', text: 'Stale', replacement_key: 'k12', created_at_ms: 1 }), NOW);
    const list = ambientSignals(state, NOW);
    expect(list).toHaveLength(12);
    expect(list[0].id).toBe('a12');
    expect(list.map((entry) => entry.id)).not.toContain('a0');
  });

  it('reports plain move kinds and "other" for the rest', () => {
    expect([' Price_Probe ', 'next:step', 'two words', '', 'x'.repeat(49), 7].map(moveKind)).toEqual(['price_probe', 'next:step', 'other', 'other', 'other', 'other']);
  });
});

describe('close-the-loop model', () => {
  const detail = (payload: Record<string, unknown>, more: Record<string, unknown> = {}) => ({
    call: { id: 'c1', state: 'ready', duration_seconds: 1_500 },
    summary: { payload: { call_summary: ' Dana wants a pilot. ', ...payload } },
    ...more
  });
  const task = (index: number) => ({ id: `t${index}`, title: `Task ${index}`, note: index === 0 ? 'Send deck' : null, due_at: index === 0 ? '2026-03-04T12:00:00Z' : null, source: 'call' });

  it('shows open tasks first and fills up to four to-dos with suggestions', () => {
    const suggestions = { commitments: ['Send pricing', { value: 'task 1' }, ' '], next_steps: [{ value: 'SEND PRICING' }, 'Book demo', 'Loop in legal'] };
    const five = buildCloseLoopModel(detail(suggestions), [], [0, 1, 2, 3, 4].map(task));
    expect(five.todos.map((todo) => todo.source)).toEqual(['task', 'task', 'task', 'task', 'task']);

    const two = buildCloseLoopModel(detail(suggestions), [], [task(0), task(1), { ...task(2), completed_at: '2026-03-01' }]);
    expect(two.todos.map((todo) => todo.title)).toEqual(['Task 0', 'Task 1', 'Send pricing', 'Book demo']);
    expect(two.todos[0].meta).toBe('Send deck · Due Mar 4');
    expect(two.todos[1].meta).toBe('From this call');
    expect(two.todos[2]).toMatchObject({ id: 'suggestion-0', meta: 'Suggested from this call' });
    expect(two.durationLabel).toBe('25 min');
    expect(two.summary).toBe('Dana wants a pilot.');
  });

  it('finds the pipeline step, the follow-up preview and the confirm label', () => {
    const body = `\n  ${'a'.repeat(106)} ${'b'.repeat(4)}\nsecond`;
    const model = buildCloseLoopModel(
      detail({ commitments: ['Send pricing'] }, { followup_draft: { subject: '', body } }),
      [
        { id: 'u1', status: 'applied', kind: 'stage_change', summary: 'Old' },
        { id: 'u/2', status: 'proposed', kind: 'note', summary: ' Discovery → Proposal ' }
      ],
      []
    );
    expect(model.pipeline).toEqual({ id: 'u/2', headline: 'Discovery → Proposal', evidence: "Proposed from this call's evidence." });
    expect(model.followUp).toEqual({ subject: 'Follow-up', preview: `${'a'.repeat(106)}…` });
    expect(model.remainingCount).toBe(2);
    expect(confirmLabel(model, false)).toBe('Confirm remaining (2) →');
    expect(confirmLabel({ ...model, remainingCount: 0 }, false)).toBe('Done');
    expect(buildCloseLoopModel(detail({}, { call: { id: 'c1', state: 'processing' }, summary: null }), [], []).summaryLoading).toBe(true);
  });

  it('confirms a pipeline step by an id kept in one path segment', async () => {
    const fake = installFakeNative({ commands: { crm_api: { result: null } } });
    await applyReviewUpdate('u/2?x');
    await settle();
    expect(fake.callsOf('crm_api')).toEqual([{ method: 'POST', path: '/v1/review/updates/u%2F2%3Fx/apply', body: null }]);
  });
});
