/**
 * What a dictation asks for besides words: a voice note, an emoji, a GIF or sticker, or a Drive file, and the
 * spoken choices made in an open picker. Every test runs on the trimmed transcript and ignores case. Text spoken
 * before a request ("Congrats on the deal! send a party emoji") is kept and sent with the choice.
 */

export interface EmojiChoice {
  emoji: string;
  label: string;
}

export type MediaKind = 'gif' | 'sticker';

export type DriveKind = 'presentation' | 'video' | 'spreadsheet' | 'document' | 'image' | 'pdf' | 'any';

export type MediaRequest =
  | { kind: 'voice_note' }
  | { kind: 'emoji'; query: string; leadingText: string; choices: EmojiChoice[] }
  | { kind: 'gif'; media: MediaKind; query: string; leadingText: string }
  | { kind: 'drive'; query: string; driveKind: DriveKind; messageText: string };

export const QUERY_LIMITS = { emoji: 60, gif: 50, drive: 80 } as const;

/** The first row whose word occurs in the query wins; the last row answers when none does. */
const EMOJI_ROWS: [string[], EmojiChoice[]][] = [
  [['laugh', 'funny', 'lol', 'lmao', 'dying'], [{ emoji: '😂', label: 'Laughing' }, { emoji: '🤣', label: 'Rolling' }, { emoji: '😭', label: 'Dying' }]],
  [['celebrat', 'congrat', 'excited', 'win', 'party'], [{ emoji: '🎉', label: 'Celebrate' }, { emoji: '🙌', label: 'Big win' }, { emoji: '🥳', label: 'Party' }]],
  [['love', 'heart', 'care', 'appreciat'], [{ emoji: '❤️', label: 'Love' }, { emoji: '🥰', label: 'Warm' }, { emoji: '🫶', label: 'Appreciate' }]],
  [['agree', 'yes', 'good', 'perfect', 'done', 'approve'], [{ emoji: '👍', label: 'Agree' }, { emoji: '✅', label: 'Done' }, { emoji: '👌', label: 'Perfect' }]],
  [['think', 'hmm', 'unsure', 'question', 'curious'], [{ emoji: '🤔', label: 'Thinking' }, { emoji: '🧐', label: 'Looking' }, { emoji: '💭', label: 'Considering' }]],
  [['sorry', 'sad', 'disappoint', 'bad news'], [{ emoji: '🙏', label: 'Sorry' }, { emoji: '😔', label: 'Disappointed' }, { emoji: '💙', label: 'Support' }]]
];
const EMOJI_FALLBACK: EmojiChoice[] = [{ emoji: '🙂', label: 'Warm' }, { emoji: '✨', label: 'Positive' }, { emoji: '👍', label: 'Agree' }];

export function emojiChoices(query: string): EmojiChoice[] {
  const lowered = query.toLowerCase();
  const row = EMOJI_ROWS.find(([words]) => words.some((word) => lowered.includes(word)));
  return (row?.[1] ?? EMOJI_FALLBACK).map((choice) => ({ ...choice }));
}

/** The file words of each kind; the first kind with a word in the query wins. */
const DRIVE_KINDS: [DriveKind, string[]][] = [
  ['presentation', ['slide deck', 'slidedeck', 'pitch deck', 'sales deck', 'deck', 'slides', 'presentation', 'keynote']],
  ['video', ['demo video', 'walkthrough', 'screencast', 'recording', 'video', 'demo']],
  ['spreadsheet', ['spreadsheet', 'sheet', 'pricing model', 'model', 'budget', 'forecast']],
  [
    'document',
    [
      'non-disclosure agreement', 'non disclosure agreement', 'statement of work', 'curriculum vitae', 'scope of work', 'case study',
      'one pager', 'one-pager', 'order form', 'onepager', 'agreement', 'proposal', 'playbook', 'contract', 'document', 'estimate',
      'template', 'invoice', 'resume', 'report', 'agenda', 'letter', 'memo', 'brief', 'quote', 'doc', 'nda', 'sow', 'cv'
    ]
  ],
  ['image', ['screenshot', 'diagram', 'mockup', 'logo', 'image', 'photo', 'picture']],
  ['pdf', ['pdf']],
  ['any', ['attachment', 'file']]
];

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A hyphen and a blank count as the same between the parts of a file word. */
const wordSource = (word: string) => word.split(/[-\s]+/u).map(escapeRegExp).join('[-\\s]+');
const NOT_WORD_BEFORE = '(?<![\\p{L}\\p{N}_])';
const NOT_WORD_AFTER = '(?![\\p{L}\\p{N}_])';
const wholeWords = (words: string[]) =>
  new RegExp(`${NOT_WORD_BEFORE}(?:${[...words].sort((a, b) => b.length - a.length).map(wordSource).join('|')})${NOT_WORD_AFTER}`, 'iu');

