// The inspector's name and position fields: what a commit sends, where it goes and what the
// field shows afterwards.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, setReply } from '../support/fake-host.mjs';
import { argsOf, inspectorFixture, NOTE, notice, PHOTO } from '../support/inspector.mjs';
import { mountComponent } from '../support/mount.mjs';
import { itemView } from '../support/records.mjs';

const open = inspectorFixture();

const nameField = (page) => page.getByLabel('名前', { exact: true });
const positionField = (page) => page.getByLabel('位置情報', { exact: true });
/** Waits until the field labelled `label` shows `text`: a commit's reload arrives a moment later. */
const waitForValue = (page, label, text) =>
  page.waitForFunction(([l, t]) => document.querySelector(`[aria-label="${l}"]`).value === t, [label, text]);

describe('the name field', () => {
  // typed text, the name sent (null: nothing sent), the field's text afterwards
  const cases = [
    ['新しい名前', '新しい名前', '新しい名前'],
    ['  余白つき  ', '  余白つき  ', '余白つき'],
    ['   ', null, '   '],
    ['夕焼け', null, '夕焼け'],
  ];
  for (const [typed, sent, after] of cases) {
    test(`"${typed}" commits ${sent === null ? 'nothing' : `"${sent}"`} on Enter`, async () => {
      const renamed = { ...PHOTO, displayName: after };
      const { page } = await open({
        items: [PHOTO],
        selected: ['p1'],
        replies: { item_rename: { ok: renamed }, items_query: { ok: { items: [renamed], total: 1 } } },
      });
      await nameField(page).fill(typed);
      await nameField(page).press('Enter');
      assert.equal(await nameField(page).evaluate((field) => field === document.activeElement), false);
      if (sent !== null) await page.waitForFunction(() => window.fakeHost.calls.some((c) => c.name === 'items_query'));
      const renames = await argsOf(page, 'item_rename');
      assert.deepEqual(renames, sent === null ? [] : [{ id: 'p1', name: sent }]);
      await waitForValue(page, '名前', after);
    });
  }

  test('a reload or a thumbnail of the item while typing keeps the typed text', async () => {
    const { page } = await open({ items: [PHOTO], selected: ['p1'] });
    await page.evaluate(() => window.stores.itemStore.setup());
    await nameField(page).fill('打ちかけ');
    await emit(page, 'thumbnail:ready', { itemId: 'p1' });
    await page.getByRole('img', { name: '夕焼け' }).waitFor();
    await setReply(page, 'items_query', { ok: { items: [{ ...PHOTO, displayName: '外で変更' }], total: 1 } });
    await page.evaluate(() => window.stores.itemStore.reload());
    await page.waitForFunction(() => window.stores.itemStore.items.at(0).displayName === '外で変更');
    assert.equal(await nameField(page).inputValue(), '打ちかけ');
  });

  test('a commit goes to the item that had the field, although another one is shown by then', async () => {
    const other = itemView('p2', { displayName: 'もう一つ' });
    const { page } = await open({ items: [PHOTO, other], selected: ['p1'], replies: { item_rename: { ok: PHOTO } } });
    await nameField(page).fill('改名');
    // A view that selects on mouse press without taking the focus changes the subject first.
    await page.evaluate(() => window.stores.itemStore.selectOnly('p2'));
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'item_rename'));
    assert.equal(await nameField(page).inputValue(), 'もう一つ');
    await nameField(page).press('Enter');
    assert.deepEqual(await argsOf(page, 'item_rename'), [{ id: 'p1', name: '改名' }]);
  });

  test('a refused rename shows its message and brings the name back', async () => {
    const refusal = { code: 'io', message: 'ファイル名を変更できません: 夕焼け.jpg' };
    const { page } = await open({ items: [PHOTO], selected: ['p1'], replies: { item_rename: { error: refusal } } });
    await nameField(page).fill('改名');
    await nameField(page).press('Enter');
    await page.waitForFunction(() => window.stores.itemStore.notice !== null);
    assert.equal(await notice(page), refusal.message);
    assert.equal(await nameField(page).inputValue(), '夕焼け');
    assert.deepEqual(await argsOf(page, 'items_query'), []);
  });

  test('renaming the open note: the editor keeps its text, cursor and undo history, the text stays pending', async () => {
    const renamed = { ...NOTE, displayName: '議事録', fileName: '議事録.md' };
    delete renamed.thumbPath;
    delete renamed.tagIds;
    // The stopped page clock keeps the autosave from writing the text by itself.
    const replies = { item_rename: { ok: renamed }, note_read: { ok: '# メモ' }, note_write: { ok: null } };
    const { page } = await open({ clock: true, replies });
    await mountComponent(page, 'NoteEditor');
    await page.evaluate((note) => window.stores.noteStore.open(note), NOTE);
    const editor = page.locator('.cm-content');
    await page.locator('.cm-content:focus').waitFor();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('の書きかけ');

    await nameField(page).fill('議事録');
    await nameField(page).press('Enter');
    await page.waitForFunction(() => window.stores.noteStore.note.displayName === '議事録');
    await editor.focus();
    await page.keyboard.type('!');
    assert.equal(await editor.textContent(), '# メモの書きかけ!');
    assert.equal((await argsOf(page, 'note_read')).length, 1);

    await page.keyboard.press('Control+z');
    assert.equal(await editor.textContent(), '# メモ');
    await page.keyboard.press('Control+Shift+z');
    assert.equal(await editor.textContent(), '# メモの書きかけ!');
    assert.deepEqual(await argsOf(page, 'note_write'), []);
    await page.clock.runFor(1000);
    assert.deepEqual(await argsOf(page, 'note_write'), [{ id: 'n1', content: '# メモの書きかけ!' }]);
  });
});

