import { isRecord, textOrNull } from '$lib/bridge/events';
import { attendeeEmailFor } from '$lib/helpers/session';

/**
 * The pre-meeting brief: the dossier of the current or next meeting read defensively, and the words the card
 * derives from it. Every function here is pure; `now` is always passed in.
 */

export interface DossierThread {
  subject: string;
  direction: string;
  lastTsMs: number | null;
  gist: string;
  openLoop: boolean;
}

export interface DossierSource {
  label: string;
  confidence: string;
}

export interface WaitingOn {
  who: string;
  ask: string;
  sinceTsMs: number | null;
}

export interface DossierFact {
  factKey: string;
  value: string;
  sourceAt: string;
  sourceLabel: string;
}

export interface BriefPerson {
  name: string;
  title: string;
  company: string;
  companyBlurb: string;
  inCrm: boolean;
  contactId: string | null;
  contactProposalId: string | null;
  threads: DossierThread[];
  sources: DossierSource[];
  waitingOn: WaitingOn | null;
  rememberedFacts: DossierFact[];
  relationshipThread: DossierFact | null;
  lastCallSnippet: string;
  opener: string;
}

export interface BriefMeeting {
  id: string;
  title: string;
  startMs: number | null;
  endMs: number | null;
  attendees: { name: string; email: string }[];
}

export interface Brief {
  meeting: BriefMeeting;
  people: BriefPerson[];
  anchorKind: string;
  degradedReasons: string[];
}

/** Times under 10^12 are seconds; non-finite or non-positive ones are missing. */
export function briefTime(value: unknown): number | null {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return null;
  return value < 1e12 ? value * 1000 : value;
}

const text = (value: unknown) => textOrNull(value) ?? '';
const records = (value: unknown) => (Array.isArray(value) ? value.filter(isRecord) : []);

function readFact(value: unknown): DossierFact | null {
  if (!isRecord(value)) return null;
  return { factKey: text(value.factKey), value: text(value.value), sourceAt: text(value.sourceAt), sourceLabel: text(value.sourceLabel) };
}

function readPerson(value: Record<string, unknown>): BriefPerson {
  const waiting = isRecord(value.waitingOn) ? value.waitingOn : null;
  return {
    name: text(value.name),
    title: text(value.title),
    company: text(value.company),
    companyBlurb: text(value.companyBlurb),
    inCrm: value.inCrm === true,
    contactId: textOrNull(value.contactId),
    contactProposalId: textOrNull(value.contactProposalId),
    threads: records(value.threads).map((thread) => ({
      subject: text(thread.subject),
      direction: text(thread.direction),
      lastTsMs: briefTime(thread.lastTsMs),
      gist: text(thread.gist),
      openLoop: thread.openLoop === true
    })),
    sources: records(value.sources).map((source) => ({ label: text(source.label), confidence: text(source.confidence) })),
    waitingOn: waiting ? { who: text(waiting.who), ask: text(waiting.ask), sinceTsMs: briefTime(waiting.sinceTsMs) } : null,
    rememberedFacts: records(value.rememberedFacts).flatMap((fact) => readFact(fact) ?? []),
    relationshipThread: readFact(value.relationshipThread),
    lastCallSnippet: text(value.lastCallSnippet).trim(),
    opener: text(value.opener).trim()
  };
}

export function readBrief(value: unknown): Brief | null {
  if (!isRecord(value)) return null;
  const meeting = isRecord(value.meeting) ? value.meeting : {};
  return {
    meeting: {
      id: text(meeting.id).trim(),
      title: text(meeting.title).trim(),
      startMs: briefTime(meeting.startMs),
      endMs: briefTime(meeting.endMs),
      attendees: records(meeting.attendees).map((attendee) => ({ name: text(attendee.name), email: text(attendee.email) }))
    },
    people: records(value.people).map(readPerson),
    anchorKind: text(value.anchorKind),
    degradedReasons: Array.isArray(value.degradedReasons) ? value.degradedReasons.filter((reason): reason is string => typeof reason === 'string') : []
  };
}

/** The person the card shows: the index clamped into the list. */
export function briefPerson(brief: Brief | null, personIndex = 0): BriefPerson | null {
  const people = brief?.people ?? [];
  if (people.length === 0) return null;
  return people[Math.min(Math.max(0, personIndex), people.length - 1)];
}

