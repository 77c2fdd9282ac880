import { describe, expect, it } from 'vitest';
import { eventPayload } from '../../../tests/contracts';
import type { LiveNote } from '$lib/helpers/liveNotes';
import {
  acceptNotesDraftSync,
  appendInsightToNotes,
  applyAudioStatus,
  clockFromMs,
  emptyAudioHealth,
  groupInsightSections,
  guestLabel,
  isStreamTargetCurrent,
  listAudioIssues,
  mergeTranscriptSegment,
  notesSaveStatusLabel,
  readAudioStatus,
  readTranscriptSegment,
  soleRemoteName,
  speakerLabel,
  splitBySpeakerSpans,
  type AudioHealth,
  type TranscriptSegment
} from './viewHelpers';

function segment(fields: Partial<TranscriptSegment> & { id: string }): TranscriptSegment {
  return {
    call_id: 'c1',
    stream_generation: 1,
    speaker: 'customer',
    speaker_index: null,
    speaker_name: null,
    text: 'hello',
    timestamp_ms: 0,
    is_final: true,
    speaker_spans: [],
    ...fields
  };
}

const ids = (list: TranscriptSegment[]) => list.map((item) => `${item.id}${item.is_final ? '' : '~'}`);

describe('transcript merge and order', () => {
  it.each([
    {
      name: 'a second rep draft replaces the first',
      list: [segment({ id: 'r1', speaker: 'rep', is_final: false })],
      incoming: segment({ id: 'r2', speaker: 'rep', is_final: false }),
      expected: ['r2~']
    },
    {
      name: 'a final rep segment ends the rep draft and keeps the guest draft',
      list: [segment({ id: 'g1', is_final: false }), segment({ id: 'r1', speaker: 'rep', is_final: false })],
      incoming: segment({ id: 'r9', speaker: 'rep', timestamp_ms: 5 }),
      expected: ['r9', 'g1~']
    },
    {
      name: 'a final segment seen again replaces itself and moves with its new time',
      list: [segment({ id: 'a', timestamp_ms: 100 }), segment({ id: 'b', timestamp_ms: 200 })],
      incoming: segment({ id: 'a', timestamp_ms: 300, text: 'again' }),
      expected: ['b', 'a']
    },
    {
      name: 'equal times order by id, an untimed segment last, a negative time as 0',
      list: [segment({ id: 'z', timestamp_ms: Number.NaN }), segment({ id: 'b', timestamp_ms: 10 })],
      incoming: segment({ id: 'a', timestamp_ms: 10 }),
      expected: ['a', 'b', 'z']
    },
    {
      name: 'drafts: the rep first, then the other speakers by name',
      list: [segment({ id: 'x', speaker: 'zed', is_final: false }), segment({ id: 'g', is_final: false })],
      incoming: segment({ id: 'r', speaker: 'rep', is_final: false }),
      expected: ['r~', 'g~', 'x~']
    }
  ])('$name', ({ list, incoming, expected }) => {
    expect(ids(mergeTranscriptSegment(list, incoming))).toEqual(expected);
  });

  it('reads a segment without trusting its types', () => {
    expect(readTranscriptSegment({ text: 'no id' })).toBeNull();
    const read = readTranscriptSegment({ id: 's', timestamp_ms: '12', speaker_index: 1.5, is_final: 'yes' });
    expect(read).toMatchObject({ id: 's', speaker_index: null, is_final: false, text: '' });
    expect(Number.isNaN(read?.timestamp_ms)).toBe(true);
  });
});

