// The links panel and the bulk link input: the lists, the target search, adding and
// removing links, replies for a former item, selecting the backlink sources and jumping.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { release, setReply, waitForParked } from '../support/fake-host.mjs';
import { argsOf, inspectorFixture, notice } from '../support/inspector.mjs';
import { itemView } from '../support/records.mjs';

const open = inspectorFixture();

const SELF = itemView('self', { displayName: '本体' });
const LINKED = itemView('l1', { displayName: 'リンク先', kind: 'document', ext: 'pdf' });
const SOURCES = ['s1', 's2', 's3'].map((id) => itemView(id, { displayName: `元 ${id}` }));
/** The 15 most recent items of the library, newest first, the panel's own item among them. */
const RECENT = [SELF, LINKED, ...Array.from({ length: 13 }, (_, index) => itemView(`r${index}`))];

const linkField = (page) => page.getByPlaceholder('リンクを追加…');
const optionTexts = (page) => page.getByRole('option').allTextContents();
const rowNames = (page, list) => page.locator(`section:has(h3:text-is("${list}")) .jump .name`).allTextContents();

function openOne(replies = {}, items = [SELF], options = {}) {
  return open({
    ...options,
    items,
    selected: [items[0].id],
    replies: {
      item_links: { ok: { links: [LINKED], backlinks: SOURCES } },
      items_query: { ok: { items: RECENT, total: 40 } },
      ...replies,
    },
  });
}