/** The e-mail of the attendee who is this person (by name), else the first attendee's. */
export const attendeeEmailOf = (brief: Brief | null, person: BriefPerson | null) =>
  attendeeEmailFor(person ? { name: person.name } : null, brief?.meeting.attendees ?? []);

export const isThinPerson = (person: BriefPerson) => !person.title && !person.company && !person.companyBlurb && person.sources.length <= 1;

export type CardState = 'loading' | 'not_connected' | 'empty' | 'first_touch' | 'enrichment_miss' | 'ready';

export interface CardInputs {
  brief: Brief | null;
  person: BriefPerson | null;
  loading: boolean;
  gmailConnected: boolean;
  calendarConnected: boolean;
}

export function cardState({ brief, person, loading, gmailConnected, calendarConnected }: CardInputs): CardState {
  const meetingKnown = !!brief && (brief.meeting.id !== '' || brief.meeting.title !== '');
  if (!meetingKnown) {
    if (loading) return 'loading';
    return !gmailConnected || !calendarConnected ? 'not_connected' : 'empty';
  }
  if (loading) return 'loading';
  if (!gmailConnected && !calendarConnected) return 'not_connected';
  if (person && person.threads.length === 0 && isThinPerson(person)) return 'first_touch';
  const enrichmentMissed = brief.degradedReasons.some((reason) => reason.includes('enrichment_miss'));
  if (enrichmentMissed || (person && isThinPerson(person) && person.threads.length > 0)) return 'enrichment_miss';
  return 'ready';
}

const LOCALE = 'en-US';
const DAY_MS = 86_400_000;

export const clockTimeOf = (ms: number) => new Date(ms).toLocaleTimeString(LOCALE, { hour: 'numeric', minute: '2-digit' });
export const shortDateOf = (ms: number) => new Date(ms).toLocaleDateString(LOCALE, { month: 'short', day: 'numeric' });

/** Whole local calendar days from today to the given time. */
function calendarDaysFromToday(ms: number, now: number): number {
  const start = new Date(now);
  start.setHours(0, 0, 0, 0);
  const day = new Date(ms);
  day.setHours(0, 0, 0, 0);
  return Math.round((day.getTime() - start.getTime()) / DAY_MS);
}

export function countdown(startMs: number | null, now: number): string | null {
  if (startMs === null || startMs <= now) return null;
  const left = startMs - now;
  if (left < 60_000) return `in ${Math.max(1, Math.floor(left / 1000))}s`;
  if (left < 3_600_000) return `in ${Math.round(left / 60_000)}m`;
  if (left < DAY_MS) return `in ${Math.round(left / 3_600_000)}h`;
  return `in ${Math.round(left / DAY_MS)}d`;
}

export function meetingTimeLine(meeting: BriefMeeting, now: number, countdownOnly = false): string {
  if (meeting.startMs === null) return '';
  const left = countdown(meeting.startMs, now);
  if (left) return `${clockTimeOf(meeting.startMs)} · ${left}`;
  if (countdownOnly) return '';
  return meeting.endMs !== null ? `${clockTimeOf(meeting.startMs)} – ${clockTimeOf(meeting.endMs)}` : clockTimeOf(meeting.startMs);
}

export const firstName = (name: string) => name.trim().split(/\s+/)[0] ?? '';

export interface VoiceInputs {
  startMs: number | null;
  name: string;
  company: string;
  waitingOn: WaitingOn | null;
  threadCount: number;
  anchorKind: string;
  now: number;
}

export function briefVoiceLine({ startMs, name, company, waitingOn, threadCount, anchorKind, now }: VoiceInputs): { lead: string; tail: string } {
  const first = firstName(name);
  const companyPart = [name.trim(), company.trim()].filter((part) => part !== '').join(', ');
  const phrase = meetingTimePhrase(startMs, anchorKind, now);
  let time = '';
  if (phrase && startMs !== null) {
    const days = calendarDaysFromToday(startMs, now);
    time = days <= 0 ? `Your ${phrase}` : days === 1 ? `T${phrase.slice(1)}` : phrase;
  }
  let lead = 'Your next meeting.';
  if (time && companyPart) lead = `${time} — ${companyPart}.`;
  else if (time) lead = `${time}.`;
  else if (companyPart) lead = `${companyPart}.`;
  let tail = '';
  if (first) {
    const ask = waitingOn?.ask.trim() ?? '';
    if (waitingOn?.who === 'you' && ask) tail = `You owe ${first} an answer.`;
    else if (waitingOn?.who === 'them' && ask) tail = `The ball's in ${first}'s court.`;
    else if (threadCount > 0) tail = "You're all caught up.";
    else if (anchorKind === 'emailContact') tail = 'From your inbox.';
    else if (anchorKind === 'pastMeeting') tail = 'From a recent meeting.';
    else tail = 'First time meeting.';
  }
  return { lead, tail };
}

