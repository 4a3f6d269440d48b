// What the quick preview shows: which item, from which file, and the footer's details.
import { formatSize } from '../../lib/format';
import type { ItemView } from '../../lib/types';

/**
 * The item to preview, first match wins: the note open in the editor, the focused item,
 * the first selected item in list order. Null when none of them is loaded.
 */
export function previewTarget(
  openNote: ItemView | null,
  items: Iterable<ItemView>,
  focusedId: string | null,
  selected: ReadonlySet<string>,
): ItemView | null {
  if (openNote !== null) return openNote;
  let firstSelected: ItemView | null = null;
  for (const item of items) {
    if (item.id === focusedId) return item;
    if (firstSelected === null && selected.has(item.id)) firstSelected = item;
  }
  return firstSelected;
}

/** The item's own file in the library: under `files`, or under `trash` once it is trashed. */
export function itemFilePath(libraryPath: string, item: ItemView): string {
  const folder = item.trashedAt === null ? 'files' : 'trash';
  return `${libraryPath}/${folder}/${item.id}/${item.fileName}`;
}

/** The size, and the pixel dimensions when both are known: "2.0 MB・4032 × 3024". */
export function previewDetails(item: ItemView): string {
  const dimensions = item.width && item.height ? `・${item.width} × ${item.height}` : '';
  return formatSize(item.size) + dimensions;
}

/** The extension as ".pdf", or "?" for an item without one. */
export function extensionLabel(ext: string): string {
  return ext === '' ? '?' : `.${ext}`;
}
