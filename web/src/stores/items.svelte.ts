// The items of the main screen: the filter state and the loaded pages of its query, the
// selection and keyboard focus, the notice line, and the flows that import, tag, trash and
// restore items. The only listener of the desktop side's item events.
//
// `items` is an immutable list of chunks replaced on every change, never a deep proxy: the
// views render from many thousands of loaded items, and a new page or thumbnail copies only
// the chunk it lands in.

import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import { ApiClient } from '../lib/api';
import { errorText } from '../lib/api-error';
import { ask, convertFileSrc, listen } from '../lib/host';
import { importDateOptions } from '../lib/import-dates.svelte';
import { libraryStore } from '../lib/library.svelte';
import type { ImportResult, ItemFilter, ItemKind, ItemPage, ItemSort, ItemView } from '../lib/types';
import { ItemPages } from './item-pages';
import { tagStore } from './tags.svelte';

export const PAGE_SIZE = 200;
/** The most items one `items_query` returns. */
const QUERY_LIMIT = 1000;
const NOTICE_MS = 5000;

export type Section = { type: 'all' } | { type: 'untagged' } | { type: 'kind'; kind: ItemKind } | { type: 'trash' };

export type ViewMode = 'grid' | 'list' | 'calendar' | 'map';

/** A temporary overlay on the filter: a calendar day or the backlinks of an item. */
export interface FocusRecord {
  label: string;
  overlay: Partial<ItemFilter>;
}

export interface ReloadOptions {
  keepFocus?: boolean;
}

const notices = {
  imported: (imported: number) => `${imported} 件を取り込みました`,
  importedWithSkips: (imported: number, skipped: number, reason: string) =>
    `${imported} 件を取り込み、${skipped} 件をスキップしました (${reason})`,
  clipboardImported: (imported: number) => `クリップボードから ${imported} 件を取り込みました`,
  urlImporting: 'URL から取り込み中…',
  urlImported: (name: string) => `「${name}」を取り込みました`,
  skipped: (reason: string) => `スキップしました (${reason})`,
  noTagsOnSelection: '選択アイテムにタグがありません',
  tagsCopied: (count: number) => `${count} 個のタグをコピーしました`,
  noCopiedTags: 'コピーされたタグがありません',
  tagsPasted: (items: number, tags: number) => `${items} 件に ${tags} 個のタグを貼り付けました`,
  deleteTitle: '完全削除',
  deleteQuestion: (count: number) => `${count} 件を完全に削除しますか?この操作は取り消せません。`,
  deleted: (count: number) => `${count} 件を完全に削除しました`,
  trashed: (count: number) => `${count} 件をゴミ箱に移動しました`,
  restored: (count: number) => `${count} 件を復元しました`,
};

export class ItemStore {
  items = $state.raw<ItemPages>(ItemPages.empty);
  total = $state(0);
  section = $state.raw<Section>({ type: 'all' });
  searchText = $state('');
  focus = $state.raw<FocusRecord | null>(null);
  sort = $state<ItemSort>('importedDesc');
  viewMode = $state<ViewMode>('grid');
  cellSize = $state(160);
  loading = $state(false);
  notice = $state<string | null>(null);
  readonly selected = new SvelteSet<string>();
  focusedId = $state<string | null>(null);
  readonly filterTagIds = new SvelteSet<string>();
  /** Changes whenever `items` is reloaded or paged; not on thumbnail updates. */
  listVersion = $state(0);

  /** Bumped on each `thumbnail:ready` of an id, so a rewritten thumbnail file is fetched again. */
  private readonly thumbVersions = new SvelteMap<string, number>();
  /** Ids whose thumbnail was announced since the latest reload started. */
  private readonly thumbnailsSinceReload = new Set<string>();
  private requestSeq = 0;
  private copiedTagIds: string[] = [];
  private noticeTimer: ReturnType<typeof setTimeout> | null = null;
  private unlistenEvents: (() => void) | null = null;
  /** Counts `setup` and `teardown`, so a subscription that resolves after them is undone. */
  private bindingSeq = 0;

