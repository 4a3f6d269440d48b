// The tag and group edit dialogs, opened from the sidebar's context menus: what they send,
// what they ask first, and what a failure leaves on the screen.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { chooseFromRowMenu, dialog, pressComposing } from '../support/dialogs.mjs';
import { hostCalls, setReply } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { tag } from '../support/records.mjs';

const openMainScreen = mainScreenFixture();

const GROUPS = [
  { id: 'g1', name: 'Colors', color: '#6C9DE0', sortOrder: 0 },
  { id: 'g2', name: '場所', color: '#e06c6c', sortOrder: 1 },
];
const TAGS = [
  tag('t1', '猫', { groupId: 'g1', itemCount: 4 }),
  tag('t2', '犬', { itemCount: 2 }),
  tag('t3', '<b>鳥</b>', { groupId: 'g1', itemCount: 1 }),
];

async function openTagDialog(replies = {}, name = '猫') {
  const opened = await openMainScreen({ tags_list: { ok: TAGS }, tag_groups_list: { ok: GROUPS }, ...replies });
  await chooseFromRowMenu(opened.page, name, 'タグを編集…');
  return { ...opened, box: dialog(opened.page, 'タグを編集') };
}

/** The tag and group commands sent so far, in order, with their arguments. */
async function edits(page) {
  const calls = await hostCalls(page);
  return calls.filter((call) => /^tag_(?!s_list|groups_list)|^tag_group_/.test(call.name)).map((c) => [c.name, c.args]);
}

const countOf = async (page, name) => (await hostCalls(page, name)).length;

