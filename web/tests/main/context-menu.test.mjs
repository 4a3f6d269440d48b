// The context menu and the item menu: entries for one, several and trashed items, how a
// right-click changes the selection, placing inside the window, closing, and the export.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, setReply } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { itemPage } from '../support/records.mjs';

const open = mainScreenFixture();

async function withItems(replies = {}, options = {}) {
  const opened = await open({ items_query: { ok: itemPage(['a', 'b', 'c', 'd']) }, ...replies }, options);
  await opened.page.waitForFunction(() => window.stores.itemStore.items.length === 4);
  return opened;
}

/** Selects `selected` (in order), then right-clicks `itemId` at (x, y) as a view does. */
function rightClickItem(page, itemId, { selected = [], x = 100, y = 100 } = {}) {
  return page.evaluate(
    ([id, ids, px, py]) => {
      const { itemStore, openItemMenu } = window.stores;
      itemStore.clearSelection();
      for (const selectedId of ids) itemStore.toggle(selectedId);
      const event = new MouseEvent('contextmenu', { clientX: px, clientY: py, cancelable: true });
      openItemMenu(event, id);
      return event.defaultPrevented;
    },
    [itemId, selected, x, y],
  );
}

const entries = (page) =>
  page.getByRole('menuitem').evaluateAll((items) => items.map((item) => (item.classList.contains('danger') ? `!${item.textContent.trim()}` : item.textContent.trim())));
const selection = (page) =>
  page.evaluate(() => ({ selected: [...window.stores.itemStore.selected], focused: window.stores.itemStore.focusedId }));

describe('item menu entries', () => {
  const SINGLE = ['開く', '他のプログラムで開く…', 'ファイルマネージャーで表示', '書き出し…'];
  const CASES = [
    { name: 'one unselected item', selected: [], clicked: 'a', trash: false,
      entries: [...SINGLE, '!ゴミ箱へ移動'], after: { selected: ['a'], focused: 'a' } },
    { name: 'an unselected item while three others are selected', selected: ['a', 'b', 'c'], clicked: 'd', trash: false,
      entries: [...SINGLE, '!ゴミ箱へ移動'], after: { selected: ['d'], focused: 'd' } },
    { name: 'one of three selected items', selected: ['a', 'b', 'c'], clicked: 'b', trash: false,
      entries: ['3 件を書き出し…', '!3 件をゴミ箱へ移動'], after: { selected: ['a', 'b', 'c'], focused: 'c' } },
    { name: 'one item in the trash', selected: [], clicked: 'a', trash: true,
      entries: [...SINGLE, '復元', '!完全に削除…'], after: { selected: ['a'], focused: 'a' } },
    { name: 'two items in the trash', selected: ['a', 'b'], clicked: 'a', trash: true,
      entries: ['2 件を書き出し…', '2 件を復元', '!2 件を完全に削除…'], after: { selected: ['a', 'b'], focused: 'b' } },
  ];

  test('the entries and the selection after the right-click', async () => {
    const { page, faults } = await withItems();
    for (const { name, selected, clicked, trash, entries: shown, after } of CASES) {
      await page.evaluate((inTrash) => {
        window.stores.itemStore.section = inTrash ? { type: 'trash' } : { type: 'all' };
      }, trash);
      assert.equal(await rightClickItem(page, clicked, { selected }), true, `${name}: the webview's menu is prevented`);
      assert.deepEqual(await entries(page), shown, name);
      assert.deepEqual(await selection(page), after, name);
      await page.keyboard.press('Escape');
    }
    assert.deepEqual(faults, []);
  });

  test('on a Mac the reveal entry names the Finder', async () => {
    const { page } = await withItems({}, { platform: 'MacIntel' });
    await rightClickItem(page, 'a');
    assert.equal((await entries(page))[2], 'Finder で表示');
  });

  test('the entries act on the right-clicked item; a failed reveal shows in the notice', async () => {
    const message = '表示できません: no file manager';
    const { page } = await withItems({ item_reveal: { error: { code: 'io', message } }, items_trash: { ok: null } });
    await rightClickItem(page, 'c');
    await page.getByRole('menuitem', { name: 'ファイルマネージャーで表示' }).click();
    await page.locator('.notice').getByText(message).waitFor();
    assert.deepEqual((await hostCalls(page, 'item_reveal')).map((c) => c.args), [{ id: 'c' }]);

    await rightClickItem(page, 'b', { selected: ['a', 'b'] });
    await page.getByRole('menuitem', { name: '2 件をゴミ箱へ移動' }).click();
    await page.getByText('2 件をゴミ箱に移動しました').waitFor();
    assert.deepEqual((await hostCalls(page, 'items_trash')).map((c) => c.args), [{ ids: ['a', 'b'] }]);
  });
});