export type PrimaryAction = { kind: 'draft'; label: string } | { kind: 'open_full'; label: string };

export function briefPrimaryAction(person: BriefPerson | null): PrimaryAction {
  if (person?.waitingOn?.who === 'you' && person.waitingOn.ask.trim() !== '') return { kind: 'draft', label: 'Clear it — draft the reply' };
  if (person?.threads.some((thread) => thread.openLoop)) return { kind: 'draft', label: 'Draft the reply' };
  return { kind: 'open_full', label: 'Open full brief' };
}

/** Whole days since a time, at least 1; a missing time counts as 1. */
export function daysSince(ms: number | null, now: number): number {
  if (ms === null) return 1;
  return Math.max(1, Math.floor((now - ms) / DAY_MS));
}

export function briefRoleLine(person: BriefPerson, now: number): string {
  const parts: string[] = [];
  const role = [person.title.trim(), person.company.trim()].filter((part) => part !== '').join(' · ');
  const who = role || person.companyBlurb.trim();
  if (who) parts.push(who);
  if (person.threads.length > 0) {
    const newest = person.threads.reduce((best, thread) => ((thread.lastTsMs ?? -Infinity) > (best.lastTsMs ?? -Infinity) ? thread : best));
    const count = person.threads.length;
    parts.push(`${count} thread${count === 1 ? '' : 's'}, last reply ${daysSince(newest.lastTsMs, now)}d ago`);
  }
  return parts.join(' · ');
}

/** Open loops first; the newest first within each group. */
export function sortBriefThreads(threads: DossierThread[]): DossierThread[] {
  return [...threads].sort((a, b) => Number(b.openLoop) - Number(a.openLoop) || (b.lastTsMs ?? -Infinity) - (a.lastTsMs ?? -Infinity));
}

export function threadGist(thread: DossierThread): string | null {
  const gist = thread.gist.trim();
  return gist === '' ? null : gist;
}

export function briefSourceFootnote(sources: DossierSource[]): string {
  const confirmed = sources.filter((source) => source.confidence === 'confirmed').map((source) => source.label);
  if (confirmed.length > 0) return `Verified from ${confirmed.join(' + ')}`;
  const likely = sources.filter((source) => source.confidence === 'likely').map((source) => source.label);
  if (likely.length > 0) return `Likely from ${likely.join(' + ')} — unconfirmed`;
  return '';
}

const VERIFY = 'Voro only shows what it could verify.';

export function partialBriefText(degradedReasons: string[]): string {
  if (degradedReasons.length === 0) return '';
  const reasons = degradedReasons.map((reason) => reason.toLowerCase());
  const some = (...needles: string[]) => reasons.some((reason) => needles.some((needle) => reason.includes(needle)));
  const words: string[] = [];
  if (some('calendar')) words.push('calendar');
  if (some('gmail', 'inbox', 'email thread')) words.push('recent email');
  if (some('enrichment', 'crm empty', 'resolve attendee')) words.push('profile');
  if (words.length === 0) return `Some source context could not be loaded. ${VERIFY}`;
  const joined = words.length === 1 ? words[0] : words.length === 2 ? `${words[0]} and ${words[1]}` : `${words[0]}, ${words[1]}, and ${words[2]}`;
  return `${joined} context ${words.length === 1 ? 'is' : 'are'} limited. ${VERIFY}`;
}

/** The open-loop thread the waiting hero cites: the first in sorted order. */
export const heroThread = (person: BriefPerson) => sortBriefThreads(person.threads).find((thread) => thread.openLoop) ?? null;

