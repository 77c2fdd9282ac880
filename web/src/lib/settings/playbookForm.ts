import { isRecord, textOrNull } from '$lib/bridge/events';
import {
  parseCompetitors,
  parseTriggerPhrases,
  shownCompanyName,
  signalMoveFor,
  triggerClassInfo,
  type TriggerClass
} from './playbook';

/** The Playbook form's records as the service sends them, and the bodies of its three saves. */

export type AttentionMode = 'quiet' | 'balanced' | 'active';

export const SIGNAL_FREQUENCIES: { value: AttentionMode; label: string; help: string }[] = [
  { value: 'quiet', label: 'Quiet', help: 'Only the highest-confidence moments.' },
  { value: 'balanced', label: 'Balanced', help: 'A restrained mix of important moments.' },
  { value: 'active', label: 'Active', help: 'More eligible moments, still limited to avoid overload.' }
];

export const SALES_MOTIONS = [
  { value: 'outbound_prospecting', label: 'Outbound' },
  { value: 'inbound_demos', label: 'Inbound' },
  { value: 'renewals_expansion', label: 'Renewals' },
  { value: 'mix', label: 'Mix' }
] as const;

export const frequencyOf = (mode: string | null | undefined) =>
  SIGNAL_FREQUENCIES.find((entry) => entry.value === mode) ?? SIGNAL_FREQUENCIES[1];

export const FRAME_FIELDS = ['company_name', 'product_icp', 'sales_motion', 'act_boundaries', 'objection_handlers', 'pricing_notes'] as const;
export type BusinessFrame = Record<(typeof FRAME_FIELDS)[number], string>;

export function readBusinessFrame(value: unknown): BusinessFrame {
  const frame = isRecord(value) && isRecord(value.frame) ? value.frame : {};
  const fields = Object.fromEntries(FRAME_FIELDS.map((key) => [key, textOrNull(frame[key]) ?? ''])) as BusinessFrame;
  return { ...fields, company_name: shownCompanyName(fields.company_name) };
}

/** The frame as saved: each text trimmed (the motion as chosen), empty ones as null. */
export function businessFrameArgs(frame: BusinessFrame) {
  const saved = Object.fromEntries(
    FRAME_FIELDS.map((key) => {
      const text = key === 'sales_motion' ? frame[key] : frame[key].trim();
      return [key, text === '' ? null : text];
    })
  );
  return { frame: { frame: saved } };
}

const isTriggerClass = (value: unknown): value is TriggerClass => typeof value === 'string' && triggerClassInfo(value) !== null;

const phrasesOf = (value: unknown) => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : []);

export interface DefaultCard {
  id: string;
  trigger_class: TriggerClass;
  title: string;
  signal_move: string;
  trigger_phrases: string[];
  active: boolean;
}

export interface TeamCard {
  id: string | null;
  /** Stable while the form lives: the saved id, or "new-" and the position the card was added at. */
  key: string;
  trigger_class: TriggerClass;
  title: string;
  signal_move: string;
  guidance: string;
  trigger_phrases_text: string;
  rowError: string | null;
}

export interface RemovedCard {
  id: string;
  trigger_class: TriggerClass;
  title: string;
  signal_move: string;
  guidance: string;
  trigger_phrases: string[];
}

/** The service's default cards and the team's active cards; cards of an unknown moment are passed over. */
export function readBattlecards(value: unknown): { defaults: DefaultCard[]; team: TeamCard[] } {
  const list = isRecord(value) && Array.isArray(value.battlecards) ? value.battlecards : [];
  const defaults: DefaultCard[] = [];
  const team: TeamCard[] = [];
  for (const entry of list.filter(isRecord)) {
    const id = textOrNull(entry.id);
    if (!id || !isTriggerClass(entry.trigger_class)) continue;
    const triggerClass = entry.trigger_class;
    const move = signalMoveFor(triggerClass, textOrNull(entry.signal_move));
    if (entry.source === 'default') {
      defaults.push({
        id,
        trigger_class: triggerClass,
        title: textOrNull(entry.title) ?? '',
        signal_move: move,
        trigger_phrases: phrasesOf(entry.trigger_phrases),
        active: entry.active !== false
      });
    } else if (entry.source === 'team' && entry.active !== false) {
      team.push({
        id,
        key: id,
        trigger_class: triggerClass,
        title: textOrNull(entry.title) ?? '',
        signal_move: move,
        guidance: textOrNull(entry.guidance) ?? '',
        trigger_phrases_text: phrasesOf(entry.trigger_phrases).join(', '),
        rowError: null
      });
    }
  }
  return { defaults, team };
}

export function removedCard(card: TeamCard & { id: string }): RemovedCard {
  return {
    id: card.id,
    trigger_class: card.trigger_class,
    title: card.title.trim(),
    signal_move: card.signal_move,
    guidance: card.guidance.trim(),
    trigger_phrases: []
  };
}

/** The card save's list: the team's cards as active, then the removed ones as inactive without phrases. */
export function battlecardList(cards: TeamCard[], removed: RemovedCard[]) {
  return [
    ...cards.map((card) => ({
      id: card.id,
      trigger_class: card.trigger_class,
      title: card.title.trim(),
      signal_move: card.signal_move,
      guidance: card.guidance.trim(),
      active: true,
      trigger_phrases: parseTriggerPhrases(card.trigger_phrases_text)
    })),
    ...removed.map((card) => ({ ...card, active: false }))
  ];
}

export interface SignalPolicy {
  enabled: boolean;
  attention_mode: AttentionMode;
  competitorsText: string;
}

export function readSignalPolicy(value: unknown): SignalPolicy {
  const signals = isRecord(value) && isRecord(value.signals) ? value.signals : {};
  return {
    enabled: signals.enabled !== false,
    attention_mode: frequencyOf(textOrNull(signals.attention_mode)).value,
    competitorsText: phrasesOf(signals.competitors).join(', ')
  };
}

export function signalPolicyBody(policy: SignalPolicy) {
  return {
    signals: { competitors: parseCompetitors(policy.competitorsText), enabled: policy.enabled, attention_mode: policy.attention_mode }
  };
}