describe('speaker spans', () => {
  const span = (start_char: unknown, end_char: unknown, speaker_index: number) => ({
    start_char,
    end_char,
    speaker_index,
    started_at_ms: start_char === 0 ? 1000 : 2000,
    ended_at_ms: null
  });

  it('splits a final guest segment into one row per span', () => {
    const rows = splitBySpeakerSpans(segment({ id: 's', text: 'Hi there. Yes.', speaker_spans: [span(0, 9, 0), span(9, 14, 1)] }));
    expect(rows.map((row) => [row.id, row.text, row.speaker_index, row.timestamp_ms, row.source_segment_id])).toEqual([
      ['s:span:0', 'Hi there.', 0, 1000, 's'],
      ['s:span:1', 'Yes.', 1, 2000, 's']
    ]);
  });

  it('counts code points: a character outside the basic plane before the split', () => {
    // "😀 ok. Yes." is 10 code points but 11 UTF-16 units.
    const rows = splitBySpeakerSpans(segment({ id: 's', text: '😀 ok. Yes.', speaker_spans: [span(0, 6, 0), span(6, 10, 1)] }));
    expect(rows.map((row) => row.text)).toEqual(['😀 ok.', 'Yes.']);
  });

  it.each([
    ['a gap', 'Hi there. Yes.', [span(0, 9, 0), span(10, 14, 1)]],
    ['a single span', 'Hi there. Yes.', [span(0, 14, 0)]],
    ['text left over', 'Hi there. Yes.', [span(0, 9, 0), span(9, 12, 1)]],
    ['a span past the end', 'Hi there. Yes.', [span(0, 9, 0), span(9, 15, 1)]],
    ['a blank stretch', 'Hi there.     ', [span(0, 9, 0), span(9, 14, 1)]],
    ['a fractional position', 'Hi there. Yes.', [span(0, 9.5, 0), span(9.5, 14, 1)]],
    ['a position as text', 'Hi there. Yes.', [span(0, '9', 0), span('9', 14, 1)]]
  ])('shows the segment whole with %s', (_name, text, spans) => {
    const rows = splitBySpeakerSpans(segment({ id: 's', text, speaker_spans: spans }));
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ id: 's', text, source_segment_id: 's' });
  });

  it('leaves rep and provisional segments unsplit', () => {
    const spans = [span(0, 9, 0), span(9, 14, 1)];
    expect(splitBySpeakerSpans(segment({ id: 'r', speaker: 'rep', text: 'Hi there. Yes.', speaker_spans: spans }))).toHaveLength(1);
    expect(splitBySpeakerSpans(segment({ id: 'd', is_final: false, text: 'Hi there. Yes.', speaker_spans: spans }))).toHaveLength(1);
  });

  it('shows times past an hour as minutes', () => {
    expect(clockFromMs((75 * 60 + 3) * 1000 + 999)).toBe('75:03');
    expect(clockFromMs(Number.NaN)).toBe('00:00');
  });
});

describe('speaker names', () => {
  it.each([
    [0, 'Guest A'],
    [25, 'Guest Z'],
    [26, 'Guest AA'],
    [27, 'Guest AB'],
    [701, 'Guest ZZ'],
    [702, 'Guest AAA'],
    [-1, 'Guest'],
    [1.5, 'Guest'],
    [null, 'Guest']
  ])('guest %s reads %s', (index, label) => {
    expect(guestLabel(index)).toBe(label);
  });

  it('labels a segment by side, confirmed name, guest letter or the only remote person', () => {
    const context = { confirmedSpeakerNames: new Map([[1, 'Dana']]), soleRemoteName: 'Sam' };
    expect(speakerLabel({ speaker: 'rep', speaker_index: 1 }, context)).toBe('You');
    expect(speakerLabel({ speaker: 'system', speaker_index: 1 }, context)).toBe('system');
    expect(speakerLabel({ speaker: 'customer', speaker_index: 1 }, context)).toBe('Dana');
    expect(speakerLabel({ speaker: 'customer', speaker_index: 2 }, context)).toBe('Guest C');
    expect(speakerLabel({ speaker: 'customer', speaker_index: null }, context)).toBe('Sam');
    expect(speakerLabel({ speaker: 'customer', speaker_index: null }, { ...context, soleRemoteName: null })).toBe('Guest');
  });

  it('names the only remote person only on an undiarized lane', () => {
    const people = [{ is_rep: true, name: 'Me' }, { is_rep: false, name: ' Sam ' }];
    expect(soleRemoteName(people, false)).toBe('Sam');
    expect(soleRemoteName(people, true)).toBeNull();
    expect(soleRemoteName([...people, { is_rep: false, name: 'Kim' }], false)).toBeNull();
  });
});

