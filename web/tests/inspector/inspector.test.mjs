// The inspector: its three forms and their texts, the name and position fields with their
// commits, the camera line, the tag usage of its subjects and its actions.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { inspectorFixture } from '../support/inspector.mjs';
import { itemView } from '../support/records.mjs';

const open = inspectorFixture();

const PHOTO = itemView('p1', {
  displayName: '夕焼け',
  fileName: '夕焼け.jpg',
  ext: 'jpg',
  size: 1536,
  width: 4032,
  height: 3024,
  latitude: 35.6812,
  longitude: 139.7671,
  createdAt: Date.UTC(2024, 4, 3, 0, 5, 7) / 1000,
  importedAt: Date.UTC(2024, 11, 31, 14, 59, 59) / 1000,
  modifiedAt: Date.UTC(2025, 0, 1, 3, 0, 0) / 1000,
});
const NOTE = itemView('n1', {
  displayName: 'メモ',
  fileName: 'メモ.md',
  ext: 'md',
  kind: 'note',
  width: null,
  height: null,
});

const nameField = (page) => page.getByLabel('名前', { exact: true });
const positionField = (page) => page.getByLabel('位置情報', { exact: true });
const argsOf = async (page, name) => (await hostCalls(page, name)).map((call) => call.args);
/** Waits until the field labelled `label` shows `text`: a commit's reload arrives a moment later. */
const waitForValue = (page, label, text) =>
  page.waitForFunction(([l, t]) => document.querySelector(`[aria-label="${l}"]`).value === t, [label, text]);
const notice = (page) => page.evaluate(() => window.stores.itemStore.notice);

/** The label and value pairs of the "情報" block. */
async function details(page) {
  const terms = await page.locator('dt').allTextContents();
  const values = await page.locator('dd').allTextContents();
  return terms.map((term, index) => [term, values[index]]);
}

describe('the three forms', () => {
  test('nothing selected: the count of the whole query, the import button and its hint', async () => {
    const { page, faults } = await open({ items: [itemView('a')] });
    await page.evaluate(() => (window.stores.itemStore.total = 12345));
    assert.equal(await page.locator('.count').textContent(), '12345 件のアイテム');
    assert.equal(await page.getByRole('button', { name: '取り込み…' }).getAttribute('class'), 'primary');
    const hint = 'ファイルのドラッグ&ドロップや、Cmd/Ctrl+V の貼り付けでも取り込めます';
    await page.getByText(hint).waitFor();
    assert.deepEqual(faults, []);
  });

  test('nothing selected in the trash: the restore hint and no import button', async () => {
    const { page } = await open({ section: { type: 'trash' } });
    await page.getByText('アイテムを選ぶと復元・完全削除ができます').waitFor();
    assert.equal(await page.getByRole('button', { name: '取り込み…' }).count(), 0);
  });

  test('the import button imports the chosen files; a cancelled dialog does nothing', async () => {
    const { page } = await open({ replies: { items_import: { ok: { imported: [], skipped: [] } } } });
    await page.getByRole('button', { name: '取り込み…' }).click();
    await setReply(page, 'dialog:open', { ok: ['/home/u/a.png', '/home/u/b.pdf'] });
    await page.getByRole('button', { name: '取り込み…' }).click();
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'items_import'));
    const dialogs = await argsOf(page, 'dialog:open');
    assert.deepEqual(dialogs[0], { title: '取り込むファイルを選択', multiple: true, directory: false });
    const imports = await argsOf(page, 'items_import');
    assert.deepEqual(imports.map((args) => args.paths), [['/home/u/a.png', '/home/u/b.pdf']]);
  });

  test('one item in the Tokyo zone: preview, name, extension, details and actions', async () => {
    const { page, faults } = await open({ items: [PHOTO], selected: ['p1'], timezoneId: 'Asia/Tokyo' });
    await page.locator('dd').first().waitFor();
    assert.equal(await page.locator('.preview-ext').textContent(), '.jpg');
    assert.equal(await nameField(page).inputValue(), '夕焼け');
    const nameTip = '名前を変更すると実体ファイル名も変わります';
    assert.equal(await nameField(page).getAttribute('title'), nameTip);
    assert.equal(await page.getByTitle('拡張子は変更できません').textContent(), '.jpg');
    assert.equal(await positionField(page).inputValue(), '35.681200, 139.767100');
    assert.deepEqual(await details(page), [
      ['種別', '画像'],
      ['サイズ', '1.5 KB'],
      ['寸法', '4032 × 3024'],
      ['作成日時', '2024/5/3 9:05:07'],
      ['追加日時', '2024/12/31 23:59:59'],
      ['更新日時', '2025/1/1 12:00:00'],
    ]);
    const actions = await page.locator('.actions button').allTextContents();
    const reveal = 'ファイルマネージャーで表示';
    assert.deepEqual(actions, ['プレビュー', '開く', '他のプログラムで開く…', reveal]);
    assert.deepEqual(faults, []);
  });

  test('a thumbnail in the preview box; no extension shows "?" and no suffix; no size without both sides', async () => {
    const bare = itemView('x', { ext: '', kind: 'other', width: 0, height: 0, size: 1024 ** 3 });
    const { page } = await open({ items: [bare], selected: ['x'] });
    assert.equal(await page.locator('.preview-ext').textContent(), '?');
    assert.equal(await page.getByTitle('拡張子は変更できません').count(), 0);
    assert.deepEqual((await details(page)).slice(0, 3), [
      ['種別', 'その他'],
      ['サイズ', '1.00 GB'],
      ['作成日時', '2023/11/14 22:13:20'],
    ]);
    await page.evaluate(() => window.stores.itemStore.refreshItem('x'));
    const image = page.getByRole('img', { name: 'item x' });
    assert.match(await image.getAttribute('src'), /^vespolin-file:.*\/thumbs\/x\.webp\?v=1$/);
  });

  test('several items: the count header and the three bulk sections, nothing of one item', async () => {
    const { page } = await open({ items: [itemView('a'), itemView('b'), itemView('c')], selected: ['c', 'a'] });
    assert.equal(await page.locator('.header').textContent(), '2 件を選択中');
    const headings = await page.locator('h3').allTextContents();
    assert.deepEqual(headings, ['タグ (一括)', 'リンク (一括)', '位置情報 (一括)']);
    assert.equal(await page.getByPlaceholder('全件にリンクを追加…').count(), 1);
    assert.equal(await page.getByPlaceholder('緯度, 経度 (全件に適用)').count(), 1);
    assert.equal(await nameField(page).count(), 0);
    assert.deepEqual(await argsOf(page, 'items_tags'), [{ itemIds: ['a', 'c'] }]);
  });

  test('an open note is the subject, whatever is selected underneath', async () => {
    const { page } = await open({ items: [itemView('a'), itemView('b')], selected: ['a', 'b'] });
    await page.evaluate((note) => window.stores.noteStore.open(note), NOTE);
    assert.equal(await nameField(page).inputValue(), 'メモ');
    await page.evaluate(() => window.stores.itemStore.selectOnly('b'));
    assert.equal(await nameField(page).inputValue(), 'メモ');
    assert.deepEqual((await argsOf(page, 'items_tags')).at(-1), { itemIds: ['n1'] });
  });
});

