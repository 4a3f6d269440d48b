// Small records of the command channel for the fake host's replies.

export const LIBRARY = { path: '/home/u/写真.vespolin', name: '写真', formatVersion: 1 };

/** An ItemView with plain defaults; `overrides` replaces any of its keys. */
export function itemView(id, overrides = {}) {
  return {
    id,
    displayName: `item ${id}`,
    fileName: `${id}.png`,
    ext: 'png',
    kind: 'image',
    size: 1000,
    excerpt: null,
    width: 10,
    height: 10,
    latitude: null,
    longitude: null,
    trashedAt: null,
    importedAt: 1_700_000_000,
    modifiedAt: 1_700_000_000,
    createdAt: 1_700_000_000,
    thumbPath: null,
    tagIds: [],
    ...overrides,
  };
}

/** The reply of `items_query`: the given ids as items, `total` defaulting to their count. */
export function itemPage(ids, total = ids.length) {
  return { items: ids.map((id) => itemView(id)), total };
}

export function tag(id, name, overrides = {}) {
  return { id, name, groupId: null, sortOrder: 0, lastUsedAt: 0, itemCount: 0, ...overrides };
}
