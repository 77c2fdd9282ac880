import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import AskPanel from './AskPanel.svelte';
import { AskSession, askHistory, askPrompt, askThreadKey, threadPreview, type AskMessage } from './askSession.svelte';

const message = (id: string, role: AskMessage['role'], content: string, status: AskMessage['status'] = 'complete'): AskMessage => ({ id, role, content, status });
const inbox = (loopId: string) => ({ scope: 'inbox', label: 'Pricing', detail: 'Email thread', loopId });

describe('ask helpers', () => {
  it('pairs only answered questions, the last six', () => {
    expect(askHistory([message('u1', 'user', 'a'), message('a1', 'assistant', 'oops', 'error'), message('u2', 'user', ' b '), message('a2', 'assistant', ' B ')])).toEqual([
      { user: 'b', assistant: 'B' }
    ]);
    const many = Array.from({ length: 8 }, (_, index) => [message(`u${index}`, 'user', `q${index}`), message(`a${index}`, 'assistant', `r${index}`)]).flat();
    expect(askHistory(many).map((pair) => pair.user)).toEqual(['q2', 'q3', 'q4', 'q5', 'q6', 'q7']);
    expect(askHistory(many, 0)).toEqual([]);
  });

  it('names threads and prompts', () => {
    expect(threadPreview([message('a', 'assistant', 'hi'), message('u', 'user', '  Why?  ')])).toBe('Why?');
    expect(threadPreview([])).toBe('Untitled thread');
    expect(askThreadKey(inbox('loop-1'))).toBe('inbox:loop-1:Pricing');
    expect(askThreadKey({ scope: 'screen', label: 'Home', detail: '' })).toBe('screen::Home');
    expect([askPrompt({ scope: 'crm' }), askPrompt({ scope: 'custom' })]).toEqual(['Ask about a deal, person, account, or pipeline risk', 'custom']);
  });
});

describe('ask session', () => {
  it('keeps twenty archived threads, newest first', () => {
    const session = new AskSession();
    for (let index = 1; index <= 21; index += 1) {
      session.messages = [message(`u${index}`, 'user', `question ${index}`)];
      session.startNewThread();
    }
    expect(session.archivedThreads).toHaveLength(20);
    expect(session.archivedThreads[0].preview).toBe('question 21');
    expect(session.archivedThreads.at(-1)?.preview).toBe('question 2');
  });

  it('ignores a new thread while busy and never archives an empty thread on restore', () => {
    const session = new AskSession();
    session.messages = [message('u1', 'user', 'first')];
    session.startNewThread();
    session.messages = [message('u2', 'user', 'second')];
    session.busy = true;
    session.startNewThread();
    expect(session.messages).toHaveLength(1);
    session.busy = false;
    session.messages = [];
    session.restoreThread('thread-1');
    expect(session.messages.map((entry) => entry.content)).toEqual(['first']);
    expect(session.archivedThreads).toEqual([]);
  });

  it('archives the conversation of another inbox loop, and keeps the same loop’s', () => {
    const session = new AskSession();
    session.openWith(inbox('loop-1'), 'Inbox');
    session.messages = [message('u1', 'user', 'What do I owe them?')];
    const ticket = session.requestSequence;
    session.openWith(inbox('loop-1'), 'Inbox');
    expect([session.messages.length, session.requestSequence]).toEqual([1, ticket]);
    session.openWith(inbox('loop-2'), 'Inbox');
    expect(session.messages).toEqual([]);
    expect(session.requestSequence).toBe(ticket + 1);
    expect(session.archivedThreads.map((thread) => thread.context.loopId)).toEqual(['loop-1']);
    session.reset();
    expect([session.open, session.archivedThreads.length, session.requestSequence]).toEqual([false, 0, ticket + 2]);
  });
});

describe('ask panel', () => {
  it('submits a trimmed question, never a blank one or while busy', async () => {
    const onSubmit = vi.fn();
    const view = render(AskPanel, { props: { context: { scope: 'crm', label: 'Acme', detail: 'Account' }, onSubmit, draft: '  Which deals slip?  ' } });
    await fireEvent.keyDown(screen.getByLabelText('Ask Voro', { selector: 'textarea' }), { key: 'Enter' });
    await fireEvent.click(screen.getByRole('button', { name: 'Where is the pipeline at risk?' }));
    await view.rerender({ draft: '   ' });
    await fireEvent.keyDown(screen.getByLabelText('Ask Voro', { selector: 'textarea' }), { key: 'Enter' });
    await view.rerender({ draft: 'More', busy: true });
    await fireEvent.keyDown(screen.getByLabelText('Ask Voro', { selector: 'textarea' }), { key: 'Enter' });
    expect(onSubmit.mock.calls).toEqual([['Which deals slip?'], ['Where is the pipeline at risk?']]);
    expect(screen.getByText('Working through it')).toBeTruthy();
  });
});
