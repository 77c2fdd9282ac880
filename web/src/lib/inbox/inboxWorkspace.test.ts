import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative, type FakeScenario } from '../../../tests/fake-native';
import { commandContract, contractAnswer, scenarioFromContracts } from '../../../tests/contracts';
import { InboxTiming, InboxWorkspace, REPLY_PENDING, UNREADABLE_FIRST_INBOX_TEXT, UNREADABLE_INBOX_TEXT } from './inboxWorkspace.svelte';
import { writeInboxDraft } from './loopModel';

const NOW = Date.parse('2026-03-02T09:11:00Z');

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
});
afterEach(() => {
  vi.useRealTimers();
});

async function drain(): Promise<void> {
  for (let turn = 0; turn < 40; turn += 1) await vi.advanceTimersByTimeAsync(1);
}

async function open(scenario: FakeScenario): Promise<{ fake: FakeNative; inbox: InboxWorkspace }> {
  const fake = installFakeNative(scenario);
  const inbox = new InboxWorkspace();
  void inbox.loadSegment('inbox');
  await drain();
  return { fake, inbox };
}

const inboxPage = (extra: FakeScenario['commands'] = {}) =>
  scenarioFromContracts(['inbox_command_stack#inbox_five'], { ui_log: { result: null }, ...extra });
const rowOf = (inbox: InboxWorkspace, id: string) => inbox.page!.rows.find((row) => row.id === id)!;

