// The loaded items of a query in chunks of a fixed size. A list with one more page or with
// one item replaced is a new list that shares every untouched chunk with the old one, so
// scrolling through a large library copies no more than a chunk per page, and a new
// thumbnail no more than its item's chunk.

import type { ItemView } from '../lib/types';

const CHUNK_SIZE = 256;

type Chunk = readonly ItemView[];

export class ItemPages implements Iterable<ItemView> {
  static readonly empty = new ItemPages([], 0);

  private constructor(
    private readonly chunks: readonly Chunk[],
    readonly length: number,
  ) {}

  static of(items: readonly ItemView[]): ItemPages {
    return ItemPages.empty.withPage(items);
  }

  /**
   * This list with the items of `page` appended after its last item, except those whose id
   * it holds already: a query's rows shift when items come or go between two of its pages.
   */
  withPage(page: readonly ItemView[]): ItemPages {
    const held = new Set(Array.from(this, (item) => item.id));
    const items: ItemView[] = [];
    for (const item of page) {
      if (held.has(item.id)) continue;
      held.add(item.id);
      items.push(item);
    }
    if (items.length === 0) return this;
    const chunks = [...this.chunks];
    let taken = 0;
    const lastFill = this.length % CHUNK_SIZE;
    if (lastFill > 0) {
      taken = Math.min(items.length, CHUNK_SIZE - lastFill);
      chunks[chunks.length - 1] = [...chunks[chunks.length - 1], ...items.slice(0, taken)];
    }
    for (let start = taken; start < items.length; start += CHUNK_SIZE) {
      chunks.push(items.slice(start, start + CHUNK_SIZE));
    }
    return new ItemPages(chunks, this.length + items.length);
  }

  /** This list with the item at `index` (which must be loaded) replaced by `item`. */
  withItem(index: number, item: ItemView): ItemPages {
    const chunkIndex = Math.floor(index / CHUNK_SIZE);
    const chunk = [...this.chunks[chunkIndex]];
    chunk[index % CHUNK_SIZE] = item;
    const chunks = [...this.chunks];
    chunks[chunkIndex] = chunk;
    return new ItemPages(chunks, this.length);
  }

  at(index: number): ItemView | undefined {
    return index >= 0 && index < this.length ? this.loaded(index) : undefined;
  }

  /** The items from `start` (included) to `end` (excluded), both clamped to the loaded ones. */
  slice(start: number, end: number = this.length): ItemView[] {
    const from = Math.max(0, Math.min(start, this.length));
    const to = Math.max(from, Math.min(end, this.length));
    const items: ItemView[] = [];
    for (let index = from; index < to; index++) items.push(this.loaded(index));
    return items;
  }

  /** The position of the first item with `id`, or -1 when none is loaded. */
  indexOf(id: string): number {
    for (let chunkIndex = 0; chunkIndex < this.chunks.length; chunkIndex++) {
      const offset = this.chunks[chunkIndex].findIndex((item) => item.id === id);
      if (offset >= 0) return chunkIndex * CHUNK_SIZE + offset;
    }
    return -1;
  }

  *[Symbol.iterator](): Iterator<ItemView> {
    for (const chunk of this.chunks) yield* chunk;
  }

  private loaded(index: number): ItemView {
    return this.chunks[Math.floor(index / CHUNK_SIZE)][index % CHUNK_SIZE];
  }
}
