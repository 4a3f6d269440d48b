// The tag input: its suggestions, the create row, the keys (input-method composition
// included), adding, creating and removing, and what it does with replies in flight.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { release, setReply, waitForParked } from '../support/fake-host.mjs';
import { argsOf, inspectorFixture, notice } from '../support/inspector.mjs';
import { itemView, tag } from '../support/records.mjs';

const open = inspectorFixture();

const DAY = 86_400;
const TAGS = [
  tag('t-data', 'data', { lastUsedAt: 10 * DAY, itemCount: 7 }),
  tag('t-tag', 'tag', { lastUsedAt: 9 * DAY, itemCount: 2 }),
  tag('t-tail', 'Tail', { lastUsedAt: 3 * DAY }),
  ...['一', '二', '三', '四', '五', '六', '七'].map((name, age) => tag(`t${age}`, name, { lastUsedAt: age })),
];
const ITEMS = [itemView('a'), itemView('b')];

const field = (page) => page.getByPlaceholder('タグを追加…');
const rows = (page) => page.getByRole('option');
const rowTexts = (page) => rows(page).allTextContents();
const highlighted = (page) => page.locator('[role="option"][aria-selected="true"]').allTextContents();

/** The inspector for the two items with `usage` as their tags. */
function withUsage(usage, replies = {}) {
  return open({ items: ITEMS, selected: ['a', 'b'], tags: TAGS, replies: { items_tags: { ok: usage }, ...replies } });
}

/** Presses a key the way an input method does while composing. */
function pressComposing(page, key) {
  return field(page).dispatchEvent('keydown', { key, isComposing: true, bubbles: true, cancelable: true });
}

describe('suggestions', () => {
  test('focus lists the eight most recent tags less those every item carries; partial ones stay', async () => {
    const { page } = await withUsage([{ tagId: 't-data', count: 2 }, { tagId: 't-tag', count: 1 }]);
    await page.locator('.chip').nth(1).waitFor();
    await field(page).focus();
    assert.deepEqual(await rowTexts(page), ['#tag 2', '#Tail 0', '#七 0', '#六 0', '#五 0', '#四 0', '#三 0']);
    assert.deepEqual(await highlighted(page), ['#tag 2']);
  });

  test('prefix matches first, then by use; the create row comes last unless a name matches', async () => {
    const { page } = await withUsage([]);
    await field(page).fill('TA');
    assert.deepEqual(await rowTexts(page), ['#tag 2', '#Tail 0', '#data 7', '新規作成: 「TA」']);
    await field(page).fill(' TAG ');
    assert.deepEqual(await rowTexts(page), ['#tag 2']);
    await field(page).fill('zz');
    assert.deepEqual(await rowTexts(page), ['新規作成: 「zz」']);
  });

  test('a name every item carries shows no list, and Enter does nothing', async () => {
    const { page } = await withUsage([{ tagId: 't-data', count: 2 }], { items_add_tags: { ok: null } });
    await page.locator('.chip').waitFor();
    await field(page).fill('data');
    assert.equal(await rows(page).count(), 0);
    await field(page).press('Enter');
    assert.deepEqual(await argsOf(page, 'items_add_tags'), []);
  });

  test('the highlight stays on a row when the rows shrink under it', async () => {
    const { page } = await withUsage([], { tag_create: { hold: true } });
    await field(page).fill('ta');
    await field(page).press('ArrowDown');
    await field(page).press('ArrowDown');
    await field(page).press('ArrowDown');
    await field(page).press('ArrowDown');
    assert.deepEqual(await highlighted(page), ['新規作成: 「ta」']);
    // "tag" and "Tail" are deleted elsewhere: their rows go.
    await page.evaluate(() => {
      const { tagStore } = window.stores;
      tagStore.tags = tagStore.tags.filter((t) => t.id !== 't-tag' && t.id !== 't-tail');
    });
    assert.deepEqual(await rowTexts(page), ['#data 7', '新規作成: 「ta」']);
    assert.deepEqual(await highlighted(page), ['新規作成: 「ta」']);
    await field(page).press('Enter');
    await waitForParked(page, 'tag_create');
    assert.deepEqual(await argsOf(page, 'tag_create'), [{ name: 'ta' }]);
  });
});