  get inTrash(): boolean {
    return this.section.type === 'trash';
  }

  filter(withFocus = true): ItemFilter {
    const built: ItemFilter = {};
    if (this.searchText !== '') built.text = this.searchText;
    switch (this.section.type) {
      case 'untagged':
        built.untaggedOnly = true;
        break;
      case 'kind':
        built.kinds = [this.section.kind];
        break;
      case 'trash':
        built.inTrash = true;
        break;
    }
    if (this.filterTagIds.size > 0 && !this.inTrash) {
      built.tagIds = [...this.filterTagIds];
      built.tagMode = 'and';
    }
    if (withFocus && this.focus) Object.assign(built, this.focus.overlay);
    return built;
  }

  async reload(options: ReloadOptions = {}): Promise<void> {
    if (!options.keepFocus) this.focus = null;
    await this.loadFromStart(PAGE_SIZE);
  }

  /**
   * Loads again as many items as are loaded, with the focus overlay: the background refresh
   * may end while the user works far down the list, whose scroll position, selection and
   * overlay then stay.
   */
  reloadInPlace(): Promise<void> {
    return this.loadFromStart(Math.max(this.items.length, PAGE_SIZE));
  }

  async loadMore(): Promise<void> {
    if (this.loading || this.items.length >= this.total) return;
    this.loading = true;
    await this.queryItems(this.requestSeq, this.items.length, PAGE_SIZE, (page) => {
      this.replaceItems(this.items.withPage(page.items), page.total);
    });
  }

  toggleTagFilter(tagId: string): Promise<void> {
    if (this.section.type === 'untagged' || this.section.type === 'trash') this.section = { type: 'all' };
    if (!this.filterTagIds.delete(tagId)) this.filterTagIds.add(tagId);
    this.selected.clear();
    return this.reload();
  }

