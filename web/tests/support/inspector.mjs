// Pages for the inspector tests: the stores harness with the inspector mounted beside a
// given list of loaded items, selection and tags.
import { hostCalls } from './fake-host.mjs';
import { itemView } from './records.mjs';
import { storesFixture } from './stores.mjs';

export const NO_LINKS = { links: [], backlinks: [] };

/** A photo with a position and known dates, and a note: subjects of many inspector tests. */
export const PHOTO = itemView('p1', {
  displayName: '夕焼け',
  fileName: '夕焼け.jpg',
  ext: 'jpg',
  size: 1536,
  width: 4032,
  height: 3024,
  latitude: 35.6812,
  longitude: 139.7671,
  createdAt: Date.UTC(2024, 4, 3, 0, 5, 7) / 1000,
  importedAt: Date.UTC(2024, 11, 31, 14, 59, 59) / 1000,
  modifiedAt: Date.UTC(2025, 0, 1, 3, 0, 0) / 1000,
});
export const NOTE = itemView('n1', {
  displayName: 'メモ',
  fileName: 'メモ.md',
  ext: 'md',
  kind: 'note',
  width: null,
  height: null,
});

/** The arguments of every call of `name` so far. */
export const argsOf = async (page, name) => (await hostCalls(page, name)).map((call) => call.args);
export const notice = (page) => page.evaluate(() => window.stores.itemStore.notice);

/**
 * Returns `openInspector(options)`: `items` become the loaded items (and the reply of every
 * later `items_query` unless `replies` says otherwise), `selected` their selection, `tags`
 * and `groups` the tag store's lists, `section` the item store's section; the other options
 * go to the page fixture. Commands the inspector calls on its own answer plainly by default.
 */
export function inspectorFixture() {
  const open = storesFixture();
  return async function openInspector(options = {}) {
    const { items = [], selected = [], tags = [], groups = [], section, replies = {}, ...pageOptions } = options;
    const opened = await open({
      ...pageOptions,
      replies: {
        items_tags: { ok: [] },
        item_links: { ok: NO_LINKS },
        item_exif: { ok: { camera: null } },
        items_query: { ok: { items, total: items.length } },
        tags_list: { ok: tags },
        tag_groups_list: { ok: groups },
        ...replies,
      },
    });
    await opened.page.evaluate(
      ([loaded, chosen, tagList, groupList, shownSection]) => {
        const { itemStore, tagStore, ItemPages } = window.stores;
        itemStore.items = ItemPages.of(loaded);
        itemStore.total = loaded.length;
        if (shownSection) itemStore.section = shownSection;
        tagStore.tags = tagList;
        tagStore.groups = groupList;
        for (const id of chosen) itemStore.selected.add(id);
        const target = document.createElement('div');
        target.style.cssText = 'display: flex; justify-content: flex-end; height: 640px';
        document.body.append(target);
        window.views.mount(window.inspector.Inspector, { target });
      },
      [items, selected, tags, groups, section],
    );
    return opened;
  };
}