const DRIVE_KIND_PATTERNS: [DriveKind, RegExp][] = DRIVE_KINDS.map(([kind, words]) => [kind, wholeWords(words)]);
const FILE_WORDS = wholeWords(DRIVE_KINDS.flatMap(([, words]) => words)).source;

export function driveKind(query: string): DriveKind {
  return DRIVE_KIND_PATTERNS.find(([, pattern]) => pattern.test(query))?.[0] ?? 'any';
}

/**
 * Optional text before a request, ending in an optional punctuation mark and a blank. It takes as much as it can,
 * so the request is the last one spoken, but never the "please" that belongs to the request.
 */
const LEADING = '^(?:(?<leading>.*\\S)(?<!(?:^|\\s)please)\\s+)?';
const PLEASE = '(?:please\\s+)?';
const TRAILING = '[.!?]*$';

const VOICE_NOTE = /^(?:please\s+)?(?:(?:start|record|add|insert|send)\s+)?(?:a\s+)?voice\s+note[.!?]*$/iu;

const EMOJI_WORD = '(?:emojis?|reaction)';
const EMOJI = new RegExp(
  `${LEADING}${PLEASE}(?:add|insert|use|send|drop|give|show)\\s+(?:me\\s+)?(?:(?:a|an|some)\\s+)?` +
    `(?:(?<before>.+?)\\s+${EMOJI_WORD}|${EMOJI_WORD}(?:\\s+(?:of|for|that\\s+means|showing))?\\s+(?<after>.+?))${TRAILING}`,
  'iu'
);

const GIF_WORD = '(?<word>gif|jif|giphy|sticker)s?';
const GIF_VERB = '(?:add|insert|find|use|show|give|put|paste|drop|send)';
const GIF_FORMS = [
  new RegExp(`${LEADING}${PLEASE}${GIF_VERB}\\s+(?:me\\s+)?(?:(?:a|an|some)\\s+)?${GIF_WORD}(?:\\s+(?:of|for|that\\s+says))?\\s+(?<query>.+?)${TRAILING}`, 'iu'),
  new RegExp(`${LEADING}${PLEASE}${GIF_VERB}\\s+(?:me\\s+)?(?:(?:a|an|some)\\s+)?(?<query>.+?)\\s+${GIF_WORD}${TRAILING}`, 'iu'),
  new RegExp(`^(?:(?<leading>.*[.!?])\\s+)?${PLEASE}${GIF_WORD}(?:\\s+(?:of|for))?\\s+(?<query>.+?)${TRAILING}`, 'iu')
];

/** A stretch without sentence ends that holds a file word. */
const DRIVE_QUERY = `(?<query>[^.!?]*?${FILE_WORDS}[^.!?]*)`;
const DRIVE_ATTACHED = new RegExp(`${NOT_WORD_BEFORE}(?:attached|attaching)\\s+(?:(?:is|are)\\s+)?(?:(?:a|an|the|my|our)\\s+)?${DRIVE_QUERY}`, 'iu');
const DRIVE_FORMS = [
  new RegExp(`${LEADING}${PLEASE}(?:attach|include|add|grab|bring\\s+up|pull\\s+up)\\s+(?:me\\s+)?(?:(?:a|an|the|my|our|that)\\s+)?${DRIVE_QUERY}${TRAILING}`, 'iu'),
  new RegExp(`${LEADING}${PLEASE}(?:send|share|find|use)\\s+(?:me\\s+)?(?:my|our)\\s+${DRIVE_QUERY}${TRAILING}`, 'iu')
];
const LEADING_ARTICLE = /^(?:(?:a|an|the|my|our|that|this|some)\s+)+/iu;
/** Request phrases left at the end of the text spoken before a file request ("Hi Dana, can you"). */
const TRAILING_REQUEST =
  /(?:^|\s+)(?:(?:please\s+)?(?:can|could|would|will)\s+you(?:\s+please)?|i\s+need\s+(?:you\s+)?to|i\s+want\s+(?:you\s+)?to|go\s+ahead\s+and|please)\s*$|\s*[,;:—–-]+\s*$/iu;

