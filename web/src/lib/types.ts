// Records exchanged with the desktop side over the command channel, in their JSON forms.
// Times are whole seconds since the Unix epoch.

export type ItemKind = 'note' | 'image' | 'document' | 'other';

export type ItemSort =
  | 'importedDesc'
  | 'importedAsc'
  | 'modifiedDesc'
  | 'modifiedAsc'
  | 'createdDesc'
  | 'createdAsc'
  | 'nameAsc'
  | 'nameDesc'
  | 'sizeDesc'
  | 'sizeAsc';

export type TagMode = 'and' | 'or';

/** Every key may be left out; the desktop side then applies its default. */
export interface ItemFilter {
  text?: string | null;
  tagIds?: string[];
  tagMode?: TagMode;
  untaggedOnly?: boolean;
  kinds?: ItemKind[];
  inTrash?: boolean;
  hasLocation?: boolean;
  modifiedFrom?: number | null;
  modifiedTo?: number | null;
  createdFrom?: number | null;
  createdTo?: number | null;
  ids?: string[] | null;
}

export interface Item {
  id: string;
  displayName: string;
  fileName: string;
  ext: string;
  kind: ItemKind;
  size: number;
  excerpt: string | null;
  width: number | null;
  height: number | null;
  latitude: number | null;
  longitude: number | null;
  trashedAt: number | null;
  importedAt: number;
  modifiedAt: number;
  createdAt: number;
}

export interface ItemView extends Item {
  thumbPath: string | null;
  tagIds: string[];
}

export interface ItemPage {
  items: ItemView[];
  total: number;
}

export interface ItemLinks {
  links: ItemView[];
  backlinks: ItemView[];
}

export interface ItemExif {
  camera: string | null;
}

export interface Tag {
  id: string;
  name: string;
  groupId: string | null;
  sortOrder: number;
  lastUsedAt: number;
}

export interface TagWithCount extends Tag {
  itemCount: number;
}

export interface TagGroup {
  id: string;
  name: string;
  color: string | null;
  sortOrder: number;
}

export interface TagUsage {
  tagId: string;
  count: number;
}

export interface SmartFilter {
  id: string;
  name: string;
  /** The saved ItemFilter as JSON text. */
  query: string;
  sortOrder: number;
}

export interface LibraryInfo {
  path: string;
  name: string;
  formatVersion: number;
}

export interface RecentLibrary {
  path: string;
  name: string;
  lastOpenedAt: number;
}

export interface ImportOptions {
  exifToModified: boolean;
  exifToCreated: boolean;
}

export interface SkippedFile {
  path: string;
  reason: string;
}

export interface ImportResult {
  imported: Item[];
  skipped: SkippedFile[];
}

export interface MissingItem {
  id: string;
  displayName: string;
}

export interface CheckReport {
  missing: MissingItem[];
  orphanDirs: string[];
  thumbsQueued: number;
  ftsRebuilt: number;
  refreshed: number;
}
