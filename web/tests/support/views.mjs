// Pages for the view tests: the stores' harness page with one item view mounted in a box of
// a given size, its items loaded through the fake host as the store loads them.
import { waitForParked, release } from './fake-host.mjs';
import { itemView } from './records.mjs';
import { storesFixture } from './stores.mjs';

/** Item views with ids `prefix0`, `prefix1`, …; `overrides(index)` changes any of their keys. */
export function itemViews(count, prefix = 'i', overrides = () => ({})) {
  return Array.from({ length: count }, (_, index) => itemView(`${prefix}${index}`, overrides(index)));
}

/**
 * Returns `openView({view, width, height, items, total, replies, ...})`: opens the harness,
 * mounts `view` ('GridView' or 'ListView') in a box of `width` × `height` CSS pixels and lets
 * the item store start (`setup`) and load `items` as its first page (`total`: their count). Scroll
 * bars take no room, so the view's inner size is the box's. Resolves with {page, faults}.
 */
export function viewFixture() {
  const open = storesFixture();
  return async function openView({ view, width = 1000, height = 800, items = [], total, replies = {}, ...options }) {
    const opened = await open({ ...options, replies: { items_query: { hold: true }, ...replies } });
    const { page } = opened;
    await page.evaluate(
      ([name, w, h]) => {
        const style = document.createElement('style');
        style.textContent = '*::-webkit-scrollbar { width: 0; height: 0 }';
        document.head.append(style);
        const box = document.createElement('div');
        box.id = 'view-box';
        box.style.cssText = `display: flex; flex-direction: column; width: ${w}px; height: ${h}px`;
        document.body.append(box);
        const { views, stores } = window;
        views.mount(views[name], { target: box });
        void stores.itemStore.setup();
      },
      [view, width, height],
    );
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { ok: { items, total: total ?? items.length } });
    await page.waitForFunction(() => window.stores.itemStore.listVersion > 0);
    return opened;
  };
}

/** The ids of the items drawn, in document order. */
export function drawnIds(page) {
  return page.locator('[data-id]').evaluateAll((nodes) => nodes.map((node) => node.dataset.id));
}

/** The selection and the focus of the item store. */
export function selection(page) {
  return page.evaluate(() => {
    const { itemStore } = window.stores;
    return { selected: [...itemStore.selected], focused: itemStore.focusedId };
  });
}