describe('keys', () => {
  test('keys of an input-method composition neither move the highlight nor add', async () => {
    const { page } = await withUsage([], { items_add_tags: { ok: null } });
    await field(page).fill('ta');
    await pressComposing(page, 'ArrowDown');
    await pressComposing(page, 'Enter');
    assert.deepEqual(await highlighted(page), ['#tag 2']);
    assert.deepEqual(await argsOf(page, 'items_add_tags'), []);
    await field(page).press('ArrowDown');
    await field(page).press('Enter');
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'items_add_tags'));
    assert.deepEqual(await argsOf(page, 'items_add_tags'), [{ itemIds: ['a', 'b'], tagIds: ['t-tail'] }]);
  });

  test('no key of the field reaches the page', async () => {
    const { page } = await withUsage([]);
    await page.evaluate(() => {
      window.keysAtWindow = [];
      window.addEventListener('keydown', (event) => window.keysAtWindow.push(event.key));
    });
    await field(page).press('n');
    await field(page).press('Control+p');
    await field(page).press('Escape');
    assert.deepEqual(await page.evaluate(() => window.keysAtWindow), []);
    assert.equal(await field(page).inputValue(), '');
  });
});

describe('adding, creating and removing', () => {
  test('Enter creates a new tag, adds it to every item, empties the field and keeps the focus', async () => {
    const created = tag('t-new', '新タグ');
    const { page } = await withUsage([], { tag_create: { ok: created }, items_add_tags: { ok: null } });
    await field(page).fill(' 新タグ ');
    await field(page).press('Enter');
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_tags').length === 2);
    assert.deepEqual(await argsOf(page, 'tag_create'), [{ name: '新タグ' }]);
    assert.deepEqual(await argsOf(page, 'items_add_tags'), [{ itemIds: ['a', 'b'], tagIds: ['t-new'] }]);
    assert.equal((await argsOf(page, 'tags_list')).length, 1);
    assert.equal(await field(page).inputValue(), '');
    assert.equal(await field(page).evaluate((input) => input === document.activeElement), true);
  });

  test('a second Enter while an add is waiting adds nothing more', async () => {
    const { page } = await withUsage([], { items_add_tags: { hold: true } });
    await field(page).fill('data');
    await field(page).press('Enter');
    await field(page).press('Enter');
    await waitForParked(page, 'items_add_tags');
    assert.equal((await argsOf(page, 'items_add_tags')).length, 1);
    await release(page, 'items_add_tags', { ok: null });
    await page.waitForFunction(() => document.querySelector('input[placeholder="タグを追加…"]').value === '');
  });

  test('a tag entered while an add waits is added after it, and its text outlives the earlier add', async () => {
    const { page } = await withUsage([], { items_add_tags: { hold: true } });
    await field(page).fill('data');
    await field(page).press('Enter');
    await waitForParked(page, 'items_add_tags');
    await field(page).fill('tag');
    await field(page).press('Enter');
    await release(page, 'items_add_tags', { ok: null });
    // The first add's usage refresh: the first add is done.
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_tags').length === 2);
    assert.equal(await field(page).inputValue(), 'tag');
    await waitForParked(page, 'items_add_tags');
    await release(page, 'items_add_tags', { ok: null });
    await page.waitForFunction(() => document.querySelector('input[placeholder="タグを追加…"]').value === '');
    assert.deepEqual(await argsOf(page, 'items_add_tags'), [
      { itemIds: ['a', 'b'], tagIds: ['t-data'] },
      { itemIds: ['a', 'b'], tagIds: ['t-tag'] },
    ]);
  });

  test('a refused add shows its message and keeps the query', async () => {
    const refusal = { code: 'db', message: 'データベースエラー' };
    const { page } = await withUsage([], { items_add_tags: { error: refusal } });
    await field(page).fill('data');
    await field(page).press('Enter');
    await page.waitForFunction(() => window.stores.itemStore.notice !== null);
    assert.equal(await notice(page), 'データベースエラー');
    assert.equal(await field(page).inputValue(), 'data');
    assert.equal((await argsOf(page, 'items_tags')).length, 1);
  });

  test('removing a partial chip removes the tag from every item; the chip goes after the refresh', async () => {
    const { page } = await withUsage([{ tagId: 't-tag', count: 1 }], { items_remove_tags: { ok: null } });
    const chip = page.locator('.chip');
    await chip.waitFor();
    await setReply(page, 'items_tags', { ok: [] });
    await chip.getByRole('button', { name: '×' }).click();
    await chip.waitFor({ state: 'detached' });
    assert.equal(await chip.getByRole('button').count(), 0);
    assert.deepEqual(await argsOf(page, 'items_remove_tags'), [{ itemIds: ['a', 'b'], tagIds: ['t-tag'] }]);
  });
});