describe('inbox workspace', () => {
  it('keeps its rows and says so while the answers cannot be read, then shows the rows of the next one it can read', async () => {
    const { fake, inbox } = await open(inboxPage());
    const ids = () => inbox.page!.rows.map((row) => row.id);
    const before = ids();
    const refused = { error: 'http: error decoding response body' };
    fake.script({ inbox_command_stack: refused, inbox_sync_now: refused });
    void inbox.sync(false);
    await drain();
    expect(ids()).toEqual(before);
    expect(inbox.unreadableNotice).toBe(UNREADABLE_INBOX_TEXT);
    expect(inbox.error).toBe('');
    await vi.advanceTimersByTimeAsync(InboxTiming.retryMs);
    await drain();
    expect(inbox.unreadableNotice).toBe(UNREADABLE_INBOX_TEXT);
    // Said once in the log for the run of refusals, not at every retry.
    expect(fake.callsOf('ui_log').filter((args) => String(args.message).includes('answer refused'))).toHaveLength(1);

    const answered = contractAnswer('inbox_command_stack#answered_proposal').answer;
    fake.script({ inbox_command_stack: answered, inbox_sync_now: answered });
    await vi.advanceTimersByTimeAsync(InboxTiming.retryMs);
    await drain();
    expect(ids()).toEqual(['loop-dana-times']);
    expect(inbox.unreadableNotice).toBe('');
  });

  it('says plainly that the first inbox could not be read, until a sync brings its rows', async () => {
    const { fake, inbox } = await open({ commands: { inbox_command_stack: { error: 'http: error decoding response body' }, ui_log: { result: null } } });
    expect(inbox.page).toBeNull();
    expect(inbox.error).toBe(UNREADABLE_FIRST_INBOX_TEXT);

    fake.script({ inbox_sync_now: contractAnswer('inbox_command_stack#answered_proposal').answer });
    void inbox.sync(false);
    await drain();
    expect(inbox.page!.rows.map((row) => row.id)).toEqual(['loop-dana-times']);
    expect(inbox.error).toBe('');
  });

  it('puts a row whose mark-done failed back in its place with the failure', async () => {
    const { inbox } = await open(inboxPage({ inbox_loop_action: contractAnswer('inbox_loop_action#failed').answer }));
    const ids = () => inbox.page!.rows.map((row) => row.id);
    const before = ids();
    const done = inbox.markDone(rowOf(inbox, 'loop-handoff'));
    expect(ids()).not.toContain('loop-handoff');
    expect(inbox.undoLabel).toBe('Marked done');
    await drain();
    await done;
    expect(ids()).toEqual(before);
    expect(inbox.mailboxError).toBe('Mailbox action failed: Gmail refused the change');
    expect(inbox.undoLabel).toBe('');
  });

  it('offers undo for eight seconds; the key does nothing inside the reply box', async () => {
    const { fake, inbox } = await open(inboxPage({ inbox_loop_action: { result: { ok: true } } }));
    void inbox.markDone(rowOf(inbox, 'loop-handoff'));
    await drain();
    const textarea = document.createElement('textarea');
    document.body.append(textarea);
    const typed = new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true });
    Object.defineProperty(typed, 'target', { value: textarea });
    expect(inbox.handleKey(typed)).toBe(false);
    expect(inbox.handleKey(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true }))).toBe(true);
    await drain();
    expect(inbox.page!.rows.map((row) => row.id)).toContain('loop-handoff');
    expect(fake.callsOf('inbox_loop_action').map((args) => args.action)).toEqual(['mark_done', 'reopen']);

    void inbox.markDone(rowOf(inbox, 'loop-handoff'));
    await drain();
    await vi.advanceTimersByTimeAsync(InboxTiming.undoMs);
    expect(inbox.undoRecord).toBeNull();
    expect(inbox.undoLabel).toBe('');
  });

  it('keeps failed rows of a bulk archive selected and offers to retry them', async () => {
    const failing = new Set(['loop-meeting', 'loop-news']);
    const { inbox } = await open(
      inboxPage({
        inbox_loop_action: {
          byArgs: [
            ...[...failing].map((loopId) => ({ args: { loopId, action: 'mark_done' }, answer: { error: 'Gmail refused the change' } })),
            { args: { action: 'mark_done' }, answer: { result: { ok: true } } }
          ]
        },
        // Where attention decisions are off, a row with one is marked done by the plain loop action.
        inbox_attention_mark_done: contractAnswer('inbox_attention_mark_done#feature_disabled').answer
      })
    );
    for (const row of inbox.page!.rows) inbox.select(row, true);
    expect(inbox.selection.size).toBe(5);
    inbox.askArchive();
    expect(inbox.bulkConfirm).toBe(true);
    void inbox.archiveSelected();
    await drain();
    expect([...inbox.selection].sort()).toEqual([...failing].sort());
    expect(inbox.bulkResult).toMatchObject({ attempted: 5, succeeded: 3, failed: 2 });
    expect(inbox.page!.rows.map((row) => row.id).sort()).toEqual([...failing].sort());
  });

  it('refuses the 101st selection', async () => {
    const rows = Array.from({ length: 101 }, (_, index) => ({ id: `l${index}`, sender_display: 'S', segment: 'now' }));
    const { inbox } = await open({ commands: { inbox_command_stack: { result: { rows, connected: true, synced_at: '2026-03-02T09:10:00Z' } } } });
    for (const row of inbox.page!.rows) inbox.select(row, true);
    expect(inbox.selection.size).toBe(100);
    expect(inbox.bulkError).toBe('Select up to 100 loaded messages at a time.');
  });

  it('ends a rebuild once the service covered a mailbox without mail', async () => {
    const { fake, inbox } = await open(
      scenarioFromContracts(['inbox_command_stack#inbox_five', 'inbox_command_stack#rebuilding', 'inbox_command_stack#empty_complete'])
    );
    inbox.resetForProviderRebuild();
    await drain();
    expect(inbox.rebuilding).toBe(true);
    inbox.pollTick();
    await drain();
    inbox.pollTick();
    expect(inbox.rebuilding).toBe(false);
    expect(inbox.page).toMatchObject({ rows: [], coverage_complete: true });
    expect(fake.callsOf('inbox_command_stack').length).toBe(3);
  });

  it('shows the cached draft as a ghost, hides it while typing, and takes it with Tab', async () => {
    const { fake, inbox } = await open(
      inboxPage({
        inbox_draft_reply: { result: { body: 'Thanks Dana — quote attached.' } },
        inbox_thread: contractAnswer('inbox_thread#html_and_plain').answer,
        home_send_reply: contractAnswer('home_send_reply#sent').answer
      })
    );
    // The prefetch pass fetched the reply row's draft.
    await vi.advanceTimersByTimeAsync(InboxTiming.prefetchDelayMs);
    await drain();
    const row = rowOf(inbox, 'loop-reply');
    void inbox.startReply(row);
    expect(inbox.compose(row.id)).toMatchObject({ composing: true, ghostVisible: true, ghost: 'Thanks Dana — quote attached.' });
    await drain();
    inbox.input(row.id, 'Hi');
    expect(inbox.compose(row.id).ghostVisible).toBe(false);
    inbox.input(row.id, '');
    expect(inbox.compose(row.id).ghostVisible).toBe(true);
    inbox.acceptGhost(row.id);
    expect(inbox.compose(row.id).body).toBe('Thanks Dana — quote attached.');
    expect(inbox.compose(row.id).recipientsTo.map((recipient) => recipient.email)).toEqual(['dana@acme.com']);

    void inbox.sendReply(row);
    await drain();
    expect(fake.callsOf('home_send_reply')).toEqual([commandContract('home_send_reply').cases.sent.args]);
    await vi.advanceTimersByTimeAsync(InboxTiming.sentMs);
    expect(inbox.page!.rows.map((entry) => entry.id)).not.toContain('loop-reply');
  });

  it('keeps a reply Gmail has not confirmed in the list and says its send status is pending', async () => {
    for (const [answer, pending] of [
      ['draft', false],
      ['queued', true]
    ] as const) {
      const { fake, inbox } = await open(
        inboxPage({
          inbox_thread: contractAnswer('inbox_thread#html_and_plain').answer,
          home_send_reply: contractAnswer(`home_send_reply#${answer}`).answer
        })
      );
      const row = rowOf(inbox, 'loop-reply');
      void inbox.startReply(row);
      await drain();
      inbox.input(row.id, 'Thanks Dana — quote attached.');
      void inbox.sendReply(row);
      await drain();
      expect(fake.callsOf('home_send_reply').length).toBe(1);
      if (pending) {
        expect(inbox.undoLabel).toBe(REPLY_PENDING);
        expect(inbox.compose(row.id).composing).toBe(false);
      } else {
        // Kept as a draft: not sent, the reply stays open with what Gmail did.
        expect(inbox.error).toBe((contractAnswer('home_send_reply#draft').answer as { error: string }).error);
        expect(inbox.compose(row.id).body).toBe('Thanks Dana — quote attached.');
      }
      await vi.advanceTimersByTimeAsync(InboxTiming.sentMs);
      expect(inbox.page!.rows.map((entry) => entry.id)).toContain('loop-reply');
      inbox.dispose();
    }
  });

  it('asks for a recipient when every one was removed', async () => {
    const { inbox } = await open(inboxPage({ inbox_thread: contractAnswer('inbox_thread#html_and_plain').answer }));
    const row = rowOf(inbox, 'loop-meeting');
    writeInboxDraft(row.id, 'Wednesday works');
    void inbox.startReply(row);
    await drain();
    for (const recipient of inbox.compose(row.id).recipientsTo) inbox.removeRecipient(row.id, 'to', recipient.id);
    await inbox.sendReply(row);
    expect(inbox.error).toBe('Add at least one recipient.');
  });

  it('tells its owner the reply is closed when the inbox goes away with one open, and only then', async () => {
    installFakeNative(inboxPage({ inbox_thread: contractAnswer('inbox_thread#html_and_plain').answer }));
    const reported: boolean[] = [];
    const withReply = new InboxWorkspace({ onComposeOpenChange: (open) => reported.push(open) });
    void withReply.loadSegment('inbox');
    await drain();
    void withReply.startReply(rowOf(withReply, 'loop-meeting'));
    await drain();
    expect(reported.at(-1)).toBe(true);
    withReply.dispose();
    expect(reported.at(-1)).toBe(false);

    const quiet: boolean[] = [];
    const withoutReply = new InboxWorkspace({ onComposeOpenChange: (open) => quiet.push(open) });
    void withoutReply.loadSegment('inbox');
    await drain();
    withoutReply.dispose();
    expect(quiet).toEqual([]);
  });
});
