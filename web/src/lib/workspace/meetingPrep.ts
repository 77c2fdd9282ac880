import { isRecord } from '$lib/bridge/events';
import { premeetingNotesKey } from '$lib/storage/keys';
import { readText, removeKey, writeText } from '$lib/storage/localStore';
import { teamScopedKey } from '$lib/stores/teamScope';

/**
 * What the meeting prep view condenses out of a pre-call dossier: every text is cleaned first, and invitation
 * boilerplate or placeholder identities count as missing, so the view falls back instead of echoing them.
 */

const LOCALE = 'en-US';

export interface DossierFact {
  factKey: string;
  category: string;
  value: string;
  sourceLabel: string | null;
  sourceAt: string | null;
}

export interface DossierThread {
  subject: string | null;
  gist: string | null;
  lastTsMs: number | null;
  openLoop: boolean;
}

export interface PrepPerson {
  name: string | null;
  title: string | null;
  company: string | null;
  inCrm: boolean;
  contactProposalId: string | null;
  opener: string | null;
  lastCallSnippet: string | null;
  waitingOn: { who: string; ask: string | null } | null;
  rememberedFacts: DossierFact[];
  relationshipThread: DossierFact | null;
  threads: DossierThread[];
}

export interface PrepMeeting {
  id: string | null;
  title: string | null;
  description: string | null;
  startMs: number;
  endMs: number;
  attendees: { name: string | null; email: string | null }[];
}

export interface PrepBrief {
  priority: string | null;
  personSummary: string | null;
  companySummary: string | null;
  competitors: string[];
  questions: string[];
  confidence: string | null;
}