describe('tag edit dialog', () => {
  const saving = [
    {
      what: 'an unchanged name and group send nothing',
      fill: async () => {},
      sent: [],
    },
    {
      what: 'a blank name keeps the old one',
      fill: async (box) => box.getByLabel('名前').fill('   '),
      sent: [],
    },
    {
      what: 'a new name is sent trimmed, a group change after it',
      fill: async (box) => {
        await box.getByLabel('名前').fill('  子猫 ');
        await box.getByLabel('グループ').selectOption({ label: '(未分類)' });
      },
      sent: [
        ['tag_rename', { id: 't1', name: '子猫' }],
        ['tag_set_group', { id: 't1', groupId: null }],
      ],
    },
    {
      what: 'a blank new group keeps the current group',
      fill: async (box) => box.getByLabel('グループ').selectOption({ label: '+ 新しいグループ…' }),
      sent: [],
    },
    {
      what: 'a new group is made from the text as typed and the tag moved into the reply',
      fill: async (box) => {
        await box.getByLabel('グループ').selectOption({ label: '+ 新しいグループ…' });
        await box.getByPlaceholder('新しいグループ名').fill(' colors ');
      },
      sent: [['tag_group_create', { name: ' colors ' }]],
    },
  ];

  for (const { what, fill, sent } of saving) {
    test(`saving: ${what}; then the tags and items reload and the dialog closes`, async () => {
      const { page, box, faults } = await openTagDialog({ tag_rename: { ok: null }, tag_set_group: { ok: null } });
      // The native side answers a name it already has, in any case, with that group.
      await setReply(page, 'tag_group_create', { ok: GROUPS[0] });
      const [tagsBefore, itemsBefore] = [await countOf(page, 'tags_list'), await countOf(page, 'items_query')];
      await fill(box);
      await box.getByRole('button', { name: '保存' }).click();
      await box.waitFor({ state: 'detached' });
      assert.deepEqual(await edits(page), sent);
      assert.equal(await countOf(page, 'tags_list'), tagsBefore + 1);
      assert.equal(await countOf(page, 'items_query'), itemsBefore + 1);
      assert.deepEqual(faults, []);
    });
  }

  test('Enter saves and Escape closes from the name field, but not while the input method composes', async () => {
    const { page, box } = await openTagDialog({ tag_rename: { ok: null } });
    const name = box.getByLabel('名前');
    await name.fill('子猫');
    await pressComposing(name, 'Enter');
    await pressComposing(name, 'Escape');
    assert.equal(await box.count(), 1);
    assert.deepEqual(await edits(page), []);
    await name.press('Enter');
    await box.waitFor({ state: 'detached' });
    assert.deepEqual(await edits(page), [['tag_rename', { id: 't1', name: '子猫' }]]);

    await chooseFromRowMenu(page, '犬', 'タグを編集…');
    await dialog(page, 'タグを編集').getByLabel('名前').press('Escape');
    await dialog(page, 'タグを編集').waitFor({ state: 'detached' });
    assert.equal((await edits(page)).length, 1);
  });

  test('a refusal stays in the failure line as text, the dialog open and the steps before it kept', async () => {
    const refusal = { code: 'conflict', message: 'タグ「<b>鳥</b>」は既に存在します' };
    const { page, box } = await openTagDialog({ tag_rename: { ok: null }, tag_set_group: { error: refusal } });
    await box.getByLabel('名前').fill('鳥');
    await box.getByLabel('グループ').selectOption({ label: '場所' });
    await box.getByRole('button', { name: '保存' }).click();
    await box.getByRole('alert').waitFor();
    assert.equal(await box.getByRole('alert').textContent(), refusal.message);
    assert.equal(await box.locator('b').count(), 0);
    assert.deepEqual(await edits(page), [
      ['tag_rename', { id: 't1', name: '鳥' }],
      ['tag_set_group', { id: 't1', groupId: 'g2' }],
    ]);
  });

  test('merging asks first; No sends nothing, Yes merges and the tag filter follows the target', async () => {
    const { page, box } = await openTagDialog({ tag_merge: { ok: null } });
    await box.getByRole('button', { name: 'キャンセル' }).click();
    // Filter by the tag that is about to be merged away.
    await page.locator('.sidebar button', { hasText: '猫' }).click();
    await chooseFromRowMenu(page, '猫', 'タグを編集…');

    const merge = box.getByRole('button', { name: '統合', exact: true });
    assert.equal(await merge.isDisabled(), true);
    assert.deepEqual(await box.getByLabel('統合先').locator('option').allTextContents(), [
      '統合先を選択…',
      '犬 (2)',
      '<b>鳥</b> (1)',
    ]);
    await box.getByLabel('統合先').selectOption({ label: '犬 (2)' });
    await merge.click();
    assert.deepEqual(await edits(page), []);
    const [question] = await hostCalls(page, 'dialog:ask');
    assert.deepEqual(question.args, {
      message: 'タグ「猫」を「犬」に統合しますか?\n「猫」の付与はすべて付け替えられ、タグ自体は削除されます。',
      title: 'タグの統合',
      kind: 'warning',
    });

    await setReply(page, 'dialog:ask', { ok: true });
    await merge.click();
    await box.waitFor({ state: 'detached' });
    assert.deepEqual(await edits(page), [['tag_merge', { from: 't1', into: 't2' }]]);
    const lastQuery = (await hostCalls(page, 'items_query')).at(-1);
    assert.deepEqual(lastQuery.args.filter.tagIds, ['t2']);
  });

  test('deleting asks with the item count and leaves the tag filter', async () => {
    const { page, box } = await openTagDialog({ tag_delete: { ok: null }, 'dialog:ask': { ok: true } });
    await box.getByRole('button', { name: 'キャンセル' }).click();
    await page.locator('.sidebar button', { hasText: '猫' }).click();
    await chooseFromRowMenu(page, '猫', 'タグを編集…');
    await box.getByRole('button', { name: 'タグを削除…' }).click();
    await box.waitFor({ state: 'detached' });
    const [question] = await hostCalls(page, 'dialog:ask');
    assert.equal(question.args.message, 'タグ「猫」を削除しますか?\n4 件のアイテムから外れます (アイテム自体は消えません)。');
    assert.equal(question.args.title, 'タグの削除');
    assert.deepEqual(await edits(page), [['tag_delete', { id: 't1' }]]);
    const lastQuery = (await hostCalls(page, 'items_query')).at(-1);
    assert.equal(lastQuery.args.filter.tagIds, undefined);
  });

  test('with one tag only there is no merge row', async () => {
    const { page } = await openMainScreen({ tags_list: { ok: [TAGS[1]] }, tag_groups_list: { ok: [] } });
    await chooseFromRowMenu(page, '犬', 'タグを編集…');
    const box = dialog(page, 'タグを編集');
    await box.waitFor();
    assert.equal(await box.getByText('別のタグへ統合').count(), 0);
  });

  test('page-wide keys rest while the dialog is open; a press on the box keeps it, one on the backdrop closes', async () => {
    const { page, box } = await openTagDialog({ note_create: { ok: null } });
    await box.getByLabel('グループ').focus();
    await page.keyboard.press('Control+n');
    await page.keyboard.press('Control+p');
    assert.equal(await countOf(page, 'note_create'), 0);
    assert.equal(await page.locator('[aria-modal="true"]').count(), 1);
    await box.click({ position: { x: 5, y: 5 } });
    assert.equal(await box.count(), 1);
    await page.mouse.click(3, 3);
    await box.waitFor({ state: 'detached' });
  });
});