describe('export', () => {
  test('cancelling the folder dialog exports nothing and shows nothing', async () => {
    const { page } = await withItems();
    await rightClickItem(page, 'a');
    await page.getByRole('menuitem', { name: '書き出し…' }).click();
    await page.waitForFunction(() => window.fakeHost.calls.some((c) => c.name === 'dialog:open'));
    assert.deepEqual((await hostCalls(page, 'dialog:open')).map((c) => c.args), [
      { directory: true, multiple: false, title: '書き出し先フォルダ' },
    ]);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await hostCalls(page, 'items_export'), []);
    assert.equal(await page.evaluate(() => window.stores.itemStore.notice), null);
  });

  test('exports the selection taken when the menu opened and reports the copied count', async () => {
    const { page } = await withItems({ 'dialog:open': { ok: '/home/u/書き出し' }, items_export: { ok: 2 } });
    await rightClickItem(page, 'c', { selected: ['c', 'a'] });
    await page.evaluate(() => window.stores.itemStore.selectOnly('d'));
    await page.getByRole('menuitem', { name: '2 件を書き出し…' }).click();
    await page.getByText('2 件を書き出しました').waitFor();
    assert.deepEqual((await hostCalls(page, 'items_export')).map((c) => c.args), [
      { ids: ['c', 'a'], destDir: '/home/u/書き出し' },
    ]);

    const message = '書き込めません: /home/u/書き出し';
    await setReply(page, 'items_export', { error: { code: 'io', message } });
    await rightClickItem(page, 'a');
    await page.getByRole('menuitem', { name: '書き出し…' }).click();
    await page.locator('.notice').getByText(message).waitFor();
  });
});

describe('the menu itself', () => {
  const box = (page) => page.getByRole('menu').boundingBox();

  test('stays 4 px inside an 800 × 600 window; near the top left it opens at the pointer', async () => {
    const { page } = await withItems();
    await page.setViewportSize({ width: 800, height: 600 });
    await rightClickItem(page, 'a', { x: 795, y: 598 });
    const corner = await box(page);
    assert.equal(Math.round(corner.x + corner.width), 796);
    assert.equal(Math.round(corner.y + corner.height), 596);
    assert.ok(corner.width >= 180);

    await rightClickItem(page, 'a', { x: 20, y: 30 });
    const near = await box(page);
    assert.deepEqual([near.x, near.y], [20, 30], 'a second menu replaces the first at its own place');
    assert.equal(await page.getByRole('menu').count(), 1);
  });

  test('a press outside closes without reaching the page; a right-click outside opens nothing', async () => {
    const { page } = await withItems();
    await rightClickItem(page, 'a', { x: 400, y: 300 });
    const trashRow = await page.getByRole('button', { name: 'ゴミ箱' }).boundingBox();
    await page.mouse.click(trashRow.x + 10, trashRow.y + 5);
    assert.equal(await page.getByRole('menu').count(), 0);
    assert.equal(await page.evaluate(() => window.stores.itemStore.section.type), 'all');

    await rightClickItem(page, 'a', { x: 400, y: 300 });
    // Dispatched rather than clicked: a real right button here leaves headless Chromium
    // unable to close the page now and then.
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { clientX: 600, clientY: 500, bubbles: true, cancelable: true });
      document.elementFromPoint(600, 500).dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, true);
    assert.equal(await page.getByRole('menu').count(), 0);
  });

  test('Escape closes it; a chosen entry runs after the menu has closed', async () => {
    const { page, faults } = await withItems();
    await rightClickItem(page, 'a');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('menu').count(), 0);
    await page.keyboard.press('Escape');

    await page.evaluate(() => {
      const { contextMenuState } = window.stores;
      const event = new MouseEvent('contextmenu', { clientX: 50, clientY: 50, cancelable: true });
      contextMenuState.open(event, [
        { label: '確かめる', action: () => (window.menuWasOpen = contextMenuState.entries !== null) },
      ]);
    });
    await page.getByRole('menuitem', { name: '確かめる' }).click();
    assert.equal(await page.evaluate(() => window.menuWasOpen), false);
    assert.deepEqual(faults, []);
  });
});
