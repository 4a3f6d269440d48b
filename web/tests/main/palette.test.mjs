// The quick-open palette: its queries and their order, moving and opening, what a row
// shows, and closing.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { itemView } from '../support/records.mjs';

const open = mainScreenFixture();

const palette = (page) => page.getByRole('dialog', { name: 'クイックオープン' });
const field = (page) => page.getByPlaceholder('名前・本文で検索してジャンプ…');
const paletteQueries = async (page) =>
  (await hostCalls(page, 'items_query')).filter((call) => call.args.limit === 20).map((call) => call.args);
const rows = (page) => palette(page).getByRole('option');
const highlightedName = (page) => palette(page).locator('[aria-selected="true"] .name').textContent();
const page3 = (ids) => ({ items: ids.map((id) => itemView(id, { displayName: `名前 ${id}` })), total: ids.length });

async function withPalette(replies = {}, options = {}) {
  const opened = await open(replies, options);
  await opened.page.keyboard.press('Control+p');
  await palette(opened.page).waitFor();
  return opened;
}

describe('queries', () => {
  test('opening asks for the 20 latest items; an empty library shows 見つかりません', async () => {
    const { page, faults } = await withPalette();
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_query').length >= 2);
    assert.deepEqual(await paletteQueries(page), [{ filter: {}, sort: 'modifiedDesc', limit: 20, offset: 0 }]);
    await palette(page).getByText('見つかりません').waitFor();
    assert.equal(await field(page).evaluate((input) => input === document.activeElement), true);
    assert.deepEqual(faults, []);
  });

  test('typing quickly queries once, 100 ms after the last key, with the text as typed', async () => {
    const { page } = await withPalette({}, { clock: true });
    for (const key of [' ', 'k', 'y']) {
      await field(page).pressSequentially(key);
      await page.clock.runFor(60);
    }
    assert.equal((await paletteQueries(page)).length, 1);
    await page.clock.runFor(40);
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.args.limit === 20).length === 2);
    assert.deepEqual((await paletteQueries(page))[1].filter, { text: ' ky' });
  });

  test('an older reply arriving last never replaces newer results; a failure keeps them', async () => {
    const { page } = await withPalette({ items_query: { ok: page3(['a']) } }, { clock: true });
    await palette(page).getByText('名前 a').waitFor();
    await setReply(page, 'items_query', { hold: true });
    await field(page).pressSequentially('o');
    await page.clock.runFor(100);
    await field(page).pressSequentially('n');
    await page.clock.runFor(100);
    await waitForParked(page, 'items_query', 2);
    await release(page, 'items_query', { ok: page3(['new']) }, 1);
    await palette(page).getByText('名前 new').waitFor();
    await release(page, 'items_query', { ok: page3(['old1', 'old2']) }, 0);
    await field(page).pressSequentially('!');
    await page.clock.runFor(100);
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { error: { code: 'db', message: '読めません' } });
    await page.clock.runFor(1);
    assert.deepEqual(await rows(page).locator('.name').allTextContents(), ['名前 new']);
  });
});

describe('moving and opening', () => {
  test('the arrows stop at the ends; Enter opens the highlighted note in the editor', async () => {
    const note = itemView('n', { displayName: '議事録', ext: 'md', kind: 'note', excerpt: null });
    const { page } = await withPalette({ items_query: { ok: { items: [itemView('a'), note], total: 2 } } });
    await palette(page).getByText('議事録').waitFor();
    await field(page).press('ArrowUp');
    assert.equal(await highlightedName(page), 'item a');
    await field(page).press('ArrowDown');
    await field(page).press('ArrowDown');
    assert.equal(await highlightedName(page), '議事録');
    await field(page).press('Enter');
    await palette(page).waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => window.stores.noteStore.note?.id), 'n');
  });

  test('with no results Enter and the arrows do nothing', async () => {
    const { page, faults } = await withPalette({ item_open_external: { ok: null } });
    await palette(page).getByText('見つかりません').waitFor();
    await field(page).press('ArrowDown');
    await field(page).press('Enter');
    assert.equal(await palette(page).isVisible(), true);
    assert.deepEqual(await hostCalls(page, 'item_open_external'), []);
    assert.deepEqual(faults, []);
  });

  test('the Enter of a composition opens nothing; a press on a row opens it', async () => {
    const { page } = await withPalette({ items_query: { ok: page3(['a', 'b']) }, item_open_external: { ok: null } });
    await palette(page).getByText('名前 b').waitFor();
    await field(page).evaluate((input) => {
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 229, bubbles: true }));
    });
    assert.deepEqual(await hostCalls(page, 'item_open_external'), []);
    await rows(page).nth(1).hover();
    assert.equal(await highlightedName(page), '名前 b');
    await rows(page).nth(1).click();
    await palette(page).waitFor({ state: 'detached' });
    await page.waitForFunction(() => window.fakeHost.calls.some((c) => c.name === 'item_open_external'));
    assert.deepEqual((await hostCalls(page, 'item_open_external')).map((c) => c.args), [{ id: 'b' }]);
  });

  test('Escape and a press beside the palette close it; the item list is not touched', async () => {
    const { page } = await withPalette({ items_query: { ok: page3(['a']) } });
    await field(page).press('Escape');
    await palette(page).waitFor({ state: 'detached' });
    await page.keyboard.press('Control+p');
    await page.mouse.click(10, 590);
    await palette(page).waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => window.stores.itemStore.items.length), 1);
  });
});

describe('rows', () => {
  test('a note shows the first 60 characters of its excerpt; other kinds show none', async () => {
    const excerpt = 'あ'.repeat(59) + 'いう';
    const items = [
      itemView('n', { kind: 'note', ext: 'md', displayName: 'ノート', excerpt }),
      itemView('d', { kind: 'document', ext: 'txt', displayName: '<b>文書</b>', excerpt: 'hidden' }),
    ];
    const { page } = await withPalette({ items_query: { ok: { items, total: 2 } } });
    await palette(page).getByText('ノート').waitFor();
    assert.deepEqual(await rows(page).evaluateAll((buttons) => buttons.map((b) => b.textContent.trim().split(/\s+/))), [
      ['📝', 'ノート', 'あ'.repeat(59) + 'い'],
      ['📄', '<b>文書</b>'],
    ]);
  });
});