describe('group edit dialog', () => {
  async function openGroupDialog(replies = {}) {
    const opened = await openMainScreen({ tags_list: { ok: TAGS }, tag_groups_list: { ok: GROUPS }, ...replies });
    await chooseFromRowMenu(opened.page, 'Colors', 'グループを編集…');
    return { ...opened, box: dialog(opened.page, 'グループを編集') };
  }

  const saving = [
    { what: 'the same colour sends nothing', choose: '色 #6C9DE0', sent: [] },
    { what: 'another colour is sent as written', choose: '色 #8FC96D', sent: [['tag_group_set_color', { id: 'g1', color: '#8FC96D' }]] },
    { what: 'no colour is sent as null', choose: '色なし', sent: [['tag_group_set_color', { id: 'g1', color: null }]] },
  ];

  for (const { what, choose, sent } of saving) {
    test(`saving: ${what}; the tags reload, the items do not`, async () => {
      const { page, box } = await openGroupDialog({ tag_group_set_color: { ok: null } });
      const itemsBefore = await countOf(page, 'items_query');
      await box.getByRole('button', { name: choose, exact: true }).click();
      assert.deepEqual(await edits(page), [], 'a swatch only chooses');
      await box.getByRole('button', { name: '保存' }).click();
      await box.waitFor({ state: 'detached' });
      assert.deepEqual(await edits(page), sent);
      assert.equal(await countOf(page, 'items_query'), itemsBefore);
    });
  }

  test('a stored colour outside the palette rings no swatch; a rename failure stays in the dialog', async () => {
    const refusal = { code: 'invalid_input', message: 'グループ名が空です' };
    const { page } = await openMainScreen({
      tags_list: { ok: TAGS },
      tag_groups_list: { ok: GROUPS },
      tag_group_rename: { error: refusal },
    });
    await chooseFromRowMenu(page, '場所', 'グループを編集…');
    const box = dialog(page, 'グループを編集');
    assert.equal(await box.locator('.swatch.chosen').count(), 0);
    await box.getByLabel('名前').fill('地名');
    await box.getByRole('button', { name: '保存' }).click();
    assert.equal(await box.getByRole('alert').textContent(), refusal.message);
    assert.deepEqual(await edits(page), [['tag_group_rename', { id: 'g2', name: '地名' }]]);
  });

  test('dissolving asks with the number of its tags, then deletes the group', async () => {
    const { page, box } = await openGroupDialog({ tag_group_delete: { ok: null }, 'dialog:ask': { ok: true } });
    await box.getByRole('button', { name: 'グループを解散…' }).click();
    await box.waitFor({ state: 'detached' });
    const [question] = await hostCalls(page, 'dialog:ask');
    assert.deepEqual(question.args, {
      message: 'グループ「Colors」を解散しますか?\n所属する 2 個のタグは未分類に戻ります (タグ自体は消えません)。',
      title: 'グループの解散',
      kind: 'warning',
    });
    assert.deepEqual(await edits(page), [['tag_group_delete', { id: 'g1' }]]);
  });
});
