// The tags, tag groups and saved smart filters of the open library, with the small questions
// many views ask of them (a tag by id, its colour, suggestions, which saved filter is shown).

import { SvelteSet } from 'svelte/reactivity';
import { ApiClient } from '../lib/api';
import { loadCollapsedGroups, saveCollapsedGroups } from '../lib/preferences';
import type { ItemFilter, ItemKind, SmartFilter, Tag, TagGroup, TagWithCount } from '../lib/types';
import { itemStore, type Section } from './items.svelte';

/** The key of the tag tree's section of tags without a group. */
export const UNGROUPED_KEY = '__ungrouped__';
const SUGGESTION_LIMIT = 8;

const japaneseCollator = new Intl.Collator('ja');

/** Most recently used first; equal times by name in Japanese order. */
function byRecency(a: Tag, b: Tag): number {
  return b.lastUsedAt - a.lastUsedAt || japaneseCollator.compare(a.name, b.name);
}

export class TagStore {
  tags = $state.raw<TagWithCount[]>([]);
  groups = $state.raw<TagGroup[]>([]);
  filterText = $state('');
  readonly collapsed = new SvelteSet<string>(loadCollapsedGroups());

  private readonly tagsById = $derived(new Map(this.tags.map((tag) => [tag.id, tag])));
  private readonly groupsById = $derived(new Map(this.groups.map((group) => [group.id, group])));

  /** Both lists change together or not at all; a failure leaves them as they were. */
  async load(): Promise<void> {
    try {
      const [tags, groups] = await Promise.all([ApiClient.tagsList(), ApiClient.tagGroupsList()]);
      this.tags = tags;
      this.groups = groups;
    } catch {
      // The lists shown stay valid; the next change that alters tags loads again.
    }
  }

  clear(): void {
    this.tags = [];
    this.groups = [];
    this.filterText = '';
  }

  byId(id: string): TagWithCount | undefined {
    return this.tagsById.get(id);
  }

  groupById(id: string): TagGroup | undefined {
    return this.groupsById.get(id);
  }

  colorOfTag(tag: Pick<Tag, 'groupId'> | null | undefined): string | null {
    if (!tag?.groupId) return null;
    return this.groupById(tag.groupId)?.color ?? null;
  }

  matchesFilter(tag: Pick<Tag, 'name'>): boolean {
    const wanted = this.filterText.trim().toLowerCase();
    return wanted === '' || tag.name.toLowerCase().includes(wanted);
  }

  /** Tags whose name starts with the query first, then those containing it; each by recency. */
  suggest(query: string, limit = SUGGESTION_LIMIT): TagWithCount[] {
    const wanted = query.trim().toLowerCase();
    const byUse = [...this.tags].sort(byRecency);
    if (wanted === '') return byUse.slice(0, limit);
    const prefixed: TagWithCount[] = [];
    const containing: TagWithCount[] = [];
    for (const tag of byUse) {
      const name = tag.name.toLowerCase();
      if (name.startsWith(wanted)) prefixed.push(tag);
      else if (name.includes(wanted)) containing.push(tag);
    }
    return [...prefixed, ...containing].slice(0, limit);
  }

  toggleCollapsed(key: string): void {
    if (!this.collapsed.delete(key)) this.collapsed.add(key);
    saveCollapsedGroups(this.collapsed);
  }
}

export const tagStore = new TagStore();

/** What of a filter decides whether a saved filter is the one shown. */
function filterSignature(filter: ItemFilter): string {
  return JSON.stringify([
    filter.text ?? '',
    [...(filter.tagIds ?? [])].sort(),
    filter.untaggedOnly === true,
    [...(filter.kinds ?? [])].sort(),
    filter.inTrash === true,
  ]);
}

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((entry) => typeof entry === 'string');
}

/**
 * The saved filter, or null when its query is no JSON object. Keys of an unexpected type
 * read as absent, so a damaged saved filter can neither throw nor send a malformed query.
 */
function parseQuery(query: string): ItemFilter | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(query);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const fields = parsed as Record<string, unknown>;
  const filter: ItemFilter = {};
  if (typeof fields.text === 'string') filter.text = fields.text;
  if (isTextList(fields.tagIds)) filter.tagIds = fields.tagIds;
  if (fields.untaggedOnly === true) filter.untaggedOnly = true;
  if (isTextList(fields.kinds)) filter.kinds = fields.kinds as ItemKind[];
  if (fields.inTrash === true) filter.inTrash = true;
  return filter;
}

function sectionOf(filter: ItemFilter): Section {
  if (filter.inTrash) return { type: 'trash' };
  if (filter.untaggedOnly) return { type: 'untagged' };
  if (filter.kinds?.length === 1) return { type: 'kind', kind: filter.kinds[0] };
  return { type: 'all' };
}

export class SmartFilterStore {
  filters = $state.raw<SmartFilter[]>([]);

  /** A search, a tag filter, a kind or the untagged section is worth saving; the trash alone is not. */
  get canSaveCurrent(): boolean {
    const section = itemStore.section.type;
    return (
      itemStore.searchText.trim() !== '' ||
      itemStore.filterTagIds.size > 0 ||
      section === 'kind' ||
      section === 'untagged'
    );
  }

  async load(): Promise<void> {
    try {
      this.filters = await ApiClient.smartFiltersList();
    } catch {
      // The saved filters shown stay as they were.
    }
  }

  clear(): void {
    this.filters = [];
  }

  /** Fails to the caller, which shows the failure text. */
  async saveCurrent(name: string): Promise<void> {
    await ApiClient.smartFilterCreate(name, JSON.stringify(itemStore.filter()));
    await this.load();
  }

  async rename(id: string, name: string): Promise<void> {
    await ApiClient.smartFilterRename(id, name);
    await this.load();
  }

  async remove(id: string): Promise<void> {
    await ApiClient.smartFilterDelete(id);
    await this.load();
  }

  /** Search, tags and section of the saved filter; its dates, ids and tag mode are not applied. */
  apply(smartFilter: SmartFilter): Promise<void> {
    const saved = parseQuery(smartFilter.query);
    if (!saved) {
      itemStore.showNotice(`「${smartFilter.name}」の条件を読み取れません`);
      return Promise.resolve();
    }
    itemStore.searchText = saved.text ?? '';
    itemStore.filterTagIds.clear();
    for (const tagId of saved.tagIds ?? []) itemStore.filterTagIds.add(tagId);
    itemStore.section = sectionOf(saved);
    itemStore.clearSelection();
    return itemStore.reload();
  }

  toggle(smartFilter: SmartFilter): Promise<void> {
    if (!this.isActive(smartFilter)) return this.apply(smartFilter);
    itemStore.searchText = '';
    itemStore.filterTagIds.clear();
    itemStore.section = { type: 'all' };
    itemStore.clearSelection();
    return itemStore.reload();
  }

  isActive(smartFilter: SmartFilter): boolean {
    const saved = parseQuery(smartFilter.query);
    return saved !== null && filterSignature(saved) === filterSignature(itemStore.filter());
  }
}

export const smartFilterStore = new SmartFilterStore();
