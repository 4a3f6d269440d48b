// The sidebar: the tag tree in its modes, the tag search and collapsed groups, navigation
// that saves the open note first, smart filters with their menu, and names shown as text.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, setReply } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { itemView, tag } from '../support/records.mjs';

const open = mainScreenFixture();

const GROUPS = [
  { id: 'g1', name: '場所', color: '#6C9DE0', sortOrder: 0 },
  { id: 'g2', name: '人', color: null, sortOrder: 1 },
];
const TAGS = [
  tag('t1', '京都', { groupId: 'g1', itemCount: 4 }),
  tag('t2', '大阪', { groupId: 'g1', itemCount: 2 }),
  tag('t3', '母', { groupId: 'g2' }),
  tag('t4', 'todo', { itemCount: 7 }),
];
const FILTERS = [
  { id: 's1', name: '京都の写真', query: '{"tagIds":["t1"],"tagMode":"and","kinds":["image"]}', sortOrder: 0 },
  { id: 's2', name: 'メモ', query: '{"text":"メモ"}', sortOrder: 1 },
];

/** The tree as shown: group headers as "▾ name" / "▸ name", tag rows as "name count". */
function tree(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.tag-tree > *')].map((node) =>
      node.classList.contains('row')
        ? `${node.querySelector('.label').textContent} ${node.querySelector('.count').textContent}`
        : node.textContent.replace(/\s+/g, ' ').trim(),
    ),
  );
}

async function withTags(tags, groups, replies = {}, options = {}) {
  const opened = await open({ tags_list: { ok: tags }, tag_groups_list: { ok: groups }, ...replies }, options);
  if (tags.length + groups.length > 0) await opened.page.locator('.tag-tree').waitFor();
  return opened;
}

describe('tag tree', () => {
  const MODES = [
    { name: 'no tags and no groups', tags: [], groups: [], shown: null },
    { name: 'tags without groups', tags: [tag('a', 'b-tag', { itemCount: 1 }), tag('b', 'a-tag')], groups: [],
      shown: ['タグ', 'b-tag 1', 'a-tag 0'] },
    { name: 'groups without tags', tags: [], groups: GROUPS, shown: ['▾ 場所', '▾ 人'] },
    { name: 'groups with tags', tags: TAGS, groups: GROUPS,
      shown: ['▾ 場所', '京都 4', '大阪 2', '▾ 人', '母 0', '▾ 未分類', 'todo 7'] },
  ];
  for (const { name, tags, groups, shown } of MODES) {
    test(name, async () => {
      const { page, faults } = await withTags(tags, groups);
      if (shown === null) {
        assert.equal(await page.getByPlaceholder('タグを検索').count(), 0);
        assert.equal(await page.locator('.tag-tree').count(), 0);
      } else {
        assert.deepEqual(await tree(page), shown);
      }
      assert.deepEqual(faults, []);
    });
  }

  test('a tag takes the colour of its group; a tag without one shows "#"', async () => {
    const { page } = await withTags(TAGS, GROUPS);
    const icons = await page.evaluate(() =>
      [...document.querySelectorAll('.tag-tree .row .icon')].map((icon) =>
        icon.querySelector('.dot') ? getComputedStyle(icon.querySelector('.dot')).backgroundColor : icon.textContent.trim(),
      ),
    );
    assert.deepEqual(icons, ['rgb(108, 157, 224)', 'rgb(108, 157, 224)', '#', '#']);
  });

  test('collapsing is stored; the search hides empty groups and unfolds the rest until cleared', async () => {
    const { page } = await withTags(TAGS, GROUPS, {}, { storage: { 'vespolin-collapsed-groups': '["g2"]' } });
    assert.deepEqual(await tree(page), ['▾ 場所', '京都 4', '大阪 2', '▸ 人', '▾ 未分類', 'todo 7']);
    await page.getByRole('button', { name: '未分類' }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem('vespolin-collapsed-groups')), '["g2","__ungrouped__"]');
    assert.equal(await page.getByRole('button', { name: '未分類' }).getAttribute('title'), 'クリックで展開');

    await page.getByPlaceholder('タグを検索').fill('母');
    assert.deepEqual(await tree(page), ['▾ 人', '母 0']);
    await page.getByRole('button', { name: '人' }).click();
    assert.deepEqual(await tree(page), ['▾ 人', '母 0'], 'every group stays open while searching');
    await page.getByPlaceholder('タグを検索').fill('');
    assert.deepEqual(await tree(page), ['▾ 場所', '京都 4', '大阪 2', '▾ 人', '母 0', '▸ 未分類']);
  });

  test('typing in the tag search neither reloads the items nor reaches the page keys', async () => {
    const { page } = await withTags(TAGS, GROUPS, { note_create: { ok: itemView('n', { ext: 'md' }) } });
    const queries = (await hostCalls(page, 'items_query')).length;
    await page.getByPlaceholder('タグを検索').press('Control+n');
    await page.getByPlaceholder('タグを検索').pressSequentially('京 ');
    assert.equal((await hostCalls(page, 'items_query')).length, queries);
    assert.deepEqual(await hostCalls(page, 'note_create'), []);
  });
});

