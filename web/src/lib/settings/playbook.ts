/**
 * The Playbook's signal vocabulary and the fixed rules a team's own signal card must pass before it is saved:
 * buyer words must be specific, belong to the card's moment, and stay within the limits.
 */

export type TriggerClass = 'pricing' | 'timing' | 'competitor' | 'authority' | 'need';

export interface SignalMove {
  value: string;
  label: string;
  pointer: string;
}

export interface TriggerClassInfo {
  value: TriggerClass;
  label: string;
  /** Shown in validation messages and, without the quotes, as the buyer-words placeholder. */
  example: string;
  /** The first move is the class's default. */
  moves: SignalMove[];
  keywords: string[];
}

export const TRIGGER_CLASSES: TriggerClassInfo[] = [
  {
    value: 'pricing',
    label: 'Pricing',
    example: "'too expensive' or 'outside our budget'",
    moves: [
      { value: 'cost_of_inaction', label: 'Cost of inaction', pointer: 'How? · Impact' },
      { value: 'payback_criteria', label: 'Payback criteria', pointer: 'How? · Decision' },
      { value: 'budget_constraint', label: 'Budget constraint', pointer: 'Why? · Price' }
    ],
    keywords: ['afford', 'budget', 'business case', 'cost', 'expensive', 'investment', 'payback', 'price', 'pricing', 'return on investment', 'roi']
  },
  {
    value: 'timing',
    label: 'Timing',
    example: "'next quarter' or 'not now'",
    moves: [
      { value: 'future_change', label: 'What changes', pointer: 'Why? · Timing' },
      { value: 'smaller_start', label: 'Smaller start', pointer: 'What? · Next' },
      { value: 'hidden_blocker', label: 'Hidden blocker', pointer: 'What? · Example' }
    ],
    keywords: [
      'bad timing', 'circle back', 'delay', 'later', 'limited rollout', 'next quarter', 'not now', 'not the right time',
      'pilot', 'postpone', 'push this back', 'scope', 'start small', 'too busy', 'wait'
    ]
  },
  {
    value: 'competitor',
    label: 'Competitor',
    example: "'vendor comparison' or 'how are you different'",
    moves: [
      { value: 'evaluation_criteria', label: 'Evaluation criteria', pointer: 'How? · Decision' },
      { value: 'relevant_difference', label: 'Relevant difference', pointer: 'Why? · Alternative' },
      { value: 'decision_proof', label: 'Decision proof', pointer: 'What? · Next' }
    ],
    keywords: ['alternative', 'compare', 'compared', 'comparison', 'criteria', 'different', 'differ', 'evaluation', 'proof', 'shortlist', 'vendor']
  },
  {
    value: 'authority',
    label: 'Authority',
    example: "'need approval' or 'decision maker'",
    moves: [
      { value: 'stakeholder_map', label: 'Stakeholder map', pointer: 'Why? · Who' },
      { value: 'champion_enablement', label: 'Champion enablement', pointer: 'What? · Example' },
      { value: 'joint_conversation', label: 'Joint conversation', pointer: 'What? · Next' }
    ],
    keywords: [
      'approval', 'approve', 'boss', 'business case', 'decision', 'internally', 'manager', 'run this by', 'sign off',
      'stakeholder', 'who else'
    ]
  },
  {
    value: 'need',
    label: 'Need',
    example: "'not a priority' or 'working fine'",
    moves: [
      { value: 'quantify_impact', label: 'Quantify impact', pointer: 'How? · Impact' },
      { value: 'owned_outcome', label: 'Owned outcome', pointer: 'How? · Decision' },
      { value: 'define_success', label: 'Define success', pointer: 'What? · Next' }
    ],
    keywords: [
      'already solved', 'another team', "don't need", 'good enough', 'no real problem', 'not a priority',
      'not my problem', 'outcome', 'owns', 'responsibility', 'status quo', 'value', 'working fine'
    ]
  }
];

const STOP_WORDS = new Set([
  'a', 'an', 'and', 'are', 'be', 'been', 'being', 'but', 'did', 'do', 'does', 'had', 'has', 'have', 'is', 'it', 'or',
  'our', 'that', 'the', 'they', 'them', 'this', 'us', 'use', 'uses', 'using', 'was', 'we', 'were', 'you', 'your'
]);

