// What the pointer and the shared keys do to the selection, the same in the grid and the
// list: the pointer selection rule, the item menu's selection, and trashing by key.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls } from '../support/fake-host.mjs';
import { itemViews, selection, viewFixture } from '../support/views.mjs';

const openView = viewFixture();

/** Starts from `selected` with `focused` as the focus. */
function selectFirst(page, selected, focused) {
  return page.evaluate(
    ([ids, id]) => {
      const { itemStore } = window.stores;
      itemStore.clearSelection();
      for (const each of ids) itemStore.selected.add(each);
      itemStore.focusedId = id;
    },
    [selected, focused],
  );
}

const menuLabels = (page) => page.evaluate(() => window.stores.contextMenuState.entries?.map((entry) => entry.label) ?? null);

for (const view of ['GridView', 'ListView']) {
  describe(`${view}: pointer`, () => {
    test('the press rule: Shift ranges from the focus, Mod toggles, a selected item keeps the selection', async () => {
      // selected before, focus before, pressed item, modifiers → selected, focus after
      const cases = [
        [[], null, 'i3', [], ['i3'], 'i3'],
        [['i3'], 'i3', 'i5', ['Shift'], ['i3', 'i4', 'i5'], 'i3'],
        [['i5'], 'i5', 'i2', ['Shift'], ['i2', 'i3', 'i4', 'i5'], 'i5'],
        [[], null, 'i5', ['Shift'], ['i5'], 'i5'],
        [['i1'], 'gone', 'i5', ['Shift'], ['i5'], 'i5'],
        [['i3'], 'i3', 'i3', ['Control'], [], 'i3'],
        [['i3'], 'i3', 'i4', ['Meta'], ['i3', 'i4'], 'i4'],
        [['i2', 'i3', 'i4'], 'i2', 'i4', [], ['i2', 'i3', 'i4'], 'i4'],
        [['i2', 'i3'], 'i2', 'i6', [], ['i6'], 'i6'],
      ];
      const { page, faults } = await openView({ view, items: itemViews(8) });
      for (const [before, focusBefore, pressed, modifiers, selected, focused] of cases) {
        await selectFirst(page, before, focusBefore);
        await page.locator(`[data-id="${pressed}"]`).click({ modifiers });
        const label = `${modifiers.join('+') || 'press'} on ${pressed} with ${before} focused on ${focusBefore}`;
        assert.deepEqual(await selection(page), { selected, focused }, label);
      }
      assert.deepEqual(faults, []);
    });

    test('a right-click selects like a press, then opens the item menu for the selection', async () => {
      const { page } = await openView({ view, items: itemViews(8) });
      await selectFirst(page, ['i1', 'i2', 'i3'], 'i1');
      await page.locator('[data-id="i2"]').click({ button: 'right' });
      assert.deepEqual(await selection(page), { selected: ['i1', 'i2', 'i3'], focused: 'i2' });
      assert.deepEqual(await menuLabels(page), ['3 件を書き出し…', '3 件をゴミ箱へ移動']);

      await page.locator('[data-id="i6"]').click({ button: 'right' });
      assert.deepEqual(await selection(page), { selected: ['i6'], focused: 'i6' });
      assert.deepEqual((await menuLabels(page)).slice(0, 2), ['開く', '他のプログラムで開く…']);
    });

    test('a double click opens the item by its open rule', async () => {
      const { page } = await openView({ view, items: itemViews(3), replies: { item_open_external: { ok: null } } });
      await page.locator('[data-id="i1"]').dblclick();
      assert.deepEqual((await hostCalls(page, 'item_open_external')).map((call) => call.args), [{ id: 'i1' }]);
    });
  });

  describe(`${view}: trashing by key`, () => {
    test('Delete and Mod+Backspace trash the loaded items of the selection; Backspace alone does nothing', async () => {
      const { page } = await openView({
        view,
        items: itemViews(5),
        replies: { items_trash: { ok: null }, tags_list: { ok: [] }, tag_groups_list: { ok: [] } },
      });
      const trashed = async () => (await hostCalls(page, 'items_trash')).map((call) => call.args.ids);
      const body = page.locator('[aria-label="アイテム一覧"]');
      // A pin of the map can select an item that this view has not loaded.
      await selectFirst(page, ['i1', 'pinned', 'i3'], 'i1');
      await body.focus();
      await page.keyboard.press('Backspace');
      assert.deepEqual(await trashed(), []);
      await page.keyboard.press('Delete');
      await selectFirst(page, ['i4'], 'i4');
      await page.keyboard.press('Control+Backspace');
      await selectFirst(page, ['i0'], 'i0');
      await page.keyboard.press('Meta+Backspace');
      assert.deepEqual(await trashed(), [['i1', 'i3'], ['i4'], ['i0']]);
    });

    test('in the trash Mod+Backspace asks first, and No deletes nothing', async () => {
      const { page } = await openView({ view, items: itemViews(3) });
      await page.evaluate(() => (window.stores.itemStore.section = { type: 'trash' }));
      await selectFirst(page, ['i2'], 'i2');
      await page.locator('[aria-label="アイテム一覧"]').focus();
      await page.keyboard.press('Control+Backspace');
      await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'dialog:ask'));
      const [question] = await hostCalls(page, 'dialog:ask');
      assert.equal(question.args.message, '1 件を完全に削除しますか?この操作は取り消せません。');
      assert.deepEqual(await hostCalls(page, 'items_delete_permanently'), []);
      assert.deepEqual(await selection(page), { selected: ['i2'], focused: 'i2' });
    });
  });
}

describe('pressing on empty space', () => {
  test('in the grid it clears the selection and keeps the focus; below the rows of the list it changes nothing', async () => {
    for (const [view, selected] of [['GridView', []], ['ListView', ['i1', 'i2']]]) {
      const { page } = await openView({ view, items: itemViews(3) });
      await selectFirst(page, ['i1', 'i2'], 'i2');
      await page.mouse.click(500, 700);
      assert.deepEqual(await selection(page), { selected, focused: 'i2' }, view);
    }
  });
});
