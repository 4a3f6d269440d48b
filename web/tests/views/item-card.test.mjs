// The item card of the grid: what its picture area shows, its colour dots and name, and how
// it follows a thumbnail made after the item was loaded.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit } from '../support/fake-host.mjs';
import { itemView, LIBRARY, tag } from '../support/records.mjs';
import { viewFixture } from '../support/views.mjs';

const openView = viewFixture();

/** What the card of `id` shows: the picture area's content and the name row. */
function cardOf(page, id) {
  return page.locator(`[data-id="${id}"]`).evaluate((card) => {
    const [picture, nameRow] = card.children;
    const image = picture.querySelector('img');
    return {
      picture: image
        ? { src: image.getAttribute('src'), alt: image.alt, lazy: image.loading, draggable: image.draggable }
        : [...picture.children].map((child) => child.textContent),
      dots: [...nameRow.querySelectorAll('[style]')].map((dot) => dot.style.backgroundColor),
      name: nameRow.textContent.trim(),
      title: nameRow.title,
      selected: card.classList.contains('selected'),
    };
  });
}

const thumbUrl = (id) => `vespolin-file://localhost${LIBRARY.path.split('/').map(encodeURIComponent).join('/')}/thumbs/${id}.webp`;

describe('item card', () => {
  test('thumbnail, else excerpt, else the kind icon with the extension in upper case', async () => {
    const items = [
      itemView('photo', { thumbPath: `${LIBRARY.path}/thumbs/photo.webp`, displayName: '海の写真', excerpt: 'ignored' }),
      itemView('memo', { kind: 'note', ext: 'md', excerpt: '# 見出し\n\n本文', fileName: 'memo.md' }),
      itemView('report', { kind: 'document', ext: 'pdf' }),
      itemView('bare', { kind: 'other', ext: '' }),
    ];
    const { page } = await openView({ view: 'GridView', items });
    await page.evaluate(() => window.stores.itemStore.selectOnly('memo'));
    assert.deepEqual((await cardOf(page, 'photo')).picture, { src: thumbUrl('photo'), alt: '海の写真', lazy: 'lazy', draggable: false });
    const memo = await cardOf(page, 'memo');
    assert.deepEqual(memo.picture, ['# 見出し\n\n本文']);
    assert.deepEqual([memo.name, memo.title, memo.selected], ['item memo', 'memo.md', true]);
    assert.deepEqual((await cardOf(page, 'report')).picture, ['\u{1F4C4}', 'PDF']);
    assert.deepEqual((await cardOf(page, 'bare')).picture, ['\u{1F4E6}']);
    assert.equal((await cardOf(page, 'bare')).selected, false);
  });

  test('up to five dots of the group colours in tag order; tags without a usable colour give none', async () => {
    const groups = [
      { id: 'g-red', name: '赤', color: '#d64545', sortOrder: 0 },
      { id: 'g-blue', name: '青', color: '#3366CC', sortOrder: 1 },
      { id: 'g-none', name: '無色', color: null, sortOrder: 2 },
      { id: 'g-bad', name: '壊れ', color: 'red;background-image:url(x)', sortOrder: 3 },
    ];
    const tags = [
      tag('t1', 'a', { groupId: 'g-red' }),
      tag('t2', 'b', { groupId: 'g-blue' }),
      tag('t3', 'c', { groupId: 'g-none' }),
      tag('t4', 'd', { groupId: 'g-bad' }),
      tag('t5', 'e'),
      tag('t6', 'f', { groupId: 'g-red' }),
      tag('t7', 'g', { groupId: 'g-blue' }),
      tag('t8', 'h', { groupId: 'g-red' }),
      tag('t9', 'i', { groupId: 'g-blue' }),
    ];
    const items = [
      itemView('many', { tagIds: ['t2', 't1', 't3', 't4', 't5', 'deleted', 't6', 't7', 't8', 't9'] }),
      itemView('plain', { tagIds: ['t3', 't5'] }),
    ];
    const { page } = await openView({ view: 'GridView', items });
    await page.evaluate(([t, g]) => Object.assign(window.stores.tagStore, { tags: t, groups: g }), [tags, groups]);
    const blue = 'rgb(51, 102, 204)';
    const red = 'rgb(214, 69, 69)';
    await page.waitForFunction(() => document.querySelectorAll('[data-id="many"] [style]').length > 0);
    assert.deepEqual((await cardOf(page, 'many')).dots, [blue, red, red, blue, red]);
    assert.deepEqual((await cardOf(page, 'plain')).dots, []);
  });

  test('a thumbnail made after loading replaces the icon, and a remade one is fetched again', async () => {
    const { page } = await openView({ view: 'GridView', items: [itemView('a'), itemView('b')] });
    await emit(page, 'thumbnail:ready', { itemId: 'b' });
    await page.locator('[data-id="b"] img').waitFor();
    assert.equal((await cardOf(page, 'b')).picture.src, `${thumbUrl('b')}?v=1`);
    await emit(page, 'thumbnail:ready', { itemId: 'b' });
    await page.waitForFunction(() => document.querySelector('[data-id="b"] img').src.endsWith('?v=2'));
    assert.deepEqual((await cardOf(page, 'a')).picture, ['\u{1F5BC}', 'PNG']);
  });
});
