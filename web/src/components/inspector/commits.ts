// What the inspector's fields do with a committed text: rename an item, place one item or
// place several. Each resolves false when the text was refused or the command failed, so
// the field shows the stored value again.

import { ApiClient } from '../../lib/api';
import { errorText } from '../../lib/api-error';
import { parsePosition, type Position } from '../../lib/position';
import type { Item } from '../../lib/types';
import { itemStore } from '../../stores/items.svelte';
import { noteStore } from '../../stores/notes.svelte';

const POSITION_FORMAT_NOTICE = '位置情報は「緯度, 経度」の形式で入力してください';

/** A blank name, or the name as it stands, sends nothing and leaves the field as typed. */
export async function commitName(id: string, text: string, original: string): Promise<boolean> {
  if (text.trim() === '' || text === original) return true;
  return applyChange(async () => {
    updateOpenNote(id, await ApiClient.itemRename(id, text));
  });
}

export function commitPosition(id: string, text: string, original: string): Promise<boolean> {
  return commitPlacement(text, original, async ({ latitude, longitude }) => {
    await ApiClient.itemSetLocation(id, latitude, longitude);
    updateOpenNote(id, { latitude, longitude });
  });
}

export function commitSharedPosition(ids: string[], text: string, original: string): Promise<boolean> {
  return commitPlacement(text, original, async ({ latitude, longitude }) => {
    await ApiClient.itemsSetLocation(ids, latitude, longitude);
  });
}

type Placement = Position | { latitude: null; longitude: null };

/** An empty text clears the position; anything else must read as one. */
async function commitPlacement(
  text: string,
  original: string,
  place: (placement: Placement) => Promise<void>,
): Promise<boolean> {
  const typed = text.trim();
  if (typed === original) return true;
  const placement = typed === '' ? { latitude: null, longitude: null } : parsePosition(typed);
  if (!placement) {
    itemStore.showNotice(POSITION_FORMAT_NOTICE);
    return false;
  }
  return applyChange(() => place(placement));
}

/** Runs a change, then shows the list afresh; a failure becomes a notice. */
async function applyChange(change: () => Promise<void>): Promise<boolean> {
  try {
    await change();
  } catch (failure) {
    itemStore.showNotice(errorText(failure));
    return false;
  }
  void itemStore.reload();
  return true;
}

/**
 * The open note is a record of its own that no reload replaces; it takes the change so the
 * inspector and the preview show it. The editor keeps its document and what is pending.
 */
function updateOpenNote(id: string, changes: Partial<Item>): void {
  const note = noteStore.note;
  if (note?.id === id) noteStore.note = { ...note, ...changes };
}
