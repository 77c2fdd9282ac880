import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { FakeAnswer, FakeByArgs, FakeScenario } from './fake-native';

/**
 * Reads the contract fixtures that the native tests check their answers against, so the fake native side
 * answers exactly what the real one does.
 */

const contractsDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'contracts');

interface CommandContract {
  command: string;
  cases: Record<string, { args?: Record<string, unknown> } & FakeAnswer>;
}

interface EventContract {
  event: string;
  cases: Record<string, { payload: unknown }>;
}

function readJson<T>(...parts: string[]): T {
  return JSON.parse(readFileSync(join(contractsDir, ...parts), 'utf8')) as T;
}

/** One row of the calendar path's shared table: a planned start, what the card shows and sends, what is booked. */
export interface CalendarStartCase {
  zone: string;
  planned: string;
  card: string;
  typed?: string;
  startIso: string | null;
  booked: string;
  tz_offset_minutes: number;
}

/** The calendar path's table (calendar_starts.json), which the native confirmation test reads too. */
export function calendarStarts(): { today: string; cases: Record<string, CalendarStartCase> } {
  return readJson('calendar_starts.json');
}

export function commandContract(file: string): CommandContract {
  return readJson<CommandContract>('commands', `${file}.json`);
}

/** The scripted answer of one case of a command contract ("get_enabled_features#empty"). */
export function contractAnswer(reference: string): { command: string; answer: FakeAnswer } {
  const [file, caseName] = reference.split('#');
  const contract = commandContract(file);
  const entry = contract.cases[caseName];
  if (!entry) throw new Error(`no case ${caseName} in the contract of ${file}`);
  const answer: FakeAnswer = 'error' in entry ? { error: entry.error } : { result: entry.result };
  return { command: contract.command, answer };
}

/** A scenario answering each referenced contract case; later references of one command are answered in turn. */
export function scenarioFromContracts(references: string[], extra: FakeScenario['commands'] = {}): FakeScenario {
  const commands: Record<string, FakeAnswer[]> = {};
  for (const reference of references) {
    const { command, answer } = contractAnswer(reference);
    (commands[command] ??= []).push(answer);
  }
  return { commands: { ...commands, ...extra } };
}

/**
 * Answers chosen by arguments from cases of one command's contract ("crm_api#heat_list", …): each case answers the
 * calls whose arguments equal its own, so one scenario can serve many service paths.
 */
export function contractByArgs(references: string[]): FakeByArgs {
  return {
    byArgs: references.map((reference) => {
      const [file, caseName] = reference.split('#');
      const entry = commandContract(file).cases[caseName];
      if (!entry) throw new Error(`no case ${caseName} in the contract of ${file}`);
      return { args: entry.args ?? {}, answer: contractAnswer(reference).answer };
    })
  };
}

export function eventPayload(reference: string): { event: string; payload: unknown } {
  const [file, caseName] = reference.split('#');
  const contract = readJson<EventContract>('events', `${file}.json`);
  const entry = contract.cases[caseName];
  if (!entry) throw new Error(`no case ${caseName} in the contract of event ${file}`);
  return { event: contract.event, payload: entry.payload };
}

export function contractFiles(kind: 'commands' | 'events'): string[] {
  return readdirSync(join(contractsDir, kind)).filter((name) => name.endsWith('.json'));
}

/**
 * A page's native microphone as it runs: the start answers its capture, which then sends a 100 ms chunk of
 * a steady tone every 100 ms until the page stops it.
 */
export function speakingMicrophone(): FakeAnswer {
  const started = contractAnswer('start_page_microphone#started').answer;
  const captureId = 'result' in started ? (started.result as { captureId: number }).captureId : 0;
  const tone = String.fromCharCode(...new Array(1_600).fill([0xe8, 0x03]).flat());
  return {
    ...started,
    stream: { event: 'voro://microphone-audio', payload: { captureId, audioBase64: btoa(tone) }, everyMs: 100, until: 'stop_page_microphone' }
  };
}