describe('the position field', () => {
  const REFUSED = {
    code: 'invalid_input',
    message: '緯度は -90〜90、経度は -180〜180 の範囲で指定してください',
  };
  // stored position, typed text, the command's arguments (null: none), the notice, the text afterwards
  const cases = [
    [null, '35.6812 139.7671', [35.6812, 139.7671], null, '35.681200, 139.767100'],
    [null, ' 35.6812、139.7671 ', [35.6812, 139.7671], null, '35.681200, 139.767100'],
    [null, '35.6812;139.7671', null, '位置情報は「緯度, 経度」の形式で入力してください', ''],
    [null, '91, 0', [91, 0], REFUSED.message, ''],
    [null, '', null, null, ''],
    [[35.6812, 139.7671], '', [null, null], null, ''],
    [[35.6812, 139.7671], ' 35.681200, 139.767100', null, null, ' 35.681200, 139.767100'],
  ];
  for (const [stored, typed, sent, shownNotice, after] of cases) {
    test(`"${typed}" for an item ${stored ? 'with' : 'without'} a position`, async () => {
      const item = { ...PHOTO, latitude: stored?.[0] ?? null, longitude: stored?.[1] ?? null };
      const placed = sent ? { ...item, latitude: sent[0], longitude: sent[1] } : item;
      const { page } = await open({
        items: [item],
        selected: ['p1'],
        replies: {
          item_set_location: sent?.[0] === 91 ? { error: REFUSED } : { ok: null },
          items_query: { ok: { items: [placed], total: 1 } },
        },
      });
      await positionField(page).fill(typed);
      await positionField(page).press('Enter');
      if (shownNotice) await page.waitForFunction(() => window.stores.itemStore.notice !== null);
      else if (sent) await page.waitForFunction(() => window.fakeHost.calls.some((c) => c.name === 'items_query'));
      const expected = sent ? [{ id: 'p1', latitude: sent[0], longitude: sent[1] }] : [];
      assert.deepEqual(await argsOf(page, 'item_set_location'), expected);
      assert.equal(await notice(page), shownNotice);
      await waitForValue(page, '位置情報', after);
    });
  }

  describe('for several items', () => {
    const at = (id, latitude, longitude) => itemView(id, { latitude, longitude });
    const sharedField = (page) => page.getByPlaceholder('緯度, 経度 (全件に適用)');

    test('a shared position shows; emptying it clears every item', async () => {
      const items = [at('a', 35.6812, 139.7671), at('b', 35.6812, 139.7671)];
      const { page } = await open({ items, selected: ['a', 'b'], replies: { items_set_location: { ok: null } } });
      assert.equal(await sharedField(page).inputValue(), '35.681200, 139.767100');
      await sharedField(page).fill('');
      await sharedField(page).press('Enter');
      await page.waitForFunction(() => window.fakeHost.calls.some((c) => c.name === 'items_set_location'));
      const cleared = { itemIds: ['a', 'b'], latitude: null, longitude: null };
      assert.deepEqual(await argsOf(page, 'items_set_location'), [cleared]);
    });

    test('different positions show nothing; leaving it empty sends nothing, typing moves all', async () => {
      const items = [at('a', 1, 2), at('b', 3, 4), at('c', null, null)];
      const { page } = await open({ items, selected: ['a', 'b', 'c'], replies: { items_set_location: { ok: null } } });
      assert.equal(await sharedField(page).inputValue(), '');
      await sharedField(page).focus();
      await sharedField(page).press('Enter');
      assert.deepEqual(await argsOf(page, 'items_set_location'), []);
      await sharedField(page).fill('10, 20');
      await sharedField(page).press('Enter');
      await page.waitForFunction(() => window.fakeHost.calls.some((c) => c.name === 'items_set_location'));
      const moved = { itemIds: ['a', 'b', 'c'], latitude: 10, longitude: 20 };
      assert.deepEqual(await argsOf(page, 'items_set_location'), [moved]);
    });
  });
});