const QUOTES = /^["'“”‘’«»]+|["'“”‘’«»]+$/gu;
const collapse = (text: string) => text.trim().replace(/\s+/gu, ' ');

/** Trimmed and stripped of surrounding quote marks; null when empty or longer than the limit. */
function cleanQuery(raw: string | undefined, limit: number): string | null {
  const query = (raw ?? '').trim().replace(QUOTES, '').trim();
  return query === '' || [...query].length > limit ? null : query;
}

function driveMessage(leading: string): string {
  let text = leading.trim();
  for (let previous = ''; previous !== text; ) {
    previous = text;
    text = text.replace(TRAILING_REQUEST, '').trim();
  }
  return text;
}

function driveRequest(text: string): MediaRequest | null {
  const attached = DRIVE_ATTACHED.exec(text);
  const [match, messageText] = attached
    ? [attached, collapse(text)]
    : (() => {
        for (const form of DRIVE_FORMS) {
          const found = form.exec(text);
          if (found) return [found, driveMessage(found.groups?.leading ?? '')] as const;
        }
        return [null, ''] as const;
      })();
  if (!match) return null;
  const stripped = collapse((match.groups?.query ?? '').replace(QUOTES, '')).replace(LEADING_ARTICLE, '');
  const query = cleanQuery(stripped, QUERY_LIMITS.drive);
  return query === null ? null : { kind: 'drive', query, driveKind: driveKind(query), messageText };
}

/** The request in a transcript, tried in order: voice note, emoji, GIF or sticker, then (when enabled) a Drive file. */
export function mediaRequest(transcript: string, driveEnabled: boolean): MediaRequest | null {
  const text = transcript.trim();
  if (VOICE_NOTE.test(text)) return { kind: 'voice_note' };
  const emoji = EMOJI.exec(text);
  if (emoji) {
    const query = cleanQuery(emoji.groups?.before ?? emoji.groups?.after, QUERY_LIMITS.emoji);
    if (query !== null) return { kind: 'emoji', query, leadingText: emoji.groups?.leading ?? '', choices: emojiChoices(query) };
  }
  for (const form of GIF_FORMS) {
    const gif = form.exec(text);
    if (!gif) continue;
    const query = cleanQuery(gif.groups?.query, QUERY_LIMITS.gif);
    if (query === null) continue;
    const media: MediaKind = (gif.groups?.word ?? '').toLowerCase().startsWith('sticker') ? 'sticker' : 'gif';
    return { kind: 'gif', media, query, leadingText: gif.groups?.leading ?? '' };
  }
  return driveEnabled ? driveRequest(text) : null;
}

export type SpokenChoice =
  | { kind: 'share' }
  | { kind: 'insert_anyway' }
  | { kind: 'close' }
  | { kind: 'number'; index: number }
  | { kind: 'search'; media: MediaKind }
  | { kind: 'unknown' };

const SHARE_WORDS = new Set(['share', 'share it', 'yes', 'yeah', 'yep', 'share and insert', 'do it', 'go ahead']);
const INSERT_WORDS = new Set(['insert', 'insert anyway', 'no', 'nope', 'skip', 'just insert', 'insert it anyway']);
const PENDING_CLOSE_WORDS = new Set(['cancel', 'never mind', 'nevermind', 'close', 'stop']);
const CLOSE_WORDS = new Set(['cancel', 'never mind', 'nevermind', 'close']);
const NUMBERS: [string[], number][] = [
  [['one', '1', 'first'], 0],
  [['two', '2', 'second'], 1],
  [['three', '3', 'third'], 2]
];
const SEARCHES: [string[], MediaKind][] = [
  [['gif', 'gifs', 'show gif', 'show gifs'], 'gif'],
  [['sticker', 'stickers', 'show sticker', 'show stickers'], 'sticker']
];

/** A choice spoken while a picker is open; during a pending Drive share only the share answers count. */
export function spokenChoice(transcript: string, pendingShare: boolean): SpokenChoice {
  const said = collapse(transcript.toLowerCase().replace(/[.!?]+\s*$/u, ''));
  if (pendingShare) {
    if (SHARE_WORDS.has(said)) return { kind: 'share' };
    if (INSERT_WORDS.has(said)) return { kind: 'insert_anyway' };
    return PENDING_CLOSE_WORDS.has(said) ? { kind: 'close' } : { kind: 'unknown' };
  }
  const choice = said.replace(/^(?:choose|select|pick)\s+/u, '');
  const number = NUMBERS.find(([words]) => words.includes(choice));
  if (number) return { kind: 'number', index: number[1] };
  const search = SEARCHES.find(([words]) => words.includes(choice));
  if (search) return { kind: 'search', media: search[1] };
  return CLOSE_WORDS.has(choice) ? { kind: 'close' } : { kind: 'unknown' };
}