describe('audio health', () => {
  const event = (fields: Record<string, unknown>) => readAudioStatus({ call_id: 'c1', stream_generation: 1, ...fields })!;
  const run = (events: Record<string, unknown>[]) =>
    events.reduce<AudioHealth>((health, fields) => applyAudioStatus(health, event(fields)), emptyAudioHealth());
  const issues = (health: AudioHealth) => listAudioIssues(health).map((issue) => `${issue.source}/${issue.stage} ${issue.severity}: ${issue.message}`);

  it.each([
    {
      name: 'a guest capture failure needs a real sign of audio; the gap warning stays',
      events: [
        { source: 'customer', status: 'failed', message: 'tap lost' },
        { source: 'customer', status: 'active' }
      ],
      expected: ['customer/capture failure: Guest audio isn’t being captured.']
    },
    {
      name: 'first_pcm ends a guest capture failure',
      events: [
        { source: 'customer', status: 'failed' },
        { source: 'customer', status: 'active', health_event: 'first_pcm' }
      ],
      expected: ['customer/capture warning: Some guest audio may be missing from this call.']
    },
    {
      name: 'any active clears a rep capture failure',
      events: [
        { source: 'rep', status: 'failed', health_event: 'callback_gap' },
        { source: 'rep', status: 'active' }
      ],
      expected: []
    },
    {
      name: 'the same warning twice is listed once; a missing message takes the default text',
      events: [
        { source: 'rep', stage: 'transcription', status: 'warning' },
        { source: 'rep', stage: 'transcription', status: 'warning', message: '  ' },
        { source: 'customer', stage: 'transcription', status: 'stalled' }
      ],
      expected: [
        'rep/transcription warning: Part of your speech may be missing from the transcript.',
        'customer/transcription failure: Guest audio is not being transcribed.'
      ]
    },
    {
      name: 'connecting changes nothing; a failure hides its slot’s warnings; slots list in a fixed order',
      events: [
        { source: 'customer', stage: 'transcription', status: 'warning', message: 'late' },
        { source: 'rep', stage: 'capture', status: 'warning', message: 'glitch' },
        { source: 'rep', stage: 'capture', status: 'failed', message: 'mic gone' },
        { source: 'rep', stage: 'capture', status: 'connecting' }
      ],
      expected: ['rep/capture failure: mic gone', 'customer/transcription warning: late']
    }
  ])('$name', ({ events, expected }) => {
    expect(issues(run(events))).toEqual(expected);
  });

  it('shows the capture’s silent-lane warning beside the guest audio, which keeps flowing, until sound is back', () => {
    const silent = eventPayload('call-audio-status#guest_lane_silent').payload as Record<string, unknown>;
    const sound = eventPayload('call-audio-status#guest_lane_sound').payload as Record<string, unknown>;
    const gap = { source: 'customer', status: 'warning', message: 'glitch' };
    expect(issues(run([silent, { source: 'customer', status: 'active', health_event: 'first_pcm' }]))).toEqual([
      `customer/capture warning: ${silent.message}`
    ]);
    // Only the silence goes: other warnings of the lane stay, as does the silence of the other lane.
    expect(issues(run([gap, silent, { ...silent, source: 'rep' }, sound]))).toEqual([
      'rep/capture warning: ' + silent.message,
      'customer/capture warning: glitch'
    ]);
    expect(issues(run([silent, sound, silent]))).toEqual([`customer/capture warning: ${silent.message}`]);
  });

  it('ignores a record without a known source or a status', () => {
    expect(readAudioStatus({ source: 'speaker', status: 'failed' })).toBeNull();
    expect(readAudioStatus({ source: 'rep', health_event: 'first_pcm' })).toBeNull();
  });
});

