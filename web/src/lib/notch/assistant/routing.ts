/**
 * What a typed or spoken request is: a question for the service ("ask") or a request to act. Every word list is
 * data; "later" means later in the same sentence (no . ? ! in between), and words match whole, ignoring case.
 */

export interface RouteFlags {
  actAutomation: boolean;
  schedulingAct: boolean;
}

export type Route = 'act' | 'ask';

const words = (list: readonly string[]) => `(?<![\\w'])(?:${list.map((word) => word.replace(/[-\s]/g, (c) => (c === ' ' ? '\\s+' : c))).join('|')})(?![\\w'])`;

/** `first` and, later in the same sentence, `later`. */
const laterIn = (first: readonly string[], later: readonly string[]) => new RegExp(`${words(first)}[^.?!]*?${words(later)}`, 'i');
const anyOf = (list: readonly string[]) => new RegExp(words(list), 'i');
const startsWith = (list: readonly string[]) => new RegExp(`^${words(list)}`, 'i');

const QUESTION_WORDS = ['what', 'who', 'where', 'when', 'why', 'how', 'which', 'is', 'are', 'was', 'were', 'does', 'did'];
const MEETING_THINGS = ['meeting', 'call', 'sync', 'demo', 'chat', 'invite'];
const SCHEDULING_VERBS = ['sch', 'sched', 'schedule', 'book', 'arrange', 'move', 'reschedule', 'cancel', 'setup'];
const ARTICLE = '(?:(?:a|the|my)\\s+)?';

const SCHEDULING_RULES: RegExp[] = [
  laterIn(['send', 'invite'], ['meeting', 'call', 'invite', 'calendar']),
  laterIn(['meeting', 'call', 'invite'], ['to']),
  laterIn(SCHEDULING_VERBS, [...MEETING_THINGS, 'calendar', 'time']),
  new RegExp(`(?<!\\w)set\\s+(?:up\\s+)?${ARTICLE}${words(MEETING_THINGS)}`, 'i'),
  new RegExp(`(?<!\\w)set\\s+${ARTICLE}${words(MEETING_THINGS)}\\s+up(?!\\w)`, 'i'),
  laterIn(['set up'], [...MEETING_THINGS, 'calendar', 'time']),
  laterIn(MEETING_THINGS, ['with']),
  /(?<!\w)on\s+(?:the|my)\s+calendar(?!\w)/i,
  /(?<!\w)block\s+time(?!\w)/i,
  new RegExp(`(?<!\\w)get\\s+${ARTICLE}${words(['meeting', 'call', 'sync', 'demo'])}[^.?!]*?${words(['set up', 'on', 'with'])}`, 'i')
];

const EMAIL_VERBS = ['send', 'email', 'mail', 'compose', 'draft', 'write'];
const EMAIL_RULES: RegExp[] = [
  laterIn(EMAIL_VERBS, ['email', 'mail', 'message', 'note']),
  laterIn(['send', 'email', 'mail'], ['myself', 'to me'])
];
const EMAIL_START = startsWith(EMAIL_VERBS);
const EMAIL_WORDS = anyOf(['email', 'mail', 'myself', 'me']);

const POLITE_VERBS = ['send', 'create', 'schedule', 'book', 'update', 'add', 'set', 'move', 'fix', 'draft', 'write', 'make', 'email', 'invite', 'cancel', 'log', 'record', 'bump', 'link'];
const HEY_VERBS = ['send', 'create', 'schedule', 'book', 'update', 'add', 'set', 'move', 'fix', 'draft', 'email', 'invite', 'cancel', 'log', 'bump', 'link', 'shoot', 'ping'];

const ACTION_RULES: RegExp[] = [
  laterIn(['shoot', 'ping', 'buzz', 'drop'], ['email', 'note', 'message', 'line']),
  laterIn(['ping', 'buzz'], ['about']),
  anyOf(['reach out']),
  /(?<!\w)follow[\s-]up(?!\w)/i,
  laterIn(['bump', 'advance', 'push'], ['to']),
  laterIn(['add', 'log', 'record'], ['crm', 'pipeline', 'note', 'task', 'activity', 'deal']),
  laterIn(['fix', 'correct'], ['name', 'spelling', 'email', 'phone', 'title', 'stage']),
  laterIn(['link', 'associate'], ['to']),
  laterIn(['tell'], ['know', 'that', 'about', "i'll", "we'll"]),
  new RegExp(`(?<!\\w)hey(?!\\w)[^,]{0,20},\\s*${words(HEY_VERBS)}`, 'i'),
  laterIn(['mark'], ['as', 'it', 'them']),
  anyOf(['new contact']),
  startsWith(['note for']),
  new RegExp(`${words(['can you', 'could you', 'please'])}.{0,15}?${words(POLITE_VERBS)}`, 'i'),
  /[^\s@]+@[^\s@]+\.[^\s@]+/
];

