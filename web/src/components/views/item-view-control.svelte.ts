// Pointer and key handling shared by the grid and the list. Both select, open and trash
// items alike; they differ only in their arrow keys and in how they scroll an item into view.
import { untrack } from 'svelte';
import { keyMoveTarget } from '../../lib/key-move';
import { scrollToShow, type ShownBox } from '../../lib/virtual-window';
import { itemStore } from '../../stores/items.svelte';
import { openItemById } from '../../stores/notes.svelte';

function hasMod(event: MouseEvent | KeyboardEvent): boolean {
  return event.metaKey || event.ctrlKey;
}

/** The position of the focused item among the loaded ones, or -1. */
function focusedIndex(): number {
  const id = itemStore.focusedId;
  return id === null ? -1 : itemStore.items.indexOf(id);
}

/**
 * Trashes (in the trash: deletes) the selected items this view has loaded. An item selected
 * elsewhere (a map pin) and not loaded here is not something the user sees in this view.
 */
function trashLoadedSelection(): void {
  const loaded = new Set(Array.from(itemStore.items, (item) => item.id));
  for (const id of [...itemStore.selected]) if (!loaded.has(id)) itemStore.selected.delete(id);
  void itemStore.trashSelected();
}

export interface ItemViewShape {
  /** The view's scrolling element, which holds the keyboard focus. */
  element(): HTMLElement | undefined;
  /** The arrow keys the view knows, each with the number of items it moves. */
  arrowSteps(): Readonly<Partial<Record<string, number>>>;
  /** Whether the view has its size yet, so that it can scroll and tell how much it shows. */
  isLaidOut(): boolean;
  /** Whether the bottom of the view has come near the end of the loaded items. */
  isNearEnd(): boolean;
  /** Where the item at a position of the loaded items lies in the scrolled content. */
  boxOf(index: number): ShownBox;
}

/**
 * The control of one item view, created while the view's component is set up. Besides the
 * pointer and the keys it asks for the next page whenever the view comes near the end of the
 * loaded items: when scrolled there, and also when the pages loaded so far do not fill the
 * view, so that no item stays out of reach. It scrolls to an item focused from elsewhere (a
 * map pin, a jump from the links panel) when that item is loaded, but not to one the user
 * pressed here, which is in view already.
 */
export class ItemViewControl {
  /** The focused item as this view last set or showed it. */
  private focusShown: string | null = null;

  constructor(private readonly view: ItemViewShape) {
    $effect(() => {
      if (view.isLaidOut() && view.isNearEnd()) untrack(() => void itemStore.loadMore());
    });
    $effect(() => {
      const id = itemStore.focusedId;
      if (!view.isLaidOut()) return;
      untrack(() => {
        if (id === null || id === this.focusShown) return;
        this.focusShown = id;
        const index = focusedIndex();
        if (index >= 0) this.reveal(index);
      });
    });
  }

  /**
   * A mouse button (any) pressed on the item `id`. The keyboard focus goes to the view, not
   * to the item, so the keys work on after the item has scrolled out of the document.
   */
  press(event: MouseEvent, id: string): void {
    event.preventDefault();
    this.view.element()?.focus({ preventScroll: true });
    if (event.shiftKey) itemStore.selectRange(id);
    else if (hasMod(event)) itemStore.toggle(id);
    else if (itemStore.selected.has(id)) itemStore.focusedId = id;
    else itemStore.selectOnly(id);
    this.focusShown = itemStore.focusedId;
  }

  key(event: KeyboardEvent): void {
    const step = this.view.arrowSteps()[event.key];
    if (step !== undefined) {
      event.preventDefault();
      this.moveFocus(step, event.shiftKey);
      return;
    }
    const mod = hasMod(event);
    if (event.key === 'Enter') {
      event.preventDefault();
      if (itemStore.focusedId !== null) void openItemById(itemStore.focusedId);
    } else if (event.key === 'Delete' || (event.key === 'Backspace' && mod)) {
      event.preventDefault();
      trashLoadedSelection();
    } else if (event.key === 'Escape') {
      itemStore.clearSelection();
    } else if (event.key === 'a' && mod) {
      event.preventDefault();
      itemStore.selectAll();
    }
  }

  /** Moves the focus `step` items on; with `extend` the range from the old focus is selected. */
  private moveFocus(step: number, extend: boolean): void {
    const target = keyMoveTarget(itemStore.items.length, focusedIndex(), step);
    if (target === null) return;
    const id = itemStore.items.at(target)!.id;
    if (extend) {
      itemStore.selectRange(id);
      itemStore.focusedId = id;
    } else {
      itemStore.selectOnly(id);
    }
    this.focusShown = id;
    this.reveal(target);
  }

  private reveal(index: number): void {
    const element = this.view.element();
    if (!element) return;
    const offset = scrollToShow(this.view.boxOf(index), element.scrollTop, element.clientHeight);
    if (offset !== null) element.scrollTop = offset;
  }
}