describe('notes between the views', () => {
  it.each([
    ['saving', 0, 'Saving…'],
    ['error', 0, 'Save issue'],
    ['idle', 0, null],
    ['saved', null, null],
    ['saved', 1_000 - 59_999, 'Saved just now'],
    ['saved', 1_000 - 60_000, 'Saved 9:41 AM'],
    ['saved', 5_000, 'Saved just now']
  ] as const)('state %s saved at %s reads %s', (state, savedAt, label) => {
    expect(notesSaveStatusLabel(state, savedAt, 1_000, '9:41 AM')).toBe(label);
  });

  const target = { call_id: 'c1', stream_generation: 2 };
  const payload = { call_id: 'c1', stream_generation: 2, markdown: 'x', source: 'notch-workspace', source_revision: 1 };
  it.each([
    ['the other view’s draft', payload, true],
    ['revision 0', { ...payload, source_revision: 0 }, false],
    ['a fractional revision', { ...payload, source_revision: 1.5 }, false],
    ['its own source', { ...payload, source: 'meeting-window' }, false],
    ['another stream generation', { ...payload, stream_generation: 3 }, false],
    ['markdown that is not text', { ...payload, markdown: null }, false]
  ])('%s is accepted: %s', (_name, value, accepted) => {
    expect(acceptNotesDraftSync(value, target, 'meeting-window')).toBe(accepted);
  });

  it('refuses every draft without a target', () => {
    expect(acceptNotesDraftSync(payload, null, 'meeting-window')).toBe(false);
  });
});

describe('insights', () => {
  let order = 0;
  const note = (fields: Partial<LiveNote>): LiveNote => ({
    id: `n${(order += 1)}`,
    sequence: order,
    category: 'goal',
    text: 'Cut costs',
    sourceSegmentIds: [],
    speakerIndex: null,
    speakerLabel: null,
    startMs: 0,
    createdAt: '',
    confidence: null,
    status: 'active',
    ...fields
  });

  it('groups by section, once per text, without dismissed or empty ones', () => {
    const sections = groupInsightSections([
      note({ category: ' Goal ', text: 'Cut costs' }),
      note({ category: 'pain', text: 'cut COSTS' }),
      note({ category: 'decision', text: 'Buy', status: 'dismissed' }),
      note({ category: 'commitment', text: '  ' }),
      note({ category: 'next_step', text: 'old', editedText: 'Send deck' })
    ]);
    expect(sections.map((section) => [section.id, section.items.map((item) => item.editedText || item.text)])).toEqual([
      ['objectives', ['Cut costs']],
      ['relationship_context', []],
      ['decisions', []],
      ['next_steps', ['Send deck']]
    ]);
    expect(groupInsightSections([note({ category: 'objection', text: 'Price' })]).map((section) => section.id)).toContain('captures');
  });

  it.each([
    ['empty notes', '', 'Send deck', '- Send deck\n'],
    ['trailing blank lines', 'Intro\n\n\n', 'Send deck', 'Intro\n- Send deck\n'],
    ['already there with a star bullet in other case', 'Intro\n*   send DECK\n', 'Send deck', 'Intro\n*   send DECK\n'],
    ['an insight without text', 'Intro', '   ', 'Intro']
  ])('appending to %s', (_name, markdown, text, expected) => {
    expect(appendInsightToNotes(markdown, { text, editedText: null })).toBe(expected);
  });
});

describe('request targets', () => {
  it('holds only for the same account, call and stream', () => {
    const target = { accountGeneration: 1, callId: 'c1', streamGeneration: 2 };
    expect(isStreamTargetCurrent(target, 1, 'c1', 2)).toBe(true);
    expect(isStreamTargetCurrent(target, 2, 'c1', 2)).toBe(false);
    expect(isStreamTargetCurrent(target, 1, 'c1', 3)).toBe(false);
    expect(isStreamTargetCurrent({ ...target, callId: null }, 1, null, 2)).toBe(false);
  });
});
