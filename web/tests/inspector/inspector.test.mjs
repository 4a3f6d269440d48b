// The inspector: its three forms and their texts, the camera line, the tag usage of its
// subjects and its actions.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { release, setReply, waitForParked } from '../support/fake-host.mjs';
import { argsOf, inspectorFixture, NOTE, notice, PHOTO } from '../support/inspector.mjs';
import { itemView } from '../support/records.mjs';

const open = inspectorFixture();

const nameField = (page) => page.getByLabel('名前', { exact: true });
const positionField = (page) => page.getByLabel('位置情報', { exact: true });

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