describe('links panel', () => {
  test('links with a remove button under the pointer, backlinks without one', async () => {
    const { page, faults } = await openOne();
    await page.getByText('元 s3').waitFor();
    assert.deepEqual(await rowNames(page, 'リンク'), ['リンク先']);
    assert.deepEqual(await rowNames(page, 'バックリンク'), ['元 s1', '元 s2', '元 s3']);
    const remove = page.locator('.remove');
    assert.equal(await remove.count(), 1);
    assert.equal(await remove.getAttribute('title'), 'リンクを削除');
    assert.equal(await remove.isVisible(), false);
    await page.getByTitle('リンク先').hover();
    assert.equal(await remove.isVisible(), true);
    const selectAll = page.getByRole('button', { name: '3 件を選択' });
    const selectAllTip = 'バックリンク元をすべて選択して一括タグ付け';
    assert.equal(await selectAll.getAttribute('title'), selectAllTip);
    assert.deepEqual(faults, []);
  });

  test('an item without links shows the link section and its field only', async () => {
    const { page } = await openOne({ item_links: { ok: { links: [], backlinks: [] } } });
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'item_links'));
    assert.equal(await page.locator('h3', { hasText: 'バックリンク' }).count(), 0);
    assert.deepEqual(await rowNames(page, 'リンク'), []);
    assert.equal(await linkField(page).isVisible(), true);
  });

  test('focusing the empty field offers the recent items less the item and its links, ten at most', async () => {
    const { page } = await openOne();
    await page.getByText('リンク先').waitFor();
    await linkField(page).focus();
    await page.getByRole('option').first().waitFor();
    assert.deepEqual(await argsOf(page, 'items_query'), [{ filter: {}, sort: 'importedDesc', limit: 15, offset: 0 }]);
    const offered = await optionTexts(page);
    assert.equal(offered.length, 10);
    assert.equal(offered[0], '\u{1F5BC} item r0');
  });

  test('typing searches once, 100 ms after the last change', async () => {
    const { page } = await openOne({}, [SELF], { clock: true });
    await linkField(page).focus();
    await linkField(page).pressSequentially('abc');
    await page.clock.runFor(99);
    assert.equal((await argsOf(page, 'items_query')).length, 1);
    await page.clock.runFor(1);
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_query').length === 2);
    assert.deepEqual((await argsOf(page, 'items_query'))[1].filter, { text: 'abc' });
  });

  test('choosing a suggestion links it, empties the field and offers the rest again', async () => {
    const { page } = await openOne({ item_link_add: { ok: null } });
    await page.getByText('リンク先').waitFor();
    await linkField(page).fill('item');
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_query').length === 2);
    await page.getByRole('option', { name: 'item r1' }).waitFor();
    await setReply(page, 'item_links', { ok: { links: [LINKED, itemView('r1')], backlinks: [] } });
    await page.getByRole('option', { name: 'item r1' }).hover();
    await linkField(page).press('Enter');
    await page.getByRole('button', { name: 'item r1' }).waitFor();
    assert.deepEqual(await argsOf(page, 'item_link_add'), [{ from: 'self', to: 'r1' }]);
    assert.equal(await linkField(page).inputValue(), '');
    assert.deepEqual((await argsOf(page, 'items_query')).at(-1).filter, {});
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_query').length === 3);
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.equal((await optionTexts(page)).some((text) => text.endsWith('item r1')), false);
  });

  test('links of a former item never show, so "×" removes from the item shown', async () => {
    const other = itemView('other', { displayName: '別の' });
    const { page } = await openOne({ item_links: { hold: true }, item_link_remove: { ok: null } }, [SELF, other]);
    await waitForParked(page, 'item_links');
    await page.evaluate(() => window.stores.itemStore.selectOnly('other'));
    await waitForParked(page, 'item_links', 2);
    const ownLink = itemView('o1', { displayName: '別のリンク先' });
    await release(page, 'item_links', { ok: { links: [ownLink], backlinks: [] } }, -1);
    await release(page, 'item_links', { ok: { links: [LINKED], backlinks: SOURCES } });
    await page.getByText('別のリンク先').waitFor();
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.deepEqual(await rowNames(page, 'リンク'), ['別のリンク先']);
    await page.getByTitle('別のリンク先').hover();
    await page.getByRole('button', { name: '×' }).click();
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'item_link_remove'));
    assert.deepEqual(await argsOf(page, 'item_link_remove'), [{ from: 'other', to: 'o1' }]);
  });

  test('an older search answering last does not replace the newer suggestions', async () => {
    const { page } = await openOne({ items_query: { hold: true } });
    await linkField(page).focus();
    await waitForParked(page, 'items_query');
    await linkField(page).fill('r1');
    await waitForParked(page, 'items_query', 2);
    await release(page, 'items_query', { ok: { items: [itemView('r1')], total: 1 } }, -1);
    await page.getByRole('option').waitFor();
    await release(page, 'items_query', { ok: { items: RECENT, total: 40 } });
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.deepEqual(await optionTexts(page), ['\u{1F5BC} item r1']);
  });

  test('a refused link shows its message and keeps the query', async () => {
    const refusal = { code: 'invalid_input', message: '自分自身へはリンクできません' };
    const { page } = await openOne({ item_link_add: { error: refusal } });
    await linkField(page).fill('item');
    await page.getByRole('option').first().waitFor();
    await page.getByRole('option').first().dispatchEvent('mousedown');
    await page.waitForFunction(() => window.stores.itemStore.notice !== null);
    assert.equal(await notice(page), '自分自身へはリンクできません');
    assert.equal(await linkField(page).inputValue(), 'item');
  });

  test('selecting the backlink sources focuses them among all items in the grid', async () => {
    const sourcesPage = { items: SOURCES.slice(0, 2), total: 2 };
    const { page } = await openOne({ items_query: { ok: sourcesPage } });
    await page.evaluate(() => {
      const { itemStore } = window.stores;
      itemStore.section = { type: 'untagged' };
      itemStore.searchText = '夕';
      itemStore.filterTagIds.add('t1');
      itemStore.viewMode = 'list';
    });
    await page.getByRole('button', { name: '3 件を選択' }).click();
    await page.locator('.header', { hasText: '2 件を選択中' }).waitFor();
    const state = await page.evaluate(() => {
      const { itemStore } = window.stores;
      return {
        label: itemStore.focus.label,
        viewMode: itemStore.viewMode,
        selected: [...itemStore.selected],
        filter: itemStore.filter(),
      };
    });
    assert.deepEqual(state, {
      label: '「本体」のバックリンク',
      viewMode: 'grid',
      selected: ['s1', 's2'],
      filter: { ids: ['s1', 's2', 's3'] },
    });
  });

  test('a link to a note opens it in the editor; one to an image selects it among all items', async () => {
    const note = itemView('n1', { displayName: 'ノート', ext: 'md', kind: 'note' });
    const { page } = await openOne({ item_links: { ok: { links: [note, LINKED], backlinks: [] } } });
    await page.getByTitle('ノート').click();
    await page.waitForFunction(() => window.stores.noteStore.note?.id === 'n1');
    await page.evaluate(() => window.stores.noteStore.reset());
    await setReply(page, 'items_query', { ok: { items: [SELF, LINKED], total: 2 } });
    await page.getByTitle('リンク先').click();
    await page.waitForFunction(() => window.stores.itemStore.selected.has('l1'));
    assert.deepEqual(await page.evaluate(() => [...window.stores.itemStore.selected]), ['l1']);
  });
});

describe('bulk link input', () => {
  test('links every selected item to the chosen one, which is never one of them', async () => {
    const items = [itemView('a'), itemView('b'), itemView('c', { displayName: '目的地' })];
    const { page } = await open({
      items,
      selected: ['a', 'b'],
      replies: { items_query: { ok: { items, total: 3 } }, items_link_add: { ok: null } },
    });
    const field = page.getByPlaceholder('全件にリンクを追加…');
    await field.focus();
    await page.getByRole('option').waitFor();
    assert.deepEqual(await optionTexts(page), ['\u{1F5BC} 目的地']);
    assert.deepEqual(await argsOf(page, 'items_query'), [{ filter: {}, sort: 'importedDesc', limit: 25, offset: 0 }]);
    await field.fill('目的');
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_query').length === 2);
    await field.press('Enter');
    await page.waitForFunction(() => window.stores.itemStore.notice !== null);
    assert.deepEqual(await argsOf(page, 'items_link_add'), [{ fromIds: ['a', 'b'], to: 'c' }]);
    assert.equal(await notice(page), '2 件に「目的地」へのリンクを追加しました');
    assert.equal(await field.inputValue(), '');
  });
});