describe('navigation', () => {
  test('a section click with pending note text writes the text before the list is queried', async () => {
    const { page } = await withTags(TAGS, GROUPS, { note_write: { ok: null } });
    await page.evaluate(async (note) => {
      const { noteStore, itemStore } = window.stores;
      itemStore.filterTagIds.add('t1');
      await noteStore.open(note);
      noteStore.onChange('未保存の文');
    }, itemView('n1', { ext: 'md', kind: 'note' }));
    const before = (await hostCalls(page)).length;
    await page.getByRole('button', { name: 'ゴミ箱' }).click();
    await page.getByRole('button', { name: 'ゴミ箱' }).and(page.locator('.active')).waitFor();
    const calls = (await hostCalls(page)).slice(before);
    const write = calls.findIndex((call) => call.name === 'note_write');
    const lastQuery = calls.findLastIndex((call) => call.name === 'items_query');
    assert.deepEqual(calls[write].args, { id: 'n1', content: '未保存の文' });
    assert.ok(write < lastQuery, calls.map((call) => call.name).join(' '));
    assert.deepEqual(calls[lastQuery].args.filter, { inTrash: true });
    assert.equal(await page.evaluate(() => window.stores.noteStore.note), null);
    assert.equal(await page.evaluate(() => window.stores.itemStore.filterTagIds.size), 0);
  });

  test('text of the open note that the user keeps although it cannot be written stops every navigation', async () => {
    const { page } = await withTags(TAGS, GROUPS, {
      smart_filters_list: { ok: FILTERS },
      note_write: { error: { code: 'io', message: '書き込めません' } },
      library_close: { ok: null },
    }, { clock: true });
    await page.evaluate((note) => window.stores.noteStore.open(note), itemView('n1', { ext: 'md', kind: 'note' }));
    await page.locator('.cm-content').waitFor();
    await page.evaluate(() => window.stores.noteStore.onChange('未保存の文'));
    const before = (await hostCalls(page)).length;
    const clicks = [
      page.getByRole('button', { name: 'ゴミ箱' }),
      page.locator('.tag-tree').getByRole('button', { name: '京都' }),
      page.getByRole('button', { name: '京都の写真' }),
      page.getByTitle('ライブラリを閉じる'),
    ];
    for (const [index, button] of clicks.entries()) {
      await button.click();
      await page.waitForFunction((count) => window.fakeHost.calls.length === count, before + 2 * (index + 1));
    }
    const calls = (await hostCalls(page)).slice(before).map((call) => call.name);
    assert.deepEqual(calls, Array(clicks.length).fill(['note_write', 'dialog:ask']).flat());
    const state = await page.evaluate(() => {
      const { itemStore, noteStore } = window.stores;
      return { note: noteStore.note?.id, section: itemStore.section.type, tags: itemStore.filterTagIds.size };
    });
    assert.deepEqual(state, { note: 'n1', section: 'all', tags: 0 });
  });

  test('a tag click in the trash switches to all and filters by the tag; rows show what is active', async () => {
    const { page } = await withTags(TAGS, GROUPS);
    await page.getByRole('button', { name: 'ゴミ箱' }).click();
    await page.locator('.tag-tree').getByRole('button', { name: '京都' }).click();
    await page.waitForFunction(() => window.stores.itemStore.filterTagIds.has('t1'));
    const active = await page.evaluate(() => [...document.querySelectorAll('.sidebar .active .label')].map((l) => l.textContent));
    assert.deepEqual(active, ['すべて', '京都']);
    const last = (await hostCalls(page, 'items_query')).at(-1);
    assert.deepEqual(last.args.filter, { tagIds: ['t1'], tagMode: 'and' });
  });

  test('a smart filter applies, marks its row and the kind section, and a second click clears it', async () => {
    const { page } = await withTags(TAGS, GROUPS, { smart_filters_list: { ok: FILTERS } });
    await page.getByRole('button', { name: '京都の写真' }).click();
    const active = () => page.evaluate(() => [...document.querySelectorAll('.sidebar .active .label')].map((l) => l.textContent));
    await page.waitForFunction(() => window.stores.itemStore.section.type === 'kind');
    assert.deepEqual(await active(), ['画像', '京都の写真', '京都']);
    await page.getByRole('button', { name: '京都の写真' }).click();
    await page.waitForFunction(() => window.stores.itemStore.section.type === 'all');
    assert.deepEqual(await active(), ['すべて']);
  });
});

