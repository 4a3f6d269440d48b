import type { ItemKind } from './types';

/** The icon shown beside an item's name, as plain text (the picture frame without a variation selector). */
export const kindIcons: Readonly<Record<ItemKind, string>> = {
  note: '\u{1F4DD}',
  image: '\u{1F5BC}',
  document: '\u{1F4C4}',
  other: '\u{1F4E6}',
};
