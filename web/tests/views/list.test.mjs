// The list view: the sort headers, what a row shows, the keys, the rendered window and paging.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, release, waitForParked } from '../support/fake-host.mjs';
import { itemView, LIBRARY, tag } from '../support/records.mjs';
import { drawnIds, itemViews, selection, viewFixture } from '../support/views.mjs';

const openView = viewFixture();
const openList = (options) => openView({ view: 'ListView', ...options });

const headerTexts = (page) => page.locator('button').allTextContents();
const nextFrame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

describe('list headers', () => {
  test('a first click sorts descending, further clicks alternate; other sorts show no indicator', async () => {
    const { page } = await openList({ items: itemViews(3) });
    const sortsSent = async () => (await hostCalls(page, 'items_query')).slice(1).map((call) => call.args.sort);
    assert.deepEqual(await headerTexts(page), ['名前', 'サイズ', '更新日時']);
    // header clicked → sort, header texts
    const steps = [
      ['名前', 'nameDesc', ['名前 ↓', 'サイズ', '更新日時']],
      ['名前', 'nameAsc', ['名前 ↑', 'サイズ', '更新日時']],
      ['名前', 'nameDesc', ['名前 ↓', 'サイズ', '更新日時']],
      ['名前', 'nameAsc', ['名前 ↑', 'サイズ', '更新日時']],
      ['サイズ', 'sizeDesc', ['名前', 'サイズ ↓', '更新日時']],
      ['更新日時', 'modifiedDesc', ['名前', 'サイズ', '更新日時 ↓']],
      ['更新日時', 'modifiedAsc', ['名前', 'サイズ', '更新日時 ↑']],
    ];
    for (const [header, sort, texts] of steps) {
      await page.getByRole('button', { name: header }).click();
      assert.equal(await page.evaluate(() => window.stores.itemStore.sort), sort, `after ${header}`);
      assert.deepEqual(await headerTexts(page), texts, `after ${header}`);
    }
    assert.deepEqual(await sortsSent(), steps.map(([, sort]) => sort));
    await page.evaluate(() => (window.stores.itemStore.sort = 'createdDesc'));
    assert.deepEqual(await headerTexts(page), ['名前', 'サイズ', '更新日時']);
  });
});

describe('list rows', () => {
  test('thumbnail or extension, name, kind, tags, size and local modification time', async () => {
    const items = [
      itemView('photo', { thumbPath: `${LIBRARY.path}/thumbs/photo.webp`, displayName: '海', size: 1023, modifiedAt: 1714694700 }),
      itemView('memo', { kind: 'note', ext: 'md', displayName: 'メモ', size: 1024, modifiedAt: 1735657200, tagIds: ['t2', 'gone', 't1'] }),
      itemView('blob', { kind: 'other', ext: '', displayName: '謎', size: 1048576, modifiedAt: 0 }),
    ];
    const { page } = await openList({ items, timezoneId: 'Asia/Tokyo' });
    await page.evaluate((tags) => (window.stores.tagStore.tags = tags), [tag('t1', '旅行'), tag('t2', '仕事')]);
    const rows = await page.getByRole('option').evaluateAll((options) =>
      options.map((option) => {
        const cells = [...option.children].map((cell) => cell.textContent.trim());
        const image = option.querySelector('img');
        return { cells, image: image && [image.getAttribute('src'), image.alt, image.loading], selected: option.ariaSelected };
      }),
    );
    const src = `vespolin-file://localhost${LIBRARY.path.split('/').map(encodeURIComponent).join('/')}/thumbs/photo.webp`;
    assert.deepEqual(rows, [
      { cells: ['海', '画像', '', '1023 B', '2024/05/03 09:05'], image: [src, '', 'lazy'], selected: 'false' },
      { cells: ['MD メモ', 'ノート', '仕事, 旅行', '1.0 KB', '2025/01/01 00:00'], image: null, selected: 'false' },
      { cells: ['? 謎', 'その他', '', '1.0 MB', '1970/01/01 09:00'], image: null, selected: 'false' },
    ]);
    assert.equal(await page.locator('[data-id="memo"] [title]').getAttribute('title'), '仕事, 旅行');

    // A renamed tag shows its new name at once; a deleted one simply goes.
    await page.evaluate((tags) => (window.stores.tagStore.tags = tags), [tag('t2', '仕事2')]);
    assert.equal(await page.locator('[data-id="memo"] [title]').textContent(), '仕事2');
    await page.evaluate(() => window.stores.itemStore.selectOnly('blob'));
    assert.equal(await page.locator('[data-id="blob"]').getAttribute('aria-selected'), 'true');
  });

  test('an empty list reads "アイテムがありません" in every section, with or without a search', async () => {
    const { page } = await openList({ items: [] });
    for (const [section, searchText] of [[{ type: 'all' }, ''], [{ type: 'trash' }, ''], [{ type: 'untagged' }, '猫']]) {
      await page.evaluate(([s, t]) => Object.assign(window.stores.itemStore, { section: s, searchText: t }), [section, searchText]);
      assert.equal((await page.getByRole('listbox').innerText()).trim(), 'アイテムがありません');
    }
  });
});

