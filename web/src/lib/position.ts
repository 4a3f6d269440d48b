// The text form of an item's position as the inspector shows and reads it: "35.681200, 139.767100".

export interface Position {
  latitude: number;
  longitude: number;
}

interface Placed {
  latitude: number | null;
  longitude: number | null;
}

// Two plain decimals (no plus sign, exponent or bare point) around a comma, an ideographic comma
// or one white-space character, with white space allowed around the separator.
const POSITION_PATTERN = /^(-?[0-9]+(?:\.[0-9]+)?)\s*(?:[,、]|\s)\s*(-?[0-9]+(?:\.[0-9]+)?)$/u;

/** Latitude and longitude with six decimals each, or empty when the item has no position. */
export function positionText(item: Placed): string {
  if (item.latitude === null || item.longitude === null) return '';
  return `${item.latitude.toFixed(6)}, ${item.longitude.toFixed(6)}`;
}

/** The position text of the first item when every item stands exactly there, else empty. */
export function sharedPositionText(items: readonly Placed[]): string {
  const [first] = items;
  if (!first) return '';
  const together = items.every((item) => item.latitude === first.latitude && item.longitude === first.longitude);
  return together ? positionText(first) : '';
}

/**
 * Reads a typed position (trimmed first); null when the text is not two numbers with one
 * separator. Ranges are left to the desktop side, which refuses what lies outside them.
 */
export function parsePosition(text: string): Position | null {
  const match = POSITION_PATTERN.exec(text.trim());
  if (!match) return null;
  return { latitude: Number(match[1]), longitude: Number(match[2]) };
}
