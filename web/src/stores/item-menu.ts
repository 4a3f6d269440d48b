// The context menu of items in the grid and the list: how a right-click changes the
// selection, which entries the menu offers, and the export of the selected items.
import { ApiClient } from '../lib/api';
import { errorText } from '../lib/api-error';
import { openDialog } from '../lib/host';
import { revealLabel } from '../lib/texts';
import { contextMenuState, type MenuEntry } from './context-menu.svelte';
import { itemStore } from './items.svelte';
import { openItemById, openWithChosenApp, revealItem } from './notes.svelte';

/**
 * Opens the item menu for a right-click on `itemId`. An unselected item becomes the only
 * selection; a right-click inside the selection keeps it, so the menu acts on all of it.
 */
export function openItemMenu(event: MouseEvent, itemId: string): void {
  if (!itemStore.selected.has(itemId)) itemStore.selectOnly(itemId);
  contextMenuState.open(event, itemMenuEntries(itemId));
}

/** The entries for the current selection; `itemId` is the right-clicked item. */
export function itemMenuEntries(itemId: string): MenuEntry[] {
  const selectedIds = [...itemStore.selected];
  const count = selectedIds.length;
  const single = count === 1;
  const counted = (label: string) => (single ? label : `${count} 件を${label}`);
  const entries: MenuEntry[] = [];
  if (single) {
    entries.push(
      { label: '開く', action: () => openItemById(itemId) },
      { label: '他のプログラムで開く…', action: () => openWithChosenApp(itemId) },
      { label: revealLabel(), action: () => revealItem(itemId) },
    );
  }
  entries.push({ label: counted('書き出し…'), action: () => exportItems(selectedIds) });
  if (itemStore.inTrash) {
    entries.push(
      { label: counted('復元'), action: () => itemStore.restoreSelected() },
      { label: counted('完全に削除…'), danger: true, action: () => itemStore.trashSelected() },
    );
  } else {
    entries.push({ label: counted('ゴミ箱へ移動'), danger: true, action: () => itemStore.trashSelected() });
  }
  return entries;
}

/** Copies the items' files into a folder the user picks; cancelling the picker is no failure. */
export async function exportItems(ids: string[]): Promise<void> {
  try {
    const folder = await openDialog({ directory: true, multiple: false, title: '書き出し先フォルダ' });
    if (typeof folder !== 'string') return;
    const copied = await ApiClient.itemsExport(ids, folder);
    itemStore.showNotice(`${copied} 件を書き出しました`);
  } catch (failure) {
    itemStore.showNotice(errorText(failure));
  }
}