const ENTITIES: [RegExp, string][] = [
  [/&amp;/g, '&'],
  [/&quot;/g, '"'],
  [/&#39;/g, "'"],
  [/&#x27;/gi, "'"],
  [/&apos;/g, "'"],
  [/&nbsp;/g, ' ']
];

const BOILERPLATE = [
  "you're invited",
  'you are invited',
  'accept invite',
  'view event',
  'calendar invitation',
  'invitation from google calendar'
];
const PLACEHOLDER_IDENTITIES = ['user', 'unknown', 'n/a', 'none'];

/** The usable text, or null when nothing usable is left. */
export function cleanDossierText(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  let text = value;
  for (const [pattern, replacement] of ENTITIES) text = text.replace(pattern, replacement);
  text = text.replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim();
  const lower = text.toLowerCase();
  if (text === '' || BOILERPLATE.some((phrase) => lower.includes(phrase))) return null;
  return text;
}

function cleanIdentity(value: unknown): string | null {
  const text = cleanDossierText(value);
  return text && !PLACEHOLDER_IDENTITIES.includes(text.toLowerCase()) ? text : null;
}

const field = (record: Record<string, unknown>, key: string) => record[key];
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const finite = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function readFact(value: unknown): DossierFact | null {
  if (!isRecord(value)) return null;
  return {
    factKey: typeof value.factKey === 'string' ? value.factKey : '',
    category: typeof value.category === 'string' ? value.category : '',
    value: cleanDossierText(value.value) ?? '',
    sourceLabel: typeof value.sourceLabel === 'string' ? value.sourceLabel : null,
    sourceAt: typeof value.sourceAt === 'string' ? value.sourceAt : null
  };
}

const readFacts = (value: unknown) => list(value).map(readFact).filter((fact): fact is DossierFact => fact !== null);

export function readPrepPerson(value: unknown): PrepPerson | null {
  if (!isRecord(value)) return null;
  const waiting = field(value, 'waitingOn');
  return {
    name: cleanIdentity(value.name),
    title: cleanIdentity(value.title),
    company: cleanIdentity(value.company),
    inCrm: value.inCrm === true,
    contactProposalId: typeof value.contactProposalId === 'string' && value.contactProposalId !== '' ? value.contactProposalId : null,
    opener: cleanDossierText(value.opener),
    lastCallSnippet: cleanDossierText(value.lastCallSnippet),
    waitingOn: isRecord(waiting) ? { who: String(waiting.who ?? ''), ask: cleanDossierText(waiting.ask) } : null,
    rememberedFacts: readFacts(value.rememberedFacts),
    relationshipThread: readFact(value.relationshipThread),
    threads: list(value.threads).filter(isRecord).map((thread) => ({
      subject: cleanDossierText(thread.subject),
      gist: cleanDossierText(thread.gist),
      lastTsMs: typeof thread.lastTsMs === 'number' ? thread.lastTsMs : null,
      openLoop: thread.openLoop === true
    }))
  };
}

export function readPrepMeeting(value: unknown): PrepMeeting | null {
  if (!isRecord(value)) return null;
  return {
    id: typeof value.id === 'string' && value.id.trim() !== '' ? value.id : null,
    title: cleanDossierText(value.title),
    description: cleanDossierText(value.description),
    startMs: finite(value.startMs),
    endMs: finite(value.endMs),
    attendees: list(value.attendees)
      .filter(isRecord)
      .map((attendee) => ({
        name: typeof attendee.name === 'string' ? attendee.name : null,
        email: typeof attendee.email === 'string' ? attendee.email : null
      }))
  };
}

export function readPrepBrief(value: unknown): PrepBrief | null {
  if (!isRecord(value)) return null;
  const texts = (items: unknown) => list(items).map(cleanDossierText).filter((text): text is string => text !== null);
  return {
    priority: cleanDossierText(value.priority),
    personSummary: cleanDossierText(value.personSummary),
    companySummary: cleanDossierText(value.companySummary),
    competitors: texts(value.competitors),
    questions: texts(value.questions),
    confidence: typeof value.confidence === 'string' ? value.confidence : null
  };
}

const categoryIs = (fact: DossierFact, categories: string[]) => categories.includes(fact.category.toLowerCase());
const usable = (fact: DossierFact | null | undefined): fact is DossierFact => Boolean(fact && fact.value);

/** Timestamps under 10^12 are seconds. */
export const threadTimeMs = (ts: number | null) => (ts !== null && ts > 0 && ts < 1e12 ? ts * 1000 : ts);

export interface PrepView {
  personEmail: string | null;
  threadFact: DossierFact | null;
  otherFacts: DossierFact[];
  concernFact: DossierFact | null;
  decisionFact: DossierFact | null;
  latestThread: DossierThread | null;
  openQuestions: string[];
  openLoop: string | null;
  knownConcern: string | null;
  recentContext: string | null;
  recentContextSource: string | null;
}

export function prepView(person: PrepPerson, meeting: PrepMeeting | null): PrepView {
  const attendees = meeting?.attendees ?? [];
  const personName = (person.name ?? '').trim().toLowerCase();
  const attendee = attendees.find((entry) => (entry.name ?? '').trim().toLowerCase() === personName && personName !== '') ?? attendees[0];
  const facts = person.rememberedFacts.filter(usable);
  const threadFact = usable(person.relationshipThread)
    ? person.relationshipThread
    : (facts.find((fact) => categoryIs(fact, ['rapport'])) ?? null);
  const otherFacts = threadFact ? facts.filter((fact) => fact.factKey !== threadFact.factKey) : facts;
  const concernFact = facts.find((fact) => categoryIs(fact, ['objection', 'risk', 'pain'])) ?? null;
  const decisionFact = facts.find((fact) => categoryIs(fact, ['decision', 'stakeholder', 'next_step'])) ?? null;

  let latestThread: DossierThread | null = null;
  for (const thread of person.threads) {
    if (thread.gist && (latestThread === null || (thread.lastTsMs ?? 0) > (latestThread.lastTsMs ?? 0))) latestThread = thread;
  }

  const questions: string[] = [];
  const seen = new Set<string>();
  const candidates = [
    person.waitingOn?.ask ?? null,
    ...facts.filter((fact) => categoryIs(fact, ['question'])).map((fact) => fact.value),
    ...person.threads.filter((thread) => thread.openLoop).map((thread) => thread.gist ?? thread.subject)
  ];
  for (const candidate of candidates) {
    if (!candidate || seen.has(candidate.toLowerCase()) || questions.length >= 3) continue;
    seen.add(candidate.toLowerCase());
    questions.push(candidate);
  }

  const openLoop = person.waitingOn?.ask ?? decisionFact?.value ?? (latestThread?.openLoop ? latestThread.gist : null) ?? null;
  const fromCall = person.lastCallSnippet;
  let recentContext = fromCall ?? latestThread?.gist ?? null;
  if (recentContext && openLoop && recentContext.toLowerCase() === openLoop.toLowerCase()) recentContext = null;
  let recentContextSource: string | null = null;
  if (recentContext) {
    if (fromCall) recentContextSource = 'Most recent Voro call';
    else {
      const time = threadTimeMs(latestThread?.lastTsMs ?? null);
      const parts = [
        'Email',
        latestThread?.subject ? `“${latestThread.subject}”` : null,
        time ? new Date(time).toLocaleDateString(LOCALE, { month: 'short', day: 'numeric' }) : null
      ];
      recentContextSource = parts.filter(Boolean).join(' · ');
    }
  }

  return {
    personEmail: attendee?.email ?? null,
    threadFact,
    otherFacts,
    concernFact,
    decisionFact,
    latestThread,
    openQuestions: questions,
    openLoop,
    knownConcern: concernFact?.value ?? null,
    recentContext,
    recentContextSource
  };
}

/** The text up to and including the first sentence end followed by whitespace or the end; else the whole text. */
export function firstSentence(text: string): string {
  const match = /^.*?[.!?](?=\s|$)/s.exec(text);
  return match ? match[0] : text;
}

export function prepPriority(person: PrepPerson, meeting: PrepMeeting | null, brief: PrepBrief | null): string {
  const view = prepView(person, meeting);
  if (person.waitingOn?.who === 'you' && person.waitingOn.ask) return `Resolve the open ask: ${person.waitingOn.ask}`;
  if (view.decisionFact) return view.decisionFact.value;
  if (view.knownConcern) return 'Address the known concern, then agree on the next step.';
  if (meeting?.description) return firstSentence(meeting.description);
  if (brief?.priority) return brief.priority;
  return 'No confirmed prep priority yet.';
}

export function prepHeading(anchorKind: string | null, person: PrepPerson | null, meeting: PrepMeeting | null): string {
  if (anchorKind === 'emailContact' && person) return `Conversation history with ${person.name ?? 'Attendee'}`;
  return meeting?.title ?? 'Meeting prep';
}

export function prepSubheading(anchorKind: string | null, person: PrepPerson | null, meeting: PrepMeeting | null, nowMs: number): string {
  if (anchorKind === 'emailContact' || !meeting || meeting.startMs <= 0) return 'Email history';
  const start = new Date(meeting.startMs);
  const today = new Date(nowMs);
  today.setHours(0, 0, 0, 0);
  const startDay = new Date(start);
  startDay.setHours(0, 0, 0, 0);
  const days = Math.round((startDay.getTime() - today.getTime()) / 86_400_000);
  const day =
    days === 0 ? 'Today' : days === 1 ? 'Tomorrow' : start.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
  const time = start.toLocaleTimeString(LOCALE, { hour: 'numeric', minute: '2-digit' });
  const minutes = Math.round((meeting.endMs - meeting.startMs) / 60_000);
  return [`${day} · ${time}`, minutes > 0 ? `${minutes} minutes` : null, person?.company ?? null].filter(Boolean).join(' · ');
}

export function factSourceLine(fact: DossierFact): string {
  const date = fact.sourceAt ? new Date(fact.sourceAt) : null;
  const dateText = date && !Number.isNaN(date.getTime()) ? date.toLocaleDateString(LOCALE, { month: 'short', day: 'numeric' }) : null;
  return [fact.sourceLabel?.trim() || null, dateText].filter(Boolean).join(' · ');
}

const noteKey = (meetingId: string) => teamScopedKey(premeetingNotesKey(meetingId));

export function readPremeetingNote(meetingId: string | null | undefined): string {
  if (!meetingId) return '';
  return readText(noteKey(meetingId)) ?? '';
}

export function writePremeetingNote(meetingId: string | null | undefined, text: string): void {
  if (!meetingId) return;
  if (text.trim() === '') removeKey(noteKey(meetingId));
  else writeText(noteKey(meetingId), text);
}
