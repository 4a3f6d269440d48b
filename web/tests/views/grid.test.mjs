// The grid view: layout, the rendered window, paging, selection by pointer and keys, and
// what each key does to the items.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, hostCalls, release, waitForParked } from '../support/fake-host.mjs';
import { drawnIds, itemViews, selection, viewFixture } from '../support/views.mjs';

const openView = viewFixture();
const openGrid = (options) => openView({ view: 'GridView', ...options });

/** The inline boxes of the drawn cells, rounded to 0.1 px. */
function cellBoxes(page) {
  return page.locator('[role=gridcell]').evaluateAll((cells) =>
    cells.map((cell) => ['left', 'top', 'width', 'height'].map((side) => Math.round(parseFloat(cell.style[side]) * 10) / 10)),
  );
}

describe('grid layout', () => {
  test('columns, unrounded cell widths and the spacer follow the width and the cell size, without a query', async () => {
    // width, cell size, items → columns, cell width, cell height, spacer height
    const cases = [
      [1000, 160, 200, 5, 185.6, 213.6, 9036],
      [300, 320, 3, 1, 276, 304, 960],
      [1000, 96, 20, 9, 97.8, 125.8, 3 * (880 / 9 + 40) + 12],
    ];
    for (const [width, cellSize, count, columns, cellWidth, cellHeight, spacer] of cases) {
      const { page, faults } = await openGrid({ width, height: 700, items: itemViews(count) });
      await page.evaluate((size) => (window.stores.itemStore.cellSize = size), cellSize);
      await page.locator('[role=gridcell]').first().waitFor();
      await page.waitForFunction(
        (w) => Math.abs(parseFloat(document.querySelector('[role=gridcell]').style.width) - w) < 0.1,
        cellWidth,
      );
      const boxes = await cellBoxes(page);
      const label = `${width} px at ${cellSize}`;
      assert.deepEqual(boxes[0], [12, 12, cellWidth, cellHeight], label);
      assert.equal(boxes.filter(([, top]) => top === 12).length, Math.min(columns, count), label);
      if (count > columns) assert.deepEqual(boxes[columns].slice(0, 2), [12, Math.round((12 + cellHeight + 12) * 10) / 10], label);
      const height = await page.locator('[role=grid] > div').evaluate((spacer) => parseFloat(spacer.style.height));
      assert.ok(Math.abs(height - spacer) < 0.01, `${label}: spacer ${height}`);
      assert.equal((await hostCalls(page, 'items_query')).length, 1, `${label}: the size change queried`);
      assert.deepEqual(faults, []);
    }
  });
});

describe('rendered window', () => {
  test('only the rows in view and two each way are drawn, wherever the grid of 10,000 is scrolled', async () => {
    // 1000 × 800 at 160: 5 columns, pitch 225.6; a view spans at most 5 rows, so 9 with overscan.
    const { page } = await openGrid({ items: itemViews(10_000) });
    const grid = page.getByRole('grid');
    // The last offset is past the end: the grid stops at its bottom.
    for (const wanted of [0, 5000, 123_456, 500_000]) {
      const offset = await grid.evaluate((element, top) => {
        element.scrollTop = top;
        return element.scrollTop;
      }, wanted);
      const firstRow = Math.max(0, Math.floor(offset / 225.6) - 2);
      await page.waitForFunction((id) => document.querySelector('[role=gridcell] [data-id]')?.dataset.id === id, `i${firstRow * 5}`);
      const ids = await drawnIds(page);
      assert.ok(ids.length <= 9 * 5, `${ids.length} cells at ${offset}`);
      const lastRow = Math.min(2000, Math.ceil((offset + 800) / 225.6) + 2);
      assert.deepEqual(ids, itemViews((lastRow - firstRow) * 5).map((_, n) => `i${firstRow * 5 + n}`), `cells at ${offset}`);
    }
    // The whole view stays a few elements per drawn card.
    assert.ok((await page.locator('#view-box *').count()) < 9 * 5 * 8);
  });
});

/** Presses `keys` one after another on the focused grid, starting with `focused` as the store's focus. */
async function pressKeys(page, focused, keys) {
  await page.evaluate((id) => (window.stores.itemStore.focusedId = id), focused);
  await page.getByRole('grid').focus();
  for (const key of keys) await page.keyboard.press(key);
  return selection(page);
}

