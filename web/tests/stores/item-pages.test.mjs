// The chunked list of loaded items: it reads like the plain array of the same items, however
// its pages fall on the chunks, and a list made from it leaves it as it was.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from '../support/dist.mjs';
import { pageFixture } from '../support/fixture.mjs';

const open = pageFixture(harnessPage);

/**
 * In the page: a list built from pages of the given sizes, each item `{ id: 'i<n>' }`,
 * read in every way the views read it and compared there with the plain array.
 */
function readAsArray(pageSizes) {
  const { ItemPages } = window.stores;
  const array = [];
  let list = ItemPages.empty;
  for (const size of pageSizes) {
    const page = Array.from({ length: size }, (_, offset) => ({ id: `i${array.length + offset}` }));
    array.push(...page);
    list = list.withPage(page);
  }
  const ids = (items) => items.map((item) => item.id);
  const n = array.length;
  const ranges = [[0, n], [0, 1], [n - 1, n], [255, 257], [100, 700], [n - 3, n + 50], [n + 5, n + 9], [-4, 3], [9, 2]];
  const probes = [0, 1, 255, 256, 511, 512, n - 1, n, -1];
  return {
    length: list.length === n,
    iterated: JSON.stringify(ids([...list])) === JSON.stringify(ids(array)),
    at: probes.map((index) => (list.at(index)?.id ?? null) === (index >= 0 ? (array[index]?.id ?? null) : null)),
    slice: ranges.map(
      ([start, end]) => JSON.stringify(ids(list.slice(start, end))) === JSON.stringify(ids(array.slice(Math.max(0, start), end))),
    ),
    indexOf: probes.map((index) => list.indexOf(array[index]?.id ?? 'missing') === (array[index] ? index : -1)),
  };
}

describe('the loaded items in chunks', () => {
  test('read as the plain array of the same items, however the pages fall on the chunks', async () => {
    const { page } = await open();
    // pages of the query (200 each, the last one short), pages of odd sizes, empty pages,
    // one page larger than a chunk, exactly one chunk
    const cases = [[200, 200, 200, 57], [1, 300, 255, 0, 256, 7], [1000], [256, 256], [3], []];
    for (const pageSizes of cases) {
      const read = await page.evaluate(readAsArray, pageSizes);
      const allTrue = (values) => values.every(Boolean);
      assert.ok(read.length && read.iterated, `length and order with pages ${pageSizes}`);
      assert.ok(allTrue(read.at), `at() with pages ${pageSizes}: ${read.at}`);
      assert.ok(allTrue(read.slice), `slice() with pages ${pageSizes}: ${read.slice}`);
      assert.ok(allTrue(read.indexOf), `indexOf() with pages ${pageSizes}: ${read.indexOf}`);
    }
  });

  test('a new page or a replaced item makes a new list and leaves the former one as it was', async () => {
    const { page } = await open();
    const seen = await page.evaluate(() => {
      const { ItemPages } = window.stores;
      const item = (id) => ({ id });
      const ids = (list) => Array.from(list, (entry) => entry.id).join(' ');
      const first = ItemPages.of([item('a'), item('b'), item('c')]);
      const longer = first.withPage([item('d'), item('a')]);
      const replaced = longer.withItem(1, item('B'));
      return {
        first: ids(first),
        longer: ids(longer),
        replaced: ids(replaced),
        // the first of two equal ids; the former list does not know the later page's
        firstOfTwo: longer.indexOf('a'),
        beyondFormer: [first.indexOf('d'), first.at(3) ?? null],
        sameWhenEmpty: first.withPage([]) === first,
      };
    });
    assert.deepEqual(seen, {
      first: 'a b c',
      longer: 'a b c d a',
      replaced: 'a B c d a',
      firstOfTwo: 0,
      beyondFormer: [-1, null],
      sameWhenEmpty: true,
    });
  });
});