/** The threads list, leaving out the hero's thread only when both its subject and time match. */
export function listedThreads(person: BriefPerson): DossierThread[] {
  const sorted = sortBriefThreads(person.threads);
  const hero = person.waitingOn?.ask.trim() ? heroThread(person) : null;
  if (!hero) return sorted;
  return sorted.filter((thread) => !(thread.subject === hero.subject && thread.lastTsMs === hero.lastTsMs));
}

export const LOADING_PHASE_TEXT: Record<string, string> = {
  calendar: 'Reading your calendar…',
  inbox: 'Scanning recent threads…',
  enrichment: 'Building who-they-are context…'
};
export const loadingPhaseText = (phase: string | null) => (phase && Object.hasOwn(LOADING_PHASE_TEXT, phase) ? LOADING_PHASE_TEXT[phase] : 'Reading your calendar and inbox…');

/** The direction `voro_draft_reply` drafts toward, from what the person is waiting on and the focus thread. */
export function draftDirection(person: BriefPerson, focusSubject: string | null): string {
  const ask = person.waitingOn?.ask.trim() ?? '';
  let direction: string;
  if (person.waitingOn?.who === 'you' && ask) direction = `${person.name} is waiting on you: ${ask}. Draft a concise, professional reply that addresses this.`;
  else if (person.waitingOn?.who === 'them' && ask) direction = `You asked ${person.name} for ${ask}. Draft a concise follow-up.`;
  else if (focusSubject) direction = `Draft a concise, professional reply to ${person.name} about "${focusSubject}".`;
  else direction = `Draft a concise, professional reply to ${person.name}.`;
  return person.opener ? `${direction} Suggested opener: ${person.opener}` : direction;
}

/** The six arguments of `voro_draft_reply` for the brief's first person. */
export function draftReplyArgs(brief: Brief): Record<string, unknown> | null {
  const person = briefPerson(brief, 0);
  if (!person) return null;
  const focus = person.threads.find((thread) => thread.openLoop) ?? person.threads[0] ?? null;
  const subject = focus?.subject || null;
  return {
    direction: draftDirection(person, subject),
    partialDraft: person.opener || null,
    forceNotch: true,
    steerContactName: person.name,
    steerContactEmail: attendeeEmailOf(brief, person),
    steerThreadSubject: subject
  };
}

export type RevealPhase = 'loading' | 'found' | 'threads' | 'pause' | 'waiting' | 'complete';

/** The timed reveal steps through what was found, from the first reveal of a meeting on. */
const REVEAL_STEPS: [number, RevealPhase][] = [
  [5_600, 'complete'],
  [5_000, 'waiting'],
  [2_800, 'pause'],
  [2_000, 'threads'],
  [0, 'found']
];

export function revealPhase(elapsedMs: number): RevealPhase {
  return REVEAL_STEPS.find(([from]) => elapsedMs >= from)?.[1] ?? 'found';
}

/** When the meeting is, as the reveal says it: the time alone today, "tomorrow at" a time, else the voice line's. */
export function meetingTimePhrase(startMs: number | null, anchorKind: string, now: number): string {
  if (startMs === null || anchorKind === 'pastMeeting' || anchorKind === 'emailContact') return '';
  const days = calendarDaysFromToday(startMs, now);
  const clock = clockTimeOf(startMs);
  if (days <= 0) return clock;
  if (days === 1) return `tomorrow at ${clock}`;
  if (days < 7) return `${new Date(startMs).toLocaleDateString(LOCALE, { weekday: 'long' })} ${clock}`;
  return `${shortDateOf(startMs)}, ${clock}`;
}

export function foundText(brief: Brief, person: BriefPerson | null, now: number): string {
  const time = meetingTimePhrase(brief.meeting.startMs, brief.anchorKind, now);
  const first = firstName(person?.name ?? '');
  if (time && first) return `Found it: ${time} with ${first}`;
  if (time) return `Found it: ${time}`;
  if (first) return `Found it: ${first}`;
  return 'Found it.';
}

/** The thread part of the role line: "2 threads, last reply 3d ago". */
export function threadSummary(person: BriefPerson, now: number): string {
  if (person.threads.length === 0) return '';
  return briefRoleLine({ ...person, title: '', company: '', companyBlurb: '' }, now);
}
