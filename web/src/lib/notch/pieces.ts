/** What the small notch pieces show, as plain functions of their props. */

export type SignalIcon = 'magnifier' | 'target' | 'gauge' | 'clock' | 'coin' | 'people' | 'compare' | 'todo' | 'pause' | 'check';

const SIGNAL_ICONS: Record<string, SignalIcon> = {
  'What? · Example': 'magnifier',
  'How? · Impact': 'target',
  'How? · Often': 'gauge',
  'Why? · Timing': 'clock',
  'Why? · Price': 'coin',
  'Why? · Who': 'people',
  'Why? · Alternative': 'compare',
  'How? · Decision': 'coin',
  'What? · Next': 'todo',
  Listen: 'pause',
  Thank: 'check'
};

/** The bubble's icon, chosen by the exact signal text. */
export function signalIcon(text: string): SignalIcon {
  return SIGNAL_ICONS[text] ?? 'target';
}

/** The application the dictation goes to, as the dictation pill receives it. */
export interface DictationTarget {
  appName: string;
  appKind: string;
  appIconDataUrl?: string | null;
}

export type AppIcon =
  | { kind: 'image'; src: string }
  | { kind: 'badge'; text: string }
  | { kind: 'envelope' }
  | { kind: 'globe' }
  | { kind: 'window' };

const BADGES: Record<string, string> = { slack: '#', linkedin: 'in', notion: 'N' };

/** The application's own icon when the native side sent one, else a sign for its kind. */
export function dictationAppIcon(target: DictationTarget | null): AppIcon {
  if (target?.appIconDataUrl) return { kind: 'image', src: target.appIconDataUrl };
  const kind = target?.appKind ?? '';
  if (kind === 'gmail') return { kind: 'image', src: '/integrations/gmail.png' };
  if (BADGES[kind]) return { kind: 'badge', text: BADGES[kind] };
  if (kind === 'mail' || kind === 'outlook') return { kind: 'envelope' };
  if (kind === 'browser') return { kind: 'globe' };
  return { kind: 'window' };
}

export function listeningStatus(finalizing: boolean, systemAudioWarning: string | null): string {
  if (finalizing) return 'Voro is finishing the call';
  return systemAudioWarning ? `Voro is listening. ${systemAudioWarning}` : 'Voro is listening';
}

/** The hand-off card's two lines: who and where, then the next action or, when blank, the headline. */
export function handoffLines(contactName: string, companyName: string | null | undefined, nextAction: string | null | undefined, headline: string): [string, string] {
  const who = companyName ? `${contactName} · ${companyName}` : contactName;
  const next = nextAction?.trim() ?? '';
  return [who, next !== '' ? next : headline];
}