describe('grid keys', () => {
  test('arrows move the focus by one item or one row, select it alone or extend the range', async () => {
    // 12 items in 5 columns. Focus before, keys → selected, focus after.
    const cases = [
      [null, ['ArrowRight'], ['i0'], 'i0'],
      [null, ['ArrowUp'], ['i0'], 'i0'],
      ['i0', ['ArrowLeft'], ['i0'], 'i0'],
      ['i11', ['ArrowRight'], ['i11'], 'i11'],
      ['i8', ['ArrowDown'], ['i11'], 'i11'],
      ['i7', ['ArrowUp'], ['i2'], 'i2'],
      ['i4', ['ArrowRight', 'ArrowDown'], ['i10'], 'i10'],
      ['i2', ['Shift+ArrowRight'], ['i2', 'i3'], 'i3'],
      ['i2', ['Shift+ArrowRight', 'Shift+ArrowRight'], ['i3', 'i4'], 'i4'],
      ['i1', ['Shift+ArrowDown'], ['i1', 'i2', 'i3', 'i4', 'i5', 'i6'], 'i6'],
      ['gone', ['Shift+ArrowLeft'], ['i0'], 'i0'],
    ];
    const { page } = await openGrid({ items: itemViews(12) });
    for (const [focused, keys, selected, focusAfter] of cases) {
      await page.evaluate(() => window.stores.itemStore.clearSelection());
      assert.deepEqual(await pressKeys(page, focused, keys), { selected, focused: focusAfter }, `${keys} from ${focused}`);
    }
  });

  test('Escape clears, Mod+a selects every loaded item, Enter opens the focused item', async () => {
    const { page } = await openGrid({ items: itemViews(6), total: 900, replies: { item_open_external: { ok: null } } });
    assert.deepEqual(await pressKeys(page, null, ['Control+a']), { selected: itemViews(6).map((i) => i.id), focused: null });
    assert.deepEqual(await pressKeys(page, 'i2', ['Escape']), { selected: [], focused: 'i2' });
    assert.deepEqual(await pressKeys(page, 'i2', ['Shift+A', 'Meta+A']), { selected: [], focused: 'i2' });
    await pressKeys(page, 'i2', ['Meta+a', 'Enter']);
    assert.equal((await selection(page)).selected.length, 6);
    assert.deepEqual((await hostCalls(page, 'item_open_external')).map((call) => call.args), [{ id: 'i2' }]);
  });

  test('a move scrolls its target into view with the gap kept, and the arrows never scroll by themselves', async () => {
    // 1000 × 800 at 160: pitch 225.6, cells 213.6 high.
    const { page } = await openGrid({ items: itemViews(200) });
    const grid = page.getByRole('grid');
    const scrollTop = () => grid.evaluate((element) => element.scrollTop);
    await pressKeys(page, 'i0', ['ArrowDown', 'ArrowDown']);
    assert.equal(await scrollTop(), 0);
    await page.keyboard.press('ArrowDown');
    assert.equal(Math.round(await scrollTop()), 114);
    await page.keyboard.press('ArrowDown');
    assert.equal(Math.round(await scrollTop()), 340);
    await pressKeys(page, 'i22', ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp']);
    assert.equal(await scrollTop(), 0);
  });
});

describe('grid paging', () => {
  test('one request per page from scrolling near the end, none while one runs, none after the last', async () => {
    const { page } = await openGrid({ items: itemViews(200), total: 450 });
    const grid = page.getByRole('grid');
    const scrollTo = (top) => grid.evaluate((element, offset) => (element.scrollTop = offset), top);
    const offsets = async () => (await hostCalls(page, 'items_query')).map((call) => call.args.offset);

    // 200 items: 40 rows, 9036 px; more is wanted once 800 px of view reach 9036 − 3 × 225.6.
    await scrollTo(7500);
    await page.waitForFunction(() => window.stores.itemStore.items.length === 200);
    await scrollTo(7560);
    await waitForParked(page, 'items_query');
    await scrollTo(7700);
    await scrollTo(8236);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(await offsets(), [0, 200]);

    await release(page, 'items_query', { ok: { items: itemViews(200, 'j'), total: 450 } });
    await page.waitForFunction(() => window.stores.itemStore.items.length === 400);
    await scrollTo(17_300);
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { ok: { items: itemViews(50, 'k'), total: 450 } });
    await page.waitForFunction(() => window.stores.itemStore.items.length === 450);
    await scrollTo(20_000);
    await scrollTo(0);
    await scrollTo(20_000);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(await offsets(), [0, 200, 400]);
  });

  test('pages that do not fill the view are followed by more until it is filled or all are loaded', async () => {
    // 2000 × 2000 at 96: 18 columns, pitch 138.4; 200 items fill 12 rows (1673 px), 400 fill 23.
    const cases = [
      [1000, [0, 200], 400],
      [250, [0, 200], 250],
    ];
    for (const [total, expectedOffsets, loaded] of cases) {
      const { page } = await openGrid({ width: 2000, height: 2000, items: itemViews(200), total });
      await page.evaluate(() => (window.stores.itemStore.cellSize = 96));
      await waitForParked(page, 'items_query');
      await release(page, 'items_query', { ok: { items: itemViews(loaded - 200, 'j'), total } });
      await page.waitForFunction((count) => window.stores.itemStore.items.length === count, loaded);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const offsets = (await hostCalls(page, 'items_query')).map((call) => call.args.offset);
      assert.deepEqual(offsets, expectedOffsets, `total ${total}`);
      assert.equal(await page.evaluate(() => window.fakeHost.parkedCount('items_query')), 0, `total ${total}`);
    }
  });
});

