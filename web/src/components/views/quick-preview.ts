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

/**
 * Where the item's own file lies in the library: under `files`, or under `trash` once it is
 * trashed; else in the other of the two, where a move into or out of the trash that failed
 * left it.
 */
export function itemFilePaths(libraryPath: string, item: ItemView): [string, string] {
  const path = (folder: string) => `${libraryPath}/${folder}/${item.id}/${item.fileName}`;
  return item.trashedAt === null ? [path('files'), path('trash')] : [path('trash'), path('files')];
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