describe('smart filter menu', () => {
  async function filterMenu(replies = {}) {
    const opened = await open({ smart_filters_list: { ok: FILTERS }, ...replies });
    await opened.page.getByRole('button', { name: 'メモ' }).click({ button: 'right' });
    return opened;
  }

  test('rename shows the prompt with the name selected and renames through the store', async () => {
    const { page } = await filterMenu({ smart_filter_rename: { ok: null } });
    assert.deepEqual(await page.getByRole('menuitem').allTextContents(), ['名前を変更…', '削除']);
    await page.getByRole('menuitem', { name: '名前を変更…' }).click();
    const prompt = page.getByRole('dialog', { name: 'スマートフィルタの名前を変更' });
    const selected = await prompt.locator('input').evaluate((f) => f.value.slice(f.selectionStart, f.selectionEnd));
    assert.equal(selected, 'メモ');
    await page.keyboard.type('  日記 ');
    await prompt.getByRole('button', { name: '変更' }).click();
    await prompt.waitFor({ state: 'detached' });
    assert.deepEqual((await hostCalls(page, 'smart_filter_rename')).map((c) => c.args), [{ id: 's2', name: '日記' }]);
  });

  test('a refused rename shows the native message and closes the prompt', async () => {
    const message = '同じ名前のスマートフィルタがあります';
    const { page } = await filterMenu({ smart_filter_rename: { error: { code: 'invalid_input', message } } });
    await page.getByRole('menuitem', { name: '名前を変更…' }).click();
    await page.keyboard.type('京都の写真');
    await page.keyboard.press('Enter');
    await page.locator('.notice').getByText(message).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
  });

  test('delete asks first; No keeps the filter, Yes deletes it, a failure shows in the notice', async () => {
    const { page } = await filterMenu({ smart_filter_delete: { ok: null } });
    await page.getByRole('menuitem', { name: '削除' }).click();
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'dialog:ask'));
    assert.deepEqual((await hostCalls(page, 'dialog:ask')).map((c) => c.args), [
      { message: 'スマートフィルタ「メモ」を削除しますか?', title: 'スマートフィルタの削除', kind: 'warning' },
    ]);
    assert.deepEqual(await hostCalls(page, 'smart_filter_delete'), []);

    await setReply(page, 'dialog:ask', { ok: true });
    await page.getByRole('button', { name: 'メモ' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: '削除' }).click();
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'smart_filter_delete'));
    assert.deepEqual((await hostCalls(page, 'smart_filter_delete')).map((c) => c.args), [{ id: 's2' }]);

    const message = 'データベースに書き込めません';
    await setReply(page, 'smart_filter_delete', { error: { code: 'db', message } });
    await page.getByRole('button', { name: 'メモ' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: '削除' }).click();
    await page.locator('.notice').getByText(message).waitFor();
  });
});

describe('tag and group menus', () => {
  test('a tag row and a real group open their dialogs; the ungrouped header has no menu', async () => {
    const { page } = await withTags(TAGS, GROUPS);
    await page.getByRole('button', { name: '未分類' }).click({ button: 'right' });
    assert.equal(await page.getByRole('menu').count(), 0);

    await page.locator('.tag-tree').getByRole('button', { name: '母' }).click({ button: 'right' });
    assert.deepEqual(await page.getByRole('menuitem').allTextContents(), ['タグを編集…']);
    await page.getByRole('menuitem').click();
    await page.getByRole('dialog', { name: 'タグを編集' }).waitFor();

    const { page: other } = await withTags(TAGS, GROUPS);
    await other.getByRole('button', { name: '場所' }).click({ button: 'right' });
    await other.getByRole('menuitem', { name: 'グループを編集…' }).click();
    await other.getByRole('dialog', { name: 'グループを編集' }).waitFor();
  });

  test('names with markup are shown as their characters', async () => {
    const hostile = '<img src=x onerror="window.injected=1"><b>太字</b>';
    const { page, faults } = await withTags([tag('t1', hostile)], [], {
      smart_filters_list: { ok: [{ id: 's1', name: hostile, query: '{}', sortOrder: 0 }] },
    });
    assert.deepEqual(await page.locator('.sidebar .label').filter({ hasText: '太字' }).allTextContents(), [hostile, hostile]);
    assert.equal(await page.locator('.sidebar b, .sidebar img').count(), 0);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    assert.deepEqual(faults, []);
  });
});