describe('grid focus and scrolling', () => {
  test('the background refresh reloads the loaded items and leaves the grid scrolled where it was', async () => {
    // 600 items: 120 rows of 225.6 px; at 20,000 the end is not near enough to ask for more.
    const { page } = await openGrid({ items: itemViews(200), total: 1000 });
    for (const prefix of ['j', 'k']) {
      const more = page.evaluate(() => window.stores.itemStore.loadMore());
      await waitForParked(page, 'items_query');
      await release(page, 'items_query', { ok: { items: itemViews(200, prefix), total: 1000 } });
      await more;
    }
    const grid = page.getByRole('grid');
    await grid.evaluate((element) => (element.scrollTop = 20_000));
    const version = await page.evaluate(() => window.stores.itemStore.listVersion);
    await emit(page, 'items:refreshed', 1);
    await waitForParked(page, 'items_query');
    // As many items as were asked for: a reload of the first page alone would shorten the grid.
    const [asked] = (await hostCalls(page, 'items_query')).slice(-1).map((call) => call.args.limit);
    await release(page, 'items_query', { ok: { items: itemViews(asked), total: 1000 } });
    await page.waitForFunction((before) => window.stores.itemStore.listVersion > before, version);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await grid.evaluate((element) => element.scrollTop), 20_000);
    assert.deepEqual((await hostCalls(page, 'items_query')).map((call) => call.args.limit), [200, 200, 200, 600]);
  });

  test('the keys keep working after the pressed cell has scrolled out of the document', async () => {
    const { page } = await openGrid({ items: itemViews(200) });
    await page.locator('[data-id="i0"]').click();
    const grid = page.getByRole('grid');
    await grid.evaluate((element) => (element.scrollTop = 5000));
    await page.locator('[data-id="i0"]').waitFor({ state: 'detached' });
    assert.equal(await grid.evaluate((element) => document.activeElement === element), true);
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await selection(page), { selected: ['i1'], focused: 'i1' });
    assert.equal(await grid.evaluate((element) => element.scrollTop), 0);
  });

  test('an item focused from elsewhere is scrolled into view when loaded; a pressed one is not moved', async () => {
    const { page } = await openGrid({ items: itemViews(200) });
    const grid = page.getByRole('grid');
    const scrollTop = () => grid.evaluate((element) => Math.round(element.scrollTop));
    // i150 is in row 30: top 12 + 30 × 225.6 = 6780, bottom 6993.6.
    await page.evaluate(() => window.stores.itemStore.selectOnly('i150'));
    await page.waitForFunction(() => Math.round(document.querySelector('[role=grid]').scrollTop) === 6206);
    await page.evaluate(() => window.stores.itemStore.selectOnly('not-loaded'));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await scrollTop(), 6206);

    // A cell cut by the bottom edge stays where it is when pressed, so a double click hits it twice.
    await grid.evaluate((element) => (element.scrollTop = 0));
    await page.locator('[data-id="i15"]').click({ position: { x: 20, y: 20 } });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await scrollTop(), 0);
  });
});

describe('grid contents', () => {
  test('an empty list says why: the trash, a search without matches, or an empty library', async () => {
    const cases = [
      [{ type: 'trash' }, 'x', 'ゴミ箱は空です'],
      [{ type: 'all' }, ' 猫 ', '「 猫 」に一致するアイテムはありません'],
      [{ type: 'kind', kind: 'note' }, '', 'ファイルをここにドロップして取り込みます'],
    ];
    const { page } = await openGrid({ items: [] });
    for (const [section, searchText, text] of cases) {
      await page.evaluate(([s, t]) => Object.assign(window.stores.itemStore, { section: s, searchText: t }), [section, searchText]);
      assert.equal((await page.getByRole('grid').innerText()).trim(), text);
    }
    assert.equal(await page.locator('[role=gridcell]').count(), 0);
  });

  test('while the first page loads there is neither a text nor a cell', async () => {
    const { page } = await openGrid({ items: [] });
    await page.evaluate(() => void window.stores.itemStore.reload());
    await waitForParked(page, 'items_query');
    assert.equal((await page.getByRole('grid').innerText()).trim(), '');
    await release(page, 'items_query', { ok: { items: itemViews(2), total: 2 } });
    await page.locator('[data-id="i1"]').waitFor();
    assert.deepEqual(await drawnIds(page), ['i0', 'i1']);
  });
});