export const LEADING_ACTION_VERBS = [
  'open', 'close', 'quit', 'exit', 'launch', 'start', 'stop', 'send', 'click', 'type', 'write', 'create', 'delete', 'remove',
  'move', 'copy', 'paste', 'select', 'drag', 'scroll', 'go to', 'navigate', 'switch', 'reply', 'forward', 'compose',
  'download', 'upload', 'save', 'export', 'import', 'rename', 'duplicate', 'format', 'find', 'replace', 'undo', 'redo',
  'print', 'share', 'post', 'play', 'pause', 'skip', 'set', 'enable', 'disable', 'toggle', 'fill', 'submit', 'sign in',
  'log in', 'sign out', 'log out', 'make', 'build', 'generate', 'add', 'insert', 'edit', 'update', 'change', 'convert',
  'resize', 'minimize', 'maximize', 'hide', 'show', 'book', 'schedule', 'draft', 'fix', 'correct', 'cancel', 'email',
  'invite', 'bump', 'advance', 'link', 'assign', 'associate', 'connect', 'log', 'record', 'archive', 'tag', 'merge',
  'drop', 'push', 'complete', 'reopen', 'unlink', 'arrange', 'mark', 'reschedule', 'remind', 'block', 'note'
];
const LEADING_ACTION = startsWith(LEADING_ACTION_VERBS);
const QUESTION_START = startsWith(QUESTION_WORDS);

const normalise = (text: string) => text.toLowerCase().trim();

export function isSchedulingRequest(text: string): boolean {
  const t = normalise(text);
  return !QUESTION_START.test(t) && SCHEDULING_RULES.some((rule) => rule.test(t));
}

export function isEmailRequest(text: string): boolean {
  const t = normalise(text);
  if (isSchedulingRequest(t)) return false;
  return EMAIL_RULES.some((rule) => rule.test(t)) || (EMAIL_START.test(t) && EMAIL_WORDS.test(t));
}

export function isActionRequest(text: string): boolean {
  const t = normalise(text);
  return ACTION_RULES.some((rule) => rule.test(t));
}

export function routeRequest(text: string, flags: RouteFlags): Route {
  const t = normalise(text);
  if (flags.actAutomation && isEmailRequest(t)) return 'act';
  const scheduling = isSchedulingRequest(t);
  if (flags.schedulingAct && scheduling) return 'act';
  if (flags.actAutomation && (scheduling || isActionRequest(t) || LEADING_ACTION.test(t))) return 'act';
  return 'ask';
}

const BARE_EMAIL_COMMANDS = new Set(['email', 'mail', 'compose', 'compose email', 'send email', 'draft email', 'new email', 'write email']);

/** The whole request is only "write an e-mail": the compose opens empty. */
export function isBareEmailCommand(text: string): boolean {
  return BARE_EMAIL_COMMANDS.has(normalise(text).replace(/\s+/g, ' '));
}

/** The chat's text as sent: every "@" that starts a word dropped, trimmed. */
export function chatRequestText(input: string): string {
  return input.replace(/(^|\s)@+(?=\S)/g, '$1').trim();
}

const CITATION_WORDS = anyOf(['call', 'calls', 'meeting', 'deal', 'jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec']);

/** The parenthesised parts of an answer that point at the user's CRM history (at most three). */
export function citations(answer: string): string[] {
  const found: string[] = [];
  for (const match of answer.matchAll(/\(([^()]*)\)/g)) {
    const part = match[1].trim();
    if (part.length < 2 || part.length > 48 || !CITATION_WORDS.test(part) || found.includes(part)) continue;
    found.push(part);
    if (found.length === 3) break;
  }
  return found;
}

const HELP_QUESTIONS = ['what can i use', 'what can voro', 'how do i use', 'how to use', 'what does voro', 'how does voro', 'connect ', 'agents tab', 'review queue'];
const FOLLOW_UP_TOPICS = [/follow[\s-]?up/, /email/, /schedule/, /meeting/, /call with/, /next step/, /contact/, /deal/, /draft/, /(?<!\w)ada(?!\w)/, /(^|\s)@\S/];

/** Whether "Draft follow-up" and "Schedule" are offered under an answer. */
export function offersFollowUps(answer: string, lastQuestion: string, actAutomation: boolean): boolean {
  if (!actAutomation || answer === '') return false;
  const question = lastQuestion.toLowerCase();
  if (HELP_QUESTIONS.some((phrase) => question.includes(phrase))) return false;
  return citations(answer).length > 0 || FOLLOW_UP_TOPICS.some((topic) => topic.test(question));
}

/** The basis of a follow-up: the last question, else the answer's first sentence. */
export function followUpBasis(lastQuestion: string, answer: string): string {
  const question = lastQuestion.trim();
  if (question !== '') return question;
  const first = answer.trim().match(/^[^.?!]*[.?!]?/);
  return (first?.[0] ?? '').trim();
}

/** "Follow up: …" as the subject, or plain "Follow up" when the basis is long. */
export function followUpSubject(basis: string): string {
  return basis.length > 60 ? 'Follow up' : `Follow up: ${basis}`;
}

export const PLANNING_LINES = [
  { afterMs: 0, text: 'Planning…' },
  { afterMs: 4_000, text: 'Looking up recipient…' },
  { afterMs: 12_000, text: 'Still working…' }
] as const;

/** The thinking card's line. */
export function thinkingLine(input: {
  planningLine: string;
  drafting: boolean;
  requestLabel: string;
  chatInput: string;
  lastQuestion: string;
}): string {
  if (input.planningLine !== '') return input.planningLine;
  if (input.drafting) return 'Drafting reply…';
  const text = (input.requestLabel.trim() || input.chatInput.trim() || input.lastQuestion.trim()).trim();
  return text === '' ? 'Planning…' : `${text.slice(0, 48)}…`;
}
