// The toolbar: the search debounce, sort and view, saving the current filter, the focus
// chip, the size slider and the trash buttons.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { itemPage, itemView } from '../support/records.mjs';

const open = mainScreenFixture();

const searchField = (page) => page.getByPlaceholder('検索 (名前・ノート本文)');
const queries = async (page) => (await hostCalls(page, 'items_query')).map((call) => call.args);

describe('search', () => {
  test('typing reloads once, 120 ms after the last change; clearing reloads too', async () => {
    const { page } = await open({}, { clock: true });
    const before = (await queries(page)).length;
    for (const key of ['京', '都', '府']) {
      await searchField(page).pressSequentially(key);
      await page.clock.runFor(100);
    }
    assert.equal((await queries(page)).length, before);
    await page.clock.runFor(20);
    await page.waitForFunction((n) => window.fakeHost.calls.filter((c) => c.name === 'items_query').length > n, before);
    assert.deepEqual((await queries(page)).slice(before).map((q) => q.filter), [{ text: '京都府' }]);

    await searchField(page).fill('');
    await page.clock.runFor(119);
    assert.equal((await queries(page)).length, before + 1);
    await page.clock.runFor(1);
    await page.waitForFunction((n) => window.fakeHost.calls.filter((c) => c.name === 'items_query').length > n, before + 1);
    assert.deepEqual((await queries(page)).at(-1).filter, {});
  });

  test('a pending search is dropped when the toolbar goes away', async () => {
    const { page } = await open({}, { clock: true });
    const before = (await queries(page)).length;
    await searchField(page).press('a');
    await page.evaluate((note) => window.stores.noteStore.open(note), itemView('n1', { ext: 'md', kind: 'note' }));
    await page.locator('.toolbar').waitFor({ state: 'detached' });
    await page.clock.runFor(500);
    assert.equal((await queries(page)).length, before);
  });
});

describe('sort and view', () => {
  test('a sort reloads in that order; one the select does not offer leaves it blank', async () => {
    const { page } = await open();
    await page.locator('.toolbar select').selectOption({ label: '名前 (昇順)' });
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_query').at(-1).args.sort === 'nameAsc');
    await page.evaluate(() => (window.stores.itemStore.sort = 'sizeDesc'));
    assert.equal(await page.locator('.toolbar select').evaluate((select) => select.selectedIndex), -1);
  });

  test('the view switch changes the view without a query; the size slider shows in the grid only', async () => {
    const { page } = await open();
    const group = page.getByRole('group', { name: '表示切替' });
    const before = (await queries(page)).length;
    assert.deepEqual(await group.getByRole('button').evaluateAll((buttons) => buttons.map((b) => b.title)), [
      'グリッド表示',
      'リスト表示',
      'カレンダー表示 (作成日時 / 更新日時)',
      '地図表示 (位置情報付きアイテム)',
    ]);
    const slider = page.getByTitle('サムネイルサイズ');
    await slider.fill('224');
    assert.equal(await page.evaluate(() => window.stores.itemStore.cellSize), 224);
    await group.getByTitle('リスト表示').click();
    assert.equal(await page.evaluate(() => window.stores.itemStore.viewMode), 'list');
    assert.equal(await slider.count(), 0);
    await group.getByTitle('グリッド表示').click();
    assert.equal(await slider.inputValue(), '224');
    assert.equal((await queries(page)).length, before);
  });
});

describe('saving the current filter', () => {
  const saveButton = (page) => page.getByRole('button', { name: '☆ 保存' });

  test('shown only for a filter worth saving, and never in the trash or for a focus alone', async () => {
    const { page } = await open({ items_query: { ok: itemPage(['a']) } });
    assert.equal(await saveButton(page).count(), 0);
    await page.evaluate(() => window.stores.itemStore.focusOn('3月9日', { createdFrom: 1, createdTo: 2 }));
    assert.equal(await saveButton(page).count(), 0);
    await page.getByRole('button', { name: '画像' }).click();
    await saveButton(page).waitFor();
    await page.getByRole('button', { name: 'ゴミ箱' }).click();
    await page.getByRole('button', { name: '復元' }).waitFor();
    assert.equal(await saveButton(page).count(), 0);
  });

  test('the prompt saves the trimmed name with the current filter and reports it', async () => {
    const { page } = await open({ smart_filter_create: { ok: { id: 's1', name: '京都', query: '', sortOrder: 0 } } });
    await searchField(page).fill('京都');
    await saveButton(page).click();
    const prompt = page.getByRole('dialog', { name: 'スマートフィルタとして保存' });
    assert.equal(await prompt.locator('input').getAttribute('placeholder'), 'フィルタ名');
    await prompt.locator('input').fill('  京都  ');
    await prompt.getByRole('button', { name: '保存' }).click();
    await page.locator('.notice').getByText('スマートフィルタ「京都」を保存しました').waitFor();
    assert.equal(await prompt.count(), 0);
    assert.deepEqual((await hostCalls(page, 'smart_filter_create')).map((c) => c.args), [
      { name: '京都', query: '{"text":"京都"}' },
    ]);
  });

  test('a refused name shows the native message and the prompt closes', async () => {
    const message = '同じ名前のスマートフィルタがあります';
    const { page } = await open({ smart_filter_create: { error: { code: 'invalid_input', message } } });
    await searchField(page).fill('x');
    await saveButton(page).click();
    await page.keyboard.type('重複');
    await page.keyboard.press('Enter');
    await page.locator('.notice').getByText(message).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
  });
});