  async setup(): Promise<void> {
    this.stopListening();
    const seq = ++this.bindingSeq;
    const subscriptions = await Promise.allSettled([
      listen<{ itemId: string }>('thumbnail:ready', (payload) => this.refreshItem(payload.itemId)),
      listen<number>('items:refreshed', () => void this.reloadInPlace()),
    ]);
    const stops = subscriptions.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []));
    const stopAll = () => stops.forEach((stop) => stop());
    if (seq !== this.bindingSeq) {
      // A teardown or a newer setup came first: this binding is already over.
      stopAll();
      return;
    }
    this.unlistenEvents = stopAll;
    for (const result of subscriptions) {
      if (result.status === 'rejected') this.showNotice(errorText(result.reason));
    }
    await this.reload();
  }

  teardown(): void {
    this.stopListening();
    this.bindingSeq++;
    this.replaceItems(ItemPages.empty, 0);
    this.selected.clear();
    this.filterTagIds.clear();
    this.section = { type: 'all' };
    this.searchText = '';
    tagStore.clear();
  }

  refreshItem(itemId: string): void {
    const library = libraryStore.current;
    if (!library) return;
    this.thumbnailsSinceReload.add(itemId);
    this.thumbVersions.set(itemId, (this.thumbVersions.get(itemId) ?? 0) + 1);
    const index = this.items.indexOf(itemId);
    const item = this.items.at(index);
    if (!item) return;
    this.items = this.items.withItem(index, { ...item, thumbPath: thumbnailPath(library.path, itemId) });
  }

  /**
   * The URL an `<img>` shows an item's thumbnail from, or null when it has none. Its query
   * changes with every announced regeneration, which the local-file scheme ignores.
   */
  thumbnailUrl(item: Pick<ItemView, 'id' | 'thumbPath'>): string | null {
    if (!item.thumbPath) return null;
    const version = this.thumbVersions.get(item.id);
    const url = convertFileSrc(item.thumbPath);
    return version ? `${url}?v=${version}` : url;
  }

  async importPaths(paths: string[]): Promise<void> {
    if (paths.length === 0) return;
    this.loading = true;
    try {
      const result = await ApiClient.itemsImport(paths, undefined, importDateOptions.options);
      const [firstSkip] = result.skipped;
      this.showNotice(
        firstSkip
          ? notices.importedWithSkips(result.imported.length, result.skipped.length, firstSkip.reason)
          : notices.imported(result.imported.length),
      );
      await this.reload();
      await tagStore.load();
    } catch (failure) {
      this.showNotice(errorText(failure));
    } finally {
      this.loading = false;
    }
  }

  importClipboard(): Promise<void> {
    return this.importOne(ApiClient.itemsImportClipboard(), (result) =>
      notices.clipboardImported(result.imported.length),
    );
  }

  importUrl(url: string): Promise<void> {
    this.showNotice(notices.urlImporting);
    return this.importOne(ApiClient.itemsImportUrl(url), (result) =>
      notices.urlImported(result.imported[0].displayName),
    );
  }

  copySelectedTags(): void {
    if (this.selected.size === 0) return;
    const union = new Set<string>();
    for (const item of this.items) {
      if (this.selected.has(item.id)) item.tagIds.forEach((tagId) => union.add(tagId));
    }
    this.copiedTagIds = [...union];
    this.showNotice(union.size === 0 ? notices.noTagsOnSelection : notices.tagsCopied(union.size));
  }

  async pasteTags(): Promise<void> {
    if (this.selected.size === 0) return;
    const tagIds = this.copiedTagIds.filter((tagId) => tagStore.byId(tagId));
    if (tagIds.length === 0) {
      this.showNotice(notices.noCopiedTags);
      return;
    }
    const itemIds = [...this.selected];
    try {
      await ApiClient.itemsAddTags(itemIds, tagIds);
    } catch (failure) {
      this.showNotice(errorText(failure));
      return;
    }
    this.showNotice(notices.tagsPasted(itemIds.length, tagIds.length));
    await this.reload();
    await tagStore.load();
  }

  async trashSelected(): Promise<void> {
    const ids = [...this.selected];
    if (ids.length === 0) return;
    if (this.inTrash) {
      const confirmed = await this.confirm(notices.deleteQuestion(ids.length), notices.deleteTitle);
      if (!confirmed) return;
      await this.changeSelection(() => ApiClient.itemsDeletePermanently(ids), notices.deleted(ids.length));
    } else {
      await this.changeSelection(() => ApiClient.itemsTrash(ids), notices.trashed(ids.length));
    }
  }

  async restoreSelected(): Promise<void> {
    const ids = [...this.selected];
    if (ids.length === 0) return;
    await this.changeSelection(() => ApiClient.itemsRestore(ids), notices.restored(ids.length));
  }

  showNotice(text: string): void {
    this.notice = text;
    if (this.noticeTimer !== null) clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => {
      this.notice = null;
      this.noticeTimer = null;
    }, NOTICE_MS);
  }

  selectOnly(id: string): void {
    this.selected.clear();
    this.selected.add(id);
    this.focusedId = id;
  }

  toggle(id: string): void {
    if (!this.selected.delete(id)) this.selected.add(id);
    this.focusedId = id;
  }

  selectRange(id: string): void {
    const anchor = this.focusedId === null ? -1 : this.items.indexOf(this.focusedId);
    const target = this.items.indexOf(id);
    if (anchor < 0 || target < 0) {
      this.selectOnly(id);
      return;
    }
    this.selected.clear();
    const [from, to] = anchor < target ? [anchor, target] : [target, anchor];
    for (const item of this.items.slice(from, to + 1)) this.selected.add(item.id);
  }

  selectAll(): void {
    for (const item of this.items) this.selected.add(item.id);
  }

  clearSelection(): void {
    this.selected.clear();
  }

  async focusOn(label: string, overlay: Partial<ItemFilter>): Promise<void> {
    this.focus = { label, overlay };
    this.viewMode = 'grid';
    await this.reload({ keepFocus: true });
    this.selected.clear();
    this.selectAll();
    this.focusedId = this.items.at(0)?.id ?? null;
  }

  clearFocus(): Promise<void> {
    if (!this.focus) return Promise.resolve();
    this.focus = null;
    return this.reload();
  }

  /** Replaces the items by the first `count` of the current query; the selection keeps those still loaded. */
  private async loadFromStart(count: number): Promise<void> {
    const seq = ++this.requestSeq;
    this.loading = true;
    this.thumbnailsSinceReload.clear();
    await this.queryItems(seq, 0, count, (page) => {
      this.replaceItems(ItemPages.of(page.items), page.total);
      const loaded = new Set(page.items.map((item) => item.id));
      for (const id of [...this.selected]) if (!loaded.has(id)) this.selected.delete(id);
    });
  }

  /**
   * Queries `count` items of the current filter from `offset`, in as few calls as the command
   * allows, and applies them together, unless a reload started since `seq`; only the latest
   * query ends `loading` or reports its failure.
   */
  private async queryItems(
    seq: number,
    offset: number,
    count: number,
    apply: (page: ItemPage) => void,
  ): Promise<void> {
    try {
      const [filter, sort] = [this.filter(), this.sort];
      const items: ItemView[] = [];
      let total: number;
      for (;;) {
        const limit = Math.min(count - items.length, QUERY_LIMIT);
        const page = await ApiClient.itemsQuery(filter, sort, limit, offset + items.length);
        if (seq !== this.requestSeq) return;
        items.push(...page.items);
        total = page.total;
        if (page.items.length < limit || items.length >= count) break;
      }
      apply({ items: this.withAnnouncedThumbnails(items), total });
    } catch (failure) {
      if (seq === this.requestSeq) this.showNotice(errorText(failure));
    } finally {
      if (seq === this.requestSeq) this.loading = false;
    }
  }

  private replaceItems(items: ItemPages, total: number): void {
    this.items = items;
    this.total = total;
    this.listVersion++;
  }

  /** A query may have run before a thumbnail announced meanwhile was written. */
  private withAnnouncedThumbnails(items: ItemView[]): ItemView[] {
    const library = libraryStore.current;
    if (!library || this.thumbnailsSinceReload.size === 0) return items;
    return items.map((item) =>
      this.thumbnailsSinceReload.has(item.id) ? { ...item, thumbPath: thumbnailPath(library.path, item.id) } : item,
    );
  }

  /** The clipboard and URL imports: one item, a notice, a reload; the tags stay. */
  private async importOne(request: Promise<ImportResult>, importedNotice: (result: ImportResult) => string) {
    try {
      const result = await request;
      if (result.imported.length > 0) {
        this.showNotice(importedNotice(result));
        await this.reload();
      } else if (result.skipped.length > 0) {
        this.showNotice(notices.skipped(result.skipped[0].reason));
      }
    } catch (failure) {
      this.showNotice(errorText(failure));
    }
  }

  private async confirm(message: string, title: string): Promise<boolean> {
    try {
      return await ask(message, { title, kind: 'warning' });
    } catch (failure) {
      this.showNotice(errorText(failure));
      return false;
    }
  }

  /** Trash, restore or deletion of the selection; on failure the selection and list stay. */
  private async changeSelection(change: () => Promise<unknown>, doneNotice: string): Promise<void> {
    try {
      await change();
    } catch (failure) {
      this.showNotice(errorText(failure));
      return;
    }
    this.showNotice(doneNotice);
    this.selected.clear();
    await this.reload();
    await tagStore.load();
  }

  private stopListening(): void {
    this.unlistenEvents?.();
    this.unlistenEvents = null;
  }
}

function thumbnailPath(libraryPath: string, itemId: string): string {
  return `${libraryPath}/thumbs/${itemId}.webp`;
}

export const itemStore = new ItemStore();