describe('list keys', () => {
  test('Up and Down move the focus one row and select it alone or extend the range; Left and Right do nothing', async () => {
    // focus before, keys → selected, focus after
    const cases = [
      [null, ['ArrowDown'], ['i0'], 'i0'],
      ['i0', ['ArrowUp'], ['i0'], 'i0'],
      ['i9', ['ArrowDown'], ['i9'], 'i9'],
      ['i4', ['ArrowUp'], ['i3'], 'i3'],
      ['i2', ['Shift+ArrowDown'], ['i2', 'i3'], 'i3'],
      ['i2', ['Shift+ArrowDown', 'Shift+ArrowDown'], ['i3', 'i4'], 'i4'],
      ['i2', ['ArrowRight', 'ArrowLeft'], [], 'i2'],
    ];
    const { page } = await openList({ items: itemViews(10) });
    for (const [focused, keys, selected, focusAfter] of cases) {
      await page.evaluate((id) => {
        window.stores.itemStore.clearSelection();
        window.stores.itemStore.focusedId = id;
      }, focused);
      await page.getByRole('listbox').focus();
      for (const key of keys) await page.keyboard.press(key);
      assert.deepEqual(await selection(page), { selected, focused: focusAfter }, `${keys} from ${focused}`);
    }
  });

  test('a move scrolls its row into view, to the top or to the bottom edge', async () => {
    // 600 px of body show rows 0 to 16 and the top of row 17.
    const { page } = await openList({ height: 630, items: itemViews(100) });
    const body = page.getByRole('listbox');
    const scrollTop = () => body.evaluate((element) => element.scrollTop);
    await page.evaluate(() => window.stores.itemStore.selectOnly('i15'));
    await body.focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await scrollTop(), 0);
    await page.keyboard.press('ArrowDown');
    assert.equal(await scrollTop(), 18 * 34 - 600);
    await body.evaluate((element) => (element.scrollTop = 1000));
    await page.keyboard.press('ArrowUp');
    assert.equal(await scrollTop(), 16 * 34);
  });
});

describe('list window and paging', () => {
  test('only the rows in view and eight each way are drawn among 10,000', async () => {
    const { page } = await openList({ height: 630, items: itemViews(10_000) });
    const body = page.getByRole('listbox');
    for (const wanted of [0, 34 * 500 + 10, 400_000]) {
      const offset = await body.evaluate((element, top) => {
        element.scrollTop = top;
        return element.scrollTop;
      }, wanted);
      const first = Math.max(0, Math.floor(offset / 34) - 8);
      const last = Math.min(10_000, Math.ceil((offset + 600) / 34) + 8);
      await page.waitForFunction((id) => document.querySelector('[role=option]')?.dataset.id === id, `i${first}`);
      assert.deepEqual(await drawnIds(page), itemViews(last - first).map((_, n) => `i${first + n}`), `rows at ${offset}`);
      assert.ok(last - first <= Math.ceil(600 / 34) + 1 + 16);
    }
  });

  test('the next page is asked for once fewer than 340 px of rows remain below the view', async () => {
    // 200 rows: 6800 px; with 600 px in view, more is wanted past 5860.
    const { page } = await openList({ height: 630, items: itemViews(200), total: 300 });
    const body = page.getByRole('listbox');
    await body.evaluate((element) => (element.scrollTop = 5860));
    await nextFrame(page);
    assert.equal((await hostCalls(page, 'items_query')).length, 1);
    await body.evaluate((element) => (element.scrollTop = 5861));
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { ok: { items: itemViews(100, 'j'), total: 300 } });
    await page.waitForFunction(() => window.stores.itemStore.items.length === 300);
    await body.evaluate((element) => (element.scrollTop = 20_000));
    await nextFrame(page);
    assert.deepEqual((await hostCalls(page, 'items_query')).map((call) => call.args.offset), [0, 200]);
  });
});