describe('focus chip, notice and trash buttons', () => {
  test('the focus chip names the focus and its click drops it and reloads', async () => {
    const { page } = await open({ items_query: { ok: itemPage(['a']) } });
    await page.evaluate(() => window.stores.itemStore.focusOn('3月9日', { createdFrom: 1, createdTo: 2 }));
    const chip = page.getByRole('button', { name: '3月9日で選択中 ×' });
    assert.equal(await chip.getAttribute('title'), 'この絞り込みを解除');
    const before = (await queries(page)).length;
    await chip.click();
    await chip.waitFor({ state: 'detached' });
    assert.deepEqual((await queries(page)).slice(before).map((q) => q.filter), [{}]);
  });

  test('the trash buttons wait for a selection, then restore or delete after the question', async () => {
    const { page } = await open({ items_query: { ok: itemPage(['a', 'b']) }, items_restore: { ok: null } });
    await page.getByRole('button', { name: 'ゴミ箱' }).click();
    const restore = page.getByRole('button', { name: '復元', exact: true });
    const remove = page.getByRole('button', { name: '完全削除', exact: true });
    assert.deepEqual([await restore.isDisabled(), await remove.isDisabled()], [true, true]);
    await page.evaluate(() => window.stores.itemStore.selectOnly('b'));
    await restore.click();
    await page.getByText('1 件を復元しました').waitFor();
    assert.deepEqual((await hostCalls(page, 'items_restore')).map((c) => c.args), [{ ids: ['b'] }]);

    await page.evaluate(() => window.stores.itemStore.selectOnly('a'));
    await remove.click();
    await page.waitForFunction(() => window.fakeHost.calls.some((c) => c.name === 'dialog:ask'));
    assert.equal((await hostCalls(page, 'dialog:ask'))[0].args.title, '完全削除');
    assert.deepEqual(await hostCalls(page, 'items_delete_permanently'), []);
  });

  test('a notice shows at the end of the bar and is hidden while a note is open', async () => {
    const { page } = await open();
    await page.evaluate(() => window.stores.itemStore.showNotice('3 件を取り込みました'));
    await page.locator('.toolbar .notice').getByText('3 件を取り込みました').waitFor();
    await page.evaluate((note) => window.stores.noteStore.open(note), itemView('n1', { ext: 'md', kind: 'note' }));
    assert.equal(await page.getByText('3 件を取り込みました').count(), 0);
  });
});

describe('text prompt', () => {
  async function savePrompt(replies = {}) {
    const opened = await open(replies);
    await searchField(opened.page).fill('x');
    await opened.page.getByRole('button', { name: '☆ 保存' }).click();
    return { ...opened, prompt: opened.page.getByRole('dialog', { name: 'スマートフィルタとして保存' }) };
  }

  test('blank text keeps the submit disabled and Enter does nothing; Escape and キャンセル close', async () => {
    const { page, prompt } = await savePrompt();
    await prompt.locator('input').fill('   ');
    assert.equal(await prompt.getByRole('button', { name: '保存' }).isDisabled(), true);
    await prompt.locator('input').press('Enter');
    assert.deepEqual(await hostCalls(page, 'smart_filter_create'), []);
    await prompt.locator('input').press('Escape');
    await prompt.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: '☆ 保存' }).click();
    await prompt.getByRole('button', { name: 'キャンセル' }).click();
    await prompt.waitFor({ state: 'detached' });
  });

  test('the Enter that confirms a composition does not submit; a second submit while one runs is ignored', async () => {
    const { page, prompt } = await savePrompt({ smart_filter_create: { hold: true } });
    await prompt.locator('input').fill('京都');
    await prompt.locator('input').evaluate((field) => {
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 229, bubbles: true }));
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true }));
    });
    assert.deepEqual(await hostCalls(page, 'smart_filter_create'), []);
    await prompt.locator('input').press('Enter');
    await prompt.getByRole('button', { name: '保存' }).click();
    await waitForParked(page, 'smart_filter_create');
    assert.equal((await hostCalls(page, 'smart_filter_create')).length, 1);
    await setReply(page, 'smart_filters_list', { ok: [] });
    await release(page, 'smart_filter_create', { ok: { id: 's1', name: '京都', query: '{}', sortOrder: 0 } });
    await prompt.waitFor({ state: 'detached' });
    assert.equal((await hostCalls(page, 'smart_filter_create')).length, 1);
  });

  test('a press on the backdrop closes the prompt, one on the box does not', async () => {
    const { page, prompt } = await savePrompt();
    await prompt.locator('h2').click();
    assert.equal(await prompt.isVisible(), true);
    await page.mouse.click(5, 5);
    await prompt.waitFor({ state: 'detached' });
  });
});