describe('the camera line', () => {
  test('an image asks for its camera; another item never does, and a late reply is dropped', async () => {
    const { page } = await open({
      items: [PHOTO, itemView('p2', { displayName: 'two' }), NOTE],
      selected: ['p1'],
      replies: { item_exif: { hold: true } },
    });
    await waitForParked(page, 'item_exif');
    await page.evaluate(() => window.stores.itemStore.selectOnly('p2'));
    await waitForParked(page, 'item_exif', 2);
    await release(page, 'item_exif', { ok: { camera: 'Canon EOS R5' } }, -1);
    await page.getByTitle('Canon EOS R5').waitFor();
    await page.evaluate(() => window.stores.itemStore.selectOnly('n1'));
    await release(page, 'item_exif', { ok: { camera: 'old reply' } });
    assert.equal(await page.getByText('カメラ').count(), 0);
    assert.equal(await page.getByText('old reply').count(), 0);
    assert.deepEqual(await argsOf(page, 'item_exif'), [{ id: 'p1' }, { id: 'p2' }]);
  });
});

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
    await page.waitForFunction(() => window.stores.itemStore.items[0].displayName === '外で変更');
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

  test('renaming the open note gives the note store the new record and keeps its pending text', async () => {
    const renamed = { ...NOTE, displayName: '議事録', fileName: '議事録.md' };
    delete renamed.thumbPath;
    delete renamed.tagIds;
    const { page } = await open({ replies: { item_rename: { ok: renamed } } });
    await page.evaluate((note) => {
      const { noteStore } = window.stores;
      return noteStore.open(note).then(() => noteStore.onChange('書きかけ'));
    }, NOTE);
    await nameField(page).fill('議事録');
    await nameField(page).press('Enter');
    await page.waitForFunction(() => window.stores.noteStore.note.displayName === '議事録');
    const state = await page.evaluate(() => {
      const { noteStore } = window.stores;
      return { id: noteStore.note.id, fileName: noteStore.note.fileName, saveState: noteStore.saveState };
    });
    assert.deepEqual(state, { id: 'n1', fileName: '議事録.md', saveState: 'dirty' });
    assert.equal(await nameField(page).inputValue(), '議事録');
    assert.deepEqual(await argsOf(page, 'note_read'), []);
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

describe('tag usage of the subjects', () => {
  const TAGS = [
    { id: 't1', name: '旅行', groupId: null, sortOrder: 0, lastUsedAt: 5, itemCount: 3 },
    { id: 't2', name: '家族', groupId: null, sortOrder: 0, lastUsedAt: 4, itemCount: 1 },
  ];

  test('counts over several items: full and partial chips', async () => {
    const usage = [{ tagId: 't1', count: 3 }, { tagId: 't2', count: 1 }, { tagId: 'gone', count: 2 }];
    const items = [itemView('a'), itemView('b'), itemView('c')];
    const replies = { items_tags: { ok: usage } };
    const { page } = await open({ items, selected: ['a', 'b', 'c'], tags: TAGS, replies });
    const chips = page.locator('.chip');
    await chips.first().waitFor();
    assert.equal(await chips.count(), 2);
    assert.equal(await chips.nth(0).getAttribute('title'), '旅行');
    assert.equal(await chips.nth(1).getAttribute('title'), '3 件中 1 件に付与');
    assert.equal(await chips.nth(1).evaluate((chip) => getComputedStyle(chip).borderTopStyle), 'dashed');
    assert.equal(await chips.nth(0).evaluate((chip) => getComputedStyle(chip).borderTopStyle), 'solid');
  });

  test('a usage reply for former subjects never replaces the usage of the current ones', async () => {
    const { page } = await open({
      items: [itemView('a'), itemView('b')],
      selected: ['a'],
      tags: TAGS,
      replies: { items_tags: { hold: true } },
    });
    await waitForParked(page, 'items_tags');
    await page.evaluate(() => window.stores.itemStore.selectOnly('b'));
    await waitForParked(page, 'items_tags', 2);
    await release(page, 'items_tags', { ok: [{ tagId: 't2', count: 1 }] }, -1);
    await page.locator('.chip').waitFor();
    await release(page, 'items_tags', { ok: [{ tagId: 't1', count: 1 }] });
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.deepEqual(await page.locator('.chip').evaluateAll((chips) => chips.map((c) => c.title)), ['家族']);
  });

  // section, tag filter, whether a tag change reloads the list
  const reloads = [
    [{ type: 'all' }, [], false],
    [{ type: 'untagged' }, [], true],
    [{ type: 'all' }, ['t2'], true],
  ];
  for (const [section, filterTagIds, reloaded] of reloads) {
    const filtered = `${filterTagIds.length} filter tags`;
    test(`adding a tag in the ${section.type} section with ${filtered} reloads: ${reloaded}`, async () => {
      const { page } = await open({
        items: [itemView('a')],
        selected: ['a'],
        tags: TAGS,
        section,
        replies: { items_add_tags: { ok: null } },
      });
      await page.evaluate((ids) => ids.forEach((id) => window.stores.itemStore.filterTagIds.add(id)), filterTagIds);
      await page.getByPlaceholder('タグを追加…').fill('旅行');
      await page.getByPlaceholder('タグを追加…').press('Enter');
      await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_tags').length >= 2);
      await page.evaluate(() => new Promise(requestAnimationFrame));
      assert.equal((await argsOf(page, 'items_query')).length, reloaded ? 1 : 0);
    });
  }
});

describe('actions', () => {
  test('preview focuses the item shown before it opens the preview', async () => {
    const { page } = await open({ items: [itemView('a'), PHOTO], selected: ['p1'] });
    await page.evaluate(() => (window.stores.itemStore.focusedId = 'a'));
    await page.getByRole('button', { name: 'プレビュー' }).click();
    const state = await page.evaluate(() => ({
      focusedId: window.stores.itemStore.focusedId,
      visible: window.stores.quickPreviewState.visible,
    }));
    assert.deepEqual(state, { focusedId: 'p1', visible: true });
  });

  test('preview of the open note writes its pending text first', async () => {
    const { page } = await open({ replies: { note_write: { ok: null } } });
    await page.evaluate((note) => {
      const { noteStore } = window.stores;
      return noteStore.open(note).then(() => noteStore.onChange('# 見出し'));
    }, NOTE);
    await page.getByRole('button', { name: 'プレビュー' }).click();
    await page.waitForFunction(() => window.stores.quickPreviewState.visible);
    assert.deepEqual(await argsOf(page, 'note_write'), [{ id: 'n1', content: '# 見出し' }]);
  });

  test('open, open with and reveal act on the item shown', async () => {
    const { page } = await open({
      items: [PHOTO],
      selected: ['p1'],
      replies: {
        item_open_external: { ok: null },
        item_reveal: { error: { code: 'library', message: '表示できません: x' } },
      },
    });
    await page.getByRole('button', { name: '開く', exact: true }).click();
    await page.getByRole('button', { name: '他のプログラムで開く…' }).click();
    await page.getByRole('button', { name: 'ファイルマネージャーで表示' }).click();
    await page.waitForFunction(() => window.stores.itemStore.notice !== null);
    assert.deepEqual(await argsOf(page, 'item_open_external'), [{ id: 'p1' }]);
    assert.equal((await argsOf(page, 'dialog:open')).length, 1);
    assert.deepEqual(await argsOf(page, 'item_reveal'), [{ id: 'p1' }]);
    assert.equal(await notice(page), '表示できません: x');
  });
});
