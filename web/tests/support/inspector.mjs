// Pages for the inspector tests: the stores harness with the inspector mounted beside a
// given list of loaded items, selection and tags.
import { storesFixture } from './stores.mjs';

export const NO_LINKS = { links: [], backlinks: [] };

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
        const { itemStore, tagStore } = window.stores;
        itemStore.items = loaded;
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
