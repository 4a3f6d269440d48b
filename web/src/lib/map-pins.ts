// What a pin of the map view shows: its colour and its card. The card is built from elements
// and text only, so no name or path of an item is ever read as markup.
import type { ItemView } from './types';

/** A pin takes the colour of the first of the item's tags whose group has one. */
export function pinColour(item: ItemView, colourOfTag: (tagId: string) => string | null, fallback: string): string {
  for (const tagId of item.tagIds) {
    const colour = colourOfTag(tagId);
    if (colour) return colour;
  }
  return fallback;
}

/**
 * The theme's accent as a colour that canvas and SVG accept: the custom property may hold a
 * colour function of both themes, which only style resolution turns into one colour.
 */
export function themeAccentColour(): string {
  const probe = document.createElement('span');
  probe.style.color = 'var(--c-accent)';
  probe.hidden = true;
  document.body.append(probe);
  const colour = getComputedStyle(probe).color.trim();
  probe.remove();
  return colour;
}

export interface PinCardAction {
  label: string;
  run: () => void;
}

/** The card of a pin: thumbnail (when there is one), name and the open button. */
export function buildPinCard(item: ItemView, thumbnailUrl: string | null, open: PinCardAction): HTMLElement {
  const card = document.createElement('div');
  card.className = 'pin-popup';
  if (thumbnailUrl) {
    const thumbnail = document.createElement('img');
    thumbnail.src = thumbnailUrl;
    thumbnail.alt = item.displayName;
    card.append(thumbnail);
  }
  const name = document.createElement('div');
  name.className = 'pin-popup-name';
  name.textContent = item.displayName;
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = open.label;
  button.addEventListener('click', open.run);
  card.append(name, button);
  return card;
}