const GENERIC_WORDS = new Set([
  'approval', 'budget', 'busy', 'competitor', 'cost', 'expensive', 'issue', 'later', 'manager', 'need', 'platform',
  'price', 'problem', 'roi', 'software', 'solution', 'timing', 'tool', 'value', 'vendor'
]);

export const CardLimits = { title: 120, guidance: 90, phrases: 20, phrase: 80 } as const;

export function triggerClassInfo(value: string): TriggerClassInfo | null {
  return TRIGGER_CLASSES.find((info) => info.value === value) ?? null;
}

/** A stored move outside its class is shown and saved as the class's default move. */
export function signalMoveFor(triggerClass: TriggerClass, move: string | null | undefined): string {
  const moves = triggerClassInfo(triggerClass)?.moves ?? [];
  return moves.some((candidate) => candidate.value === move) ? (move as string) : (moves[0]?.value ?? '');
}

export function parseTriggerPhrases(text: string): string[] {
  return text
    .split(',')
    .map((part) => part.trim().toLowerCase())
    .filter((part) => part !== '');
}

function tokens(phrase: string): string[] {
  return phrase
    .toLowerCase()
    .split(/[^\p{L}\p{N}']+/u)
    .filter((token) => token !== '');
}

export function isGenericTriggerPhrase(phrase: string): boolean {
  const words = tokens(phrase);
  if (!words.some((word) => word.length >= 2 && !STOP_WORDS.has(word))) return true;
  return words.length === 1 && (words[0].length < 4 || GENERIC_WORDS.has(words[0]));
}

export function matchesTriggerClass(phrase: string, triggerClass: TriggerClass): boolean {
  const text = ` ${tokens(phrase).join(' ')} `;
  return (triggerClassInfo(triggerClass)?.keywords ?? []).some((keyword) => text.includes(` ${keyword} `));
}

export interface PlaybookCardInput {
  trigger_class: TriggerClass;
  title: string;
  signal_move: string;
  guidance: string;
  trigger_phrases_text: string;
}

/** The first rule the card breaks, as the message shown on it, or null when it may be saved. */
export function validatePlaybookCard(card: PlaybookCardInput): string | null {
  const title = card.title.trim();
  const info = triggerClassInfo(card.trigger_class);
  if (title === '') return 'Title is required.';
  if (title.length > CardLimits.title) return `Title must be at most ${CardLimits.title} characters.`;
  if (!info || !info.moves.some((move) => move.value === card.signal_move)) {
    return 'Choose a Signal move that matches this objection type.';
  }
  if (card.guidance.trim().length > CardLimits.guidance) return `Team note must be at most ${CardLimits.guidance} characters.`;
  const phrases = parseTriggerPhrases(card.trigger_phrases_text);
  if (phrases.length === 0) return "Add at least one trigger phrase — use the customer's exact words.";
  if (phrases.length > CardLimits.phrases) return `At most ${CardLimits.phrases} trigger phrases per card.`;
  for (const phrase of phrases) {
    if (phrase.length > CardLimits.phrase) return `Each trigger phrase must be at most ${CardLimits.phrase} characters.`;
    if (isGenericTriggerPhrase(phrase)) return 'Use a more specific trigger phrase than a generic word.';
    if (!matchesTriggerClass(phrase, card.trigger_class)) {
      return `${info.value} trigger phrases must describe a specific ${info.value} objection; use a phrase such as ${info.example}`;
    }
  }
  if (new Set(phrases).size !== phrases.length) return 'Remove duplicate trigger phrases.';
  return null;
}

const PLACEHOLDER_TEAM_NAME = /^[0-9a-f]{8}-[0-9a-f-]{27}'s team$/i;

/** A team the service named after its id ("<uuid>'s team") has no company name yet. */
export function shownCompanyName(stored: string | null | undefined): string {
  const name = stored ?? '';
  return PLACEHOLDER_TEAM_NAME.test(name.trim()) ? '' : name;
}

/** The competitors field: split at commas, trimmed, lower-cased, empty and repeated names dropped. */
export function parseCompetitors(text: string): string[] {
  return [...new Set(parseTriggerPhrases(text))];
}
