import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../../tests/fake-native';
import { commandContract, contractAnswer } from '../../../../tests/contracts';
import { featureFlags } from '$lib/stores/featureFlags';
import { NotchPage } from '../notchPage.svelte';
import { ActFlow, ActText } from './actFlow.svelte';
import { readSchedulingReplies } from './actTexts';
import { buildCloseLoopModel } from '../live-call/closeLoop';
import { ChatFlow } from './chatFlow.svelte';

const quiet = { result: null };

function resultOf(reference: string): unknown {
  const { answer } = contractAnswer(reference);
  return 'result' in answer ? answer.result : undefined;
}

async function flush(): Promise<void> {
  for (let turn = 0; turn < 30; turn += 1) await vi.advanceTimersByTimeAsync(1);
  flushSync();
}

const candidate = (id: string) => ({
  event_id: id,
  title: `Sync ${id}`,
  start_iso: '2026-03-03T10:00:00Z',
  start_ms: Date.parse('2026-03-03T10:00:00Z'),
  duration_minutes: 45,
  attendee_emails: ['dana@acme.io'],
  attendee_labels: ['Dana'],
  add_meet: true
});

describe('ask and act in the notch', () => {
  let fake: FakeNative;
  let notch: NotchPage;
  let act: ActFlow;
  let chat: ChatFlow;

  async function setUp(features: string[], commands: FakeScenario['commands'] = {}) {
    fake = installFakeNative({
      commands: {
        get_enabled_features: { result: { features } },
        notch_hotkey_input_end: quiet,
        notch_collapse: quiet,
        notch_log: quiet,
        voro_act_cancel: quiet,
        ...commands
      }
    });
    const loading = featureFlags.refresh();
    await flush();
    await loading;
    notch = new NotchPage();
    act = new ActFlow(notch);
    act.install();
    chat = new ChatFlow(notch, act);
    chat.install();
  }

  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    notch.tearDown();
    featureFlags.clear();
    vi.useRealTimers();
  });

  it('asks a question and shows its answer, dropping an answer that a reset overtook', async () => {
    await setUp(['act_automation'], { voro_ask: [{ result: { content: 'Dana is the CFO (call on Mar 3).' }, afterMs: 50 }] });
    notch.chatInput = 'Who is @Dana?';
    const asked = chat.submitChat(false);
    expect(notch.s.busy).toBe(true);
    await vi.advanceTimersByTimeAsync(100);
    await asked;
    expect(fake.callsOf('voro_ask')).toEqual([{ question: 'Who is Dana?', history: [] }]);
    expect(notch.s.answer).toBe('Dana is the CFO (call on Mar 3).');
    expect(notch.pill).toBe('answer');
    expect(notch.chatInput).toBe('');

    notch.s.answer = '';
    notch.chatInput = 'And Kim?';
    const second = chat.submitChat(false);
    notch.resetTransientPill();
    await vi.advanceTimersByTimeAsync(100);
    await second;
    expect(notch.s.answer).toBe('');
    expect(notch.s.busy).toBe(false);
  });

  it('refuses e-mail requests without act automation and asks everything else', async () => {
    await setUp([], { voro_ask: { result: { content: 'Here is the plan.' } } });
    notch.chatInput = 'send an email to Dana about pricing';
    await chat.submitChat(false);
    expect(notch.s.error).toBe(ActText.emailNotEnabled);
    expect(fake.callsOf('voro_act_plan')).toEqual([]);
    notch.s.error = '';
    notch.chatInput = 'schedule a demo with Acme';
    const asked = chat.submitChat(false);
    await flush();
    await asked;
    expect(fake.callsOf('voro_ask')).toHaveLength(1);
  });

  it('plans an e-mail, publishes the planning run and sends the edits on confirm', async () => {
    await setUp(['act_automation'], {
      voro_act_plan: { result: { summary: 'Email Dana', email: { to: 'dana@acme.io', subject: 'Pricing', body: 'Hi Dana' } }, afterMs: 30 },
      voro_act_confirm: { result: 'Sent to dana@acme.io' }
    });
    notch.chatInput = 'Email Dana about pricing';
    const planned = chat.submitChat(false);
    act.publishRuns(null);
    await vi.advanceTimersByTimeAsync(60);
    await planned;
    act.publishRuns(null);
    await flush();
    const runs = fake.callsOf('plugin:event|emit').filter((call) => call.event === 'voro://agent-runs').map((call) => (call.payload as { runs: { id: string; status: string; detail?: string }[] }).runs);
    expect(runs[0]).toMatchObject([{ id: 'plan', label: 'Planning…', status: 'planning' }]);
    expect(runs[1]).toMatchObject([{ id: 'act', label: 'Email Dana', detail: 'Email · dana@acme.io', status: 'awaiting_confirm' }]);
    expect(act.card).toBe('email');

    act.body = 'Hi Dana, the pricing is attached.';
    const confirmed = act.confirmAction();
    await vi.advanceTimersByTimeAsync(500);
    await confirmed;
    expect(fake.callsOf('voro_act_confirm')).toEqual([
      { emailEdits: { to: 'dana@acme.io', subject: 'Pricing', body: 'Hi Dana, the pricing is attached.', attachment_tokens: [] }, calendarEdits: null }
    ]);
    expect(act.sendPhase).toBe('sent');
    await vi.advanceTimersByTimeAsync(1_300);
    expect(notch.s.actPreview).toBeNull();
  });

  it('keeps the draft of a send the native side may retry and drops it otherwise', async () => {
    const refused = contractAnswer('voro_act_confirm#gate_refused_retained').answer;
    const nothing = contractAnswer('voro_act_confirm#nothing_pending').answer;
    await setUp(['act_automation'], { voro_act_confirm: [refused, nothing] });
    act.applyPreview({ email: { to: 'dana@acme.io', body: 'Hi', drive_attachment: 'Deck.pdf' } });
    expect(act.preview?.email?.drive_attachment).toEqual({ file_name: 'Deck.pdf' });
    act.drafts = [{ title: 'x', start: '', shownStart: '', duration: 30, attendees: '', addMeet: false }];
    let confirmed = act.confirmAction();
    await vi.advanceTimersByTimeAsync(10);
    await confirmed;
    expect([act.sendPhase, act.retryable, act.drafts.length]).toEqual(['error', true, 1]);
    confirmed = act.tryAgain();
    await vi.advanceTimersByTimeAsync(10);
    await confirmed;
    expect([act.sendPhase, act.retryable, act.drafts.length]).toEqual(['error', false, 0]);
  });

  it('sends the calendar card as edited under the keys the command reads', async () => {
    const edited = commandContract('voro_act_confirm').cases.calendar_edited;
    await setUp(['act_automation'], { voro_act_confirm: contractAnswer('voro_act_confirm#calendar_edited').answer });
    act.applyPreview({ summary: 'Sync', calendars: [{ title: 'Sync', start_iso: '2026-03-06T15:00:00Z', duration_minutes: 30, attendees: ['dana@acme.io'], add_meet: true }] });
    act.drafts = [{ title: 'Sync 2', start: '2026-03-07T09:30', shownStart: '2026-03-06T15:00', duration: 45, attendees: 'dana@acme.io', addMeet: false }];
    const confirmed = act.confirmAction();
    await vi.advanceTimersByTimeAsync(10);
    await confirmed;
    const [card] = edited.args!.calendarEdits as Record<string, unknown>[];
    // The start carries this machine's offset; the contract's is the one the service reproduction used.
    const sentCard = { ...card, startIso: expect.stringMatching(/^2026-03-07T09:30:00[+-]\d\d:\d\d$/) };
    expect(fake.callsOf('voro_act_confirm')).toEqual([{ ...edited.args, calendarEdits: [sentCard] }]);
  });

  it('tells a calendar step the provider has not confirmed as pending, never as created', async () => {
    const pending = resultOf('voro_act_confirm#calendar_pending') as string;
    await setUp(['act_automation'], {
      voro_act_confirm: contractAnswer('voro_act_confirm#calendar_pending').answer,
      notch_open_workspace: quiet
    });
    act.applyPreview({ summary: 'Call', calendars: [{ title: 'Call with Jane Doe', start_iso: '2026-12-17T20:00:00Z', duration_minutes: 30, attendees: ['jane@acme.io'], add_meet: true }] });
    const confirmed = act.confirmAction();
    await flush();
    await confirmed;
    expect(notch.s.actResult).toBe(pending);
    expect(fake.callsOf('notch_open_workspace')).toEqual([]);
    expect([notch.s.actPreview, act.drafts.length]).toEqual([null, 0]);
  });

  it('says an e-mail Gmail kept as a draft was not sent', async () => {
    const draft = contractAnswer('voro_act_confirm#email_draft').answer;
    await setUp(['act_automation'], { voro_act_confirm: draft });
    act.applyPreview({ summary: 'Email Dana', email: { to: 'dana@acme.io', subject: 'Pricing', body: 'Hi Dana' } });
    const confirmed = act.confirmAction();
    await flush();
    await confirmed;
    expect(act.sendPhase).toBe('error');
    expect(notch.s.error).toBe((draft as { error: { message: string } }).error.message);
  });

  it('drafts an answer to a scheduling reply and opens it as an e-mail to its sender', async () => {
    const drafted = commandContract('home_draft_reply').cases.scheduling_reply;
    await setUp(['act_automation'], {
      home_draft_reply: contractAnswer('home_draft_reply#scheduling_reply').answer,
      voro_act_compose_email: { result: { summary: 'Compose email', email: { to: '', subject: '', body: '' } } }
    });
    notch.s.schedulingReply = readSchedulingReplies(resultOf('scheduling_list_replied#conflict'))[0];
    const drafting = act.draftReplyToReply();
    await flush();
    await drafting;
    expect(fake.callsOf('home_draft_reply')).toEqual([drafted.args]);
    expect(notch.s.schedulingReply).toBeNull();
    expect([act.card, act.to, act.subject, act.body]).toEqual(['email', 'dana@acme.io', 'Re: Acme <> Voro: Demo', 'Hi Dana,\n\nTuesday at 10 is booked. Talk then.']);
  });

  it('plans the follow-up meeting a saved call offers with its contact', async () => {
    const followUp = commandContract('voro_scheduling_post_call_followup').cases.after_call;
    await setUp(['act_automation', 'scheduling_act'], {
      voro_scheduling_post_call_followup: contractAnswer('voro_scheduling_post_call_followup#after_call').answer
    });
    const detail = resultOf('live_call_detail#with_participants') as Record<string, unknown>;
    // The note is the call's first next step, never its title; a call without one sends none.
    const summarised = { ...detail, summary: { payload: { next_steps: ['  ', 'Send the pilot quote', 'Book the security review'] } } };
    const saved = buildCloseLoopModel(summarised, [], []);
    expect(saved.meetAgain).toEqual({ name: 'Dana Reyes', email: 'dana@acme.io', topic: 'Send the pilot quote' });
    const planning = act.scheduleFollowUp(saved.meetAgain!);
    await flush();
    await planning;
    expect(fake.callsOf('voro_scheduling_post_call_followup')).toEqual([followUp.args]);
    expect(act.drafts.map((draft) => draft.title)).toEqual(['Call with Dana Reyes']);

    const bare = buildCloseLoopModel(detail, [], []).meetAgain!;
    const again = act.scheduleFollowUp(bare);
    await flush();
    await again;
    expect(fake.callsOf('voro_scheduling_post_call_followup')[1]).toEqual({ contactEmail: 'dana@acme.io', contactName: 'Dana Reyes', contextNote: null });
  });

  it('goes straight to the form for one update candidate and asks which for two', async () => {
    vi.stubEnv('TZ', 'Europe/Berlin');
    await setUp(['act_automation'], { voro_act_calendar_update: { result: 'Meeting updated.' } });
    act.applyPreview({ summary: 'Move the sync', calendar_update: { candidates: [candidate('a')], requested_start_iso: '2026-03-04T15:30:00+01:00' } });
    expect(act.card).toBe('general');
    expect(act.updateForm).toMatchObject({ title: 'Sync a', start: '2026-03-04T15:30', duration: 45, attendees: 'dana@acme.io', addMeet: true });
    act.applyPreview({ summary: 'Move the sync', calendar_update: { candidates: [candidate('a'), candidate('b')] } });
    expect(act.card).toBe('pick_update');
    act.chooseUpdate(act.preview!.calendar_update!.candidates[1]);
    expect(act.card).toBe('general');
    // The meeting's own start (10:00 UTC) in local time; saved untouched, it does not move.
    expect(act.updateForm?.start).toBe('2026-03-03T11:00');
    act.updateForm!.title = 'Sync b, renamed';
    const saved = act.saveUpdate();
    await flush();
    await saved;
    expect(fake.callsOf('voro_act_calendar_update')).toMatchObject([{ eventId: 'b', title: 'Sync b, renamed', startIso: null }]);
    vi.unstubAllEnvs();
  });

  it('moves a meeting to the requested time as planned while the card still shows it', async () => {
    await setUp(['act_automation'], { voro_act_calendar_update: { result: 'Meeting updated.' } });
    act.applyPreview({ summary: 'Move the sync', calendar_update: { candidates: [candidate('a')], requested_start_iso: '2026-03-04T15:30:00Z' } });
    expect(act.updateForm?.start).toBe('2026-03-04T15:30');
    const saved = act.saveUpdate();
    await flush();
    await saved;
    expect(fake.callsOf('voro_act_calendar_update')).toMatchObject([{ eventId: 'a', startIso: '2026-03-04T15:30:00Z' }]);
  });

  it('drops a plan answer once a newer request started', async () => {
    await setUp(['act_automation'], {
      voro_act_plan: [
        { result: { summary: 'First', email: { body: 'old' } }, afterMs: 200 },
        { result: { summary: 'Second', drive: { file_name: 'deck.pdf' } }, afterMs: 10 }
      ]
    });
    const first = act.planAction('email Dana');
    const second = act.planAction('share the deck');
    await vi.advanceTimersByTimeAsync(300);
    await Promise.all([first, second]);
    expect(act.preview?.summary).toBe('Second');
    expect(notch.s.busy).toBe(false);
  });

  it('asks for a time when a reply has none to book', async () => {
    await setUp(['act_automation', 'scheduling_act'], {
      voro_scheduling_check_replies: quiet,
      scheduling_list_replied: { result: [{ proposal_id: 'p1', recipient_name: 'Dana', recipient_email: 'dana@acme.io', slots: [] }] }
    });
    const opened = act.openReply('p1');
    await flush();
    await opened;
    expect(act.reply?.proposal_id).toBe('p1');
    expect(notch.pill).toBe('confirm');
    act.replyForm.start = '';
    await act.book();
    expect(notch.s.error).toBe(ActText.pickTime);
    expect(fake.callsOf('voro_act_scheduling_book')).toEqual([]);
  });

  it('books the slot a reply chose, as the card shows it, when the reply names no start of its own', async () => {
    const slot = (start: string, label: string) => ({ start_iso: start, end_iso: start, label });
    const slots = [slot('2027-03-16T09:00:00-04:00', 'Tue 13:00 UTC'), slot('2027-03-16T10:00:00-04:00', 'Tue 14:00 UTC')];
    await setUp(['act_automation', 'scheduling_act'], {
      voro_scheduling_check_replies: quiet,
      scheduling_list_replied: {
        result: [{ proposal_id: 'p1', recipient_name: 'Dana', recipient_email: 'dana@acme.io', slots, slot_index: 1, selected_start_iso: null }]
      },
      voro_act_scheduling_book: { result: 'Invite sent to Dana.' }
    });
    const opened = act.openReply('p1');
    await flush();
    await opened;
    const booked = act.book();
    await flush();
    await booked;
    expect(fake.callsOf('voro_act_scheduling_book')).toMatchObject([{ startIso: '2027-03-16T10:00:00-04:00' }]);
  });

  it('says a reply booked before is booked when it is opened again, once the service no longer lists it', async () => {
    const slots = [{ start_iso: '2027-03-16T10:00:00-04:00', end_iso: '2027-03-16T10:30:00-04:00', label: 'Tue 14:00 UTC' }];
    const listed = { proposal_id: 'p1', recipient_name: 'Dana', recipient_email: 'dana@acme.io', slots, slot_index: 0, selected_start_iso: null };
    await setUp(['act_automation', 'scheduling_act'], {
      voro_scheduling_check_replies: quiet,
      scheduling_list_replied: { result: [listed] },
      voro_act_scheduling_book: { result: 'Invite sent to Dana.' }
    });
    const opened = act.openReply('p1');
    await flush();
    await opened;
    const booked = act.book();
    await flush();
    await booked;
    expect(notch.s.actResult).toBe('Invite sent to Dana.');

    // The service drops a booked reply from the replies; the inbox row that offered it may still be on screen.
    fake.script({ scheduling_list_replied: { result: [] } });
    const again = act.openReply('p1');
    await flush();
    await again;
    expect(notch.s.error).toBe(ActText.replyBooked);
    // A reply this page never booked is still one it could not load.
    const unknown = act.openReply('p2');
    await flush();
    await unknown;
    expect(notch.s.error).toBe(ActText.replyNotFound);
  });

  it('says a reply booked before a restart is booked when its row is opened again', async () => {
    const slots = [{ start_iso: '2027-03-16T10:00:00-04:00', end_iso: '2027-03-16T10:30:00-04:00', label: 'Tue 14:00 UTC' }];
    const listed = { proposal_id: 'p1', recipient_name: 'Dana', recipient_email: 'dana@acme.io', slots, slot_index: 0, selected_start_iso: null };
    await setUp(['act_automation', 'scheduling_act'], {
      voro_scheduling_check_replies: quiet,
      scheduling_list_replied: { result: [listed] },
      voro_act_scheduling_book: { result: 'Invite sent to Dana.' }
    });
    const opened = act.openReply('p1');
    await flush();
    await opened;
    const booked = act.book();
    await flush();
    await booked;

    // The program starts again: a new page, the service no longer lists the reply, the inbox row still offers it.
    notch.tearDown();
    fake.script({ scheduling_list_replied: { result: [] } });
    notch = new NotchPage();
    act = new ActFlow(notch);
    act.install();
    const again = act.openReply('p1');
    await flush();
    await again;
    expect(notch.s.error).toBe(ActText.replyBooked);
  });

  it('asks for the time in the user\'s own zone when the chosen slot told an instant that cannot be known', async () => {
    const slots = [
      { start_iso: '', end_iso: '', label: 'Fri Nov 5 10:00 AM ET' },
      { start_iso: '2027-11-05T19:30:00+05:30', end_iso: '2027-11-05T20:00:00+05:30', label: 'Fri Nov 5 10:00 AM EDT (GMT-4)' }
    ];
    await setUp(['act_automation', 'scheduling_act'], {
      voro_scheduling_check_replies: quiet,
      scheduling_list_replied: {
        result: [{ proposal_id: 'p1', recipient_name: 'Dana', recipient_email: 'dana@acme.io', slots, slot_index: 0, selected_start_iso: '' }]
      },
      voro_act_scheduling_book: { result: 'Invite sent to Dana.' }
    });
    const opened = act.openReply('p1');
    await flush();
    await opened;
    expect(act.replyNeedsForm).toBe(true);
    expect(act.replyForm.start).toBe('');
    // Nothing is booked at a guess, nor at another slot's time.
    await act.book();
    expect(notch.s.error).toBe(ActText.pickTime);
    expect(fake.callsOf('voro_act_scheduling_book')).toEqual([]);

    act.replyForm.start = '2027-11-05T19:30';
    const booked = act.book();
    await flush();
    await booked;
    const [call] = fake.callsOf('voro_act_scheduling_book') as { startIso: string }[];
    expect(call.startIso.startsWith('2027-11-05T19:30:00')).toBe(true);
  });

  it('queues a review-prepared e-mail through its review update, with the id kept inside the path', async () => {
    await setUp(['act_automation'], {
      voro_act_compose_email: { result: { email: { to: '', subject: '', body: '' } } },
      crm_api: {
        byArgs: [
          { args: { method: 'PATCH', path: '/v1/review/updates/r%2F..%3Fx' }, answer: quiet },
          { args: { method: 'POST', path: '/v1/review/updates/r%2F..%3Fx/apply' }, answer: { result: { status: 'applied' } } }
        ]
      }
    });
    const composed = act.composeEmail({ to: 'kim@acme.io', subject: 'Renewal', body: 'Hi Kim', reviewProposalId: ' r/..?x ' });
    await flush();
    await composed;
    expect([act.to, act.subject, act.body]).toEqual(['kim@acme.io', 'Renewal', 'Hi Kim']);
    const confirmed = act.confirmAction();
    await vi.advanceTimersByTimeAsync(500);
    await confirmed;
    expect(fake.callsOf('crm_api')[1]).toEqual({
      method: 'POST',
      path: '/v1/review/updates/r%2F..%3Fx/apply',
      body: { email_confirmation: { subject: 'Renewal', body: 'Hi Kim' } }
    });
    expect(act.sendPhase).toBe('queued');
  });
});
