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
      const longer = first.withPage([item('d'), item('e')]);
      const replaced = longer.withItem(1, item('B'));
      return {
        first: ids(first),
        longer: ids(longer),
        replaced: ids(replaced),
        // the former list does not know the later page's
        beyondFormer: [first.indexOf('d'), first.at(3) ?? null],
        sameWhenEmpty: first.withPage([]) === first,
      };
    });
    assert.deepEqual(seen, {
      first: 'a b c',
      longer: 'a b c d e',
      replaced: 'a B c d e',
      beyondFormer: [-1, null],
      sameWhenEmpty: true,
    });
  });

  test('a page adds only the ids the list does not hold yet, each once', async () => {
    const { page } = await open();
    // [ids held, ids of the page, ids of the list after]; 300 held fill a chunk and a part
    const held300 = Array.from({ length: 300 }, (_, index) => `i${index}`);
    const cases = [
      ['a b c', 'c d a e d', 'a b c d e'],
      ['', 'a b a', 'a b'],
      [held300.join(' '), 'i299 i0 n1 i150 n2', [...held300, 'n1', 'n2'].join(' ')],
    ];
    for (const [heldIds, pageIds, after] of cases) {
      const seen = await page.evaluate(([heldList, pageList]) => {
        const { ItemPages } = window.stores;
        const items = (list) => list.split(' ').filter(Boolean).map((id) => ({ id }));
        const list = ItemPages.of(items(heldList)).withPage(items(pageList));
        return Array.from(list, (item) => item.id).join(' ');
      }, [heldIds, pageIds]);
      assert.equal(seen, after, `${pageIds} after ${heldIds.slice(0, 20)}`);
    }
    const same = await page.evaluate(() => {
      const list = window.stores.ItemPages.of([{ id: 'a' }, { id: 'b' }]);
      return list.withPage([{ id: 'b' }, { id: 'a' }]) === list;
    });
    assert.equal(same, true, 'a page of held ids only leaves the list as it is');
  });
});
