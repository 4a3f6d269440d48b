// The page's client of the 48 desktop commands. Methods take positional arguments and send
// them under the command's keys: an argument left out (undefined) is not sent at all, so
// the desktop side applies its default; an explicit null is sent as null.

import { toCommandFailure } from './api-error';
import { invoke } from './host';
import type {
  CheckReport,
  ImportOptions,
  ImportResult,
  Item,
  ItemExif,
  ItemFilter,
  ItemLinks,
  ItemPage,
  ItemSort,
  ItemView,
  LibraryInfo,
  RecentLibrary,
  SmartFilter,
  Tag,
  TagGroup,
  TagUsage,
  TagWithCount,
} from './types';

function sentArguments(args: Record<string, unknown>): Record<string, unknown> {
  const sent: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) sent[key] = value;
  }
  return sent;
}

async function call<Reply>(command: string, args: Record<string, unknown> = {}): Promise<Reply> {
  try {
    return (await invoke(command, sentArguments(args))) as Reply;
  } catch (reason) {
    throw toCommandFailure(reason);
  }
}

type Id = string;
type Ids = string[];

export const ApiClient = {
  libraryCreate: (path: string) => call<LibraryInfo>('library_create', { path }),
  libraryOpen: (path: string) => call<LibraryInfo>('library_open', { path }),
  libraryClose: () => call<null>('library_close'),
  libraryRecent: () => call<RecentLibrary[]>('library_recent'),
  libraryRecentRemove: (path: string) => call<RecentLibrary[]>('library_recent_remove', { path }),
  libraryCheck: () => call<CheckReport>('library_check'),

  itemsQuery: (filter: ItemFilter, sort?: ItemSort, limit?: number, offset?: number) =>
    call<ItemPage>('items_query', { filter, sort, limit, offset }),
  itemsImport: (paths: string[], tags?: Ids, options?: ImportOptions) =>
    call<ImportResult>('items_import', { paths, tags, options }),
  itemsImportClipboard: () => call<ImportResult>('items_import_clipboard'),
  itemsImportUrl: (url: string) => call<ImportResult>('items_import_url', { url }),
  itemsTrash: (ids: Ids) => call<null>('items_trash', { ids }),
  itemsRestore: (ids: Ids) => call<null>('items_restore', { ids }),
  itemsDeletePermanently: (ids: Ids) => call<null>('items_delete_permanently', { ids }),
  itemOpenExternal: (id: Id) => call<null>('item_open_external', { id }),
  itemOpenWith: (id: Id, appPath: string) => call<null>('item_open_with', { id, appPath }),
  itemsRefreshExternal: () => call<number>('items_refresh_external'),
  itemReveal: (id: Id) => call<null>('item_reveal', { id }),
  itemsExport: (ids: Ids, destDir: string) => call<number>('items_export', { ids, destDir }),
  itemsLocations: (filter: ItemFilter) => call<ItemView[]>('items_locations', { filter }),
  itemSetLocation: (id: Id, latitude?: number | null, longitude?: number | null) =>
    call<null>('item_set_location', { id, latitude, longitude }),
  itemsSetLocation: (itemIds: Ids, latitude?: number | null, longitude?: number | null) =>
    call<null>('items_set_location', { itemIds, latitude, longitude }),
  itemExif: (id: Id) => call<ItemExif>('item_exif', { id }),
  itemLinks: (id: Id) => call<ItemLinks>('item_links', { id }),
  itemLinkAdd: (from: Id, to: Id) => call<null>('item_link_add', { from, to }),
  itemLinkRemove: (from: Id, to: Id) => call<null>('item_link_remove', { from, to }),
  itemsLinkAdd: (fromIds: Ids, to: Id) => call<null>('items_link_add', { fromIds, to }),
  itemRename: (id: Id, name: string) => call<Item>('item_rename', { id, name }),

  noteCreate: (title: string, tags?: Ids) => call<Item>('note_create', { title, tags }),
  noteRead: (id: Id) => call<string>('note_read', { id }),
  noteWrite: (id: Id, content: string) => call<null>('note_write', { id, content }),

  smartFiltersList: () => call<SmartFilter[]>('smart_filters_list'),
  smartFilterCreate: (name: string, query: string) =>
    call<SmartFilter>('smart_filter_create', { name, query }),
  smartFilterRename: (id: Id, name: string) => call<null>('smart_filter_rename', { id, name }),
  smartFilterDelete: (id: Id) => call<null>('smart_filter_delete', { id }),

  tagsList: () => call<TagWithCount[]>('tags_list'),
  tagCreate: (name: string) => call<Tag>('tag_create', { name }),
  tagRename: (id: Id, name: string) => call<null>('tag_rename', { id, name }),
  tagDelete: (id: Id) => call<null>('tag_delete', { id }),
  tagMerge: (from: Id, into: Id) => call<null>('tag_merge', { from, into }),
  tagGroupsList: () => call<TagGroup[]>('tag_groups_list'),
  tagGroupCreate: (name: string) => call<TagGroup>('tag_group_create', { name }),
  tagGroupRename: (id: Id, name: string) => call<null>('tag_group_rename', { id, name }),
  tagGroupDelete: (id: Id) => call<null>('tag_group_delete', { id }),
  tagGroupSetColor: (id: Id, color?: string | null) => call<null>('tag_group_set_color', { id, color }),
  tagSetGroup: (id: Id, groupId?: Id | null) => call<null>('tag_set_group', { id, groupId }),
  itemsAddTags: (itemIds: Ids, tagIds: Ids) => call<null>('items_add_tags', { itemIds, tagIds }),
  itemsRemoveTags: (itemIds: Ids, tagIds: Ids) => call<null>('items_remove_tags', { itemIds, tagIds }),
  itemsTags: (itemIds: Ids) => call<TagUsage[]>('items_tags', { itemIds }),
};
