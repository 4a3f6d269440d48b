/** One entry of the page's context menu. Its label is also its identity within one menu. */
export interface MenuEntry {
  label: string;
  action: () => unknown;
  /** Drawn as a destructive entry: it deletes, removes or moves something to the trash. */
  danger?: boolean;
}

/**
 * The one context menu of the page. Opening a menu replaces any menu still shown; the
 * `ContextMenu` component draws it while `entries` is set.
 */
export class ContextMenuState {
  x = $state(0);
  y = $state(0);
  entries = $state.raw<MenuEntry[] | null>(null);

  /** Shows `entries` at the pointer of `event`, instead of the webview's own menu. */
  open(event: MouseEvent, entries: MenuEntry[]): void {
    event.preventDefault();
    this.x = event.clientX;
    this.y = event.clientY;
    this.entries = entries;
  }

  close(): void {
    this.entries = null;
  }
}

export const contextMenuState = new ContextMenuState();
