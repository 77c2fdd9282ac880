/** Names drawn as one or two letters in a badge. */

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** The characters a reader sees, in order: an emoji with its modifiers, a flag or a letter with its accents is one. */
export const graphemes = (text: string): string[] => Array.from(segmenter.segment(text), (part) => part.segment);

/** The first character a reader sees of a name, in capitals, or "?" for a blank name. */
export function initialOf(name: string): string {
  return graphemes(name.trim())[0]?.toUpperCase() ?? '?';
}
