// The item store: the query it sends, stale replies, paging, events, selection and notices.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, hostCalls, listenerCount, release, waitForParked } from '../support/fake-host.mjs';
import { itemPage, LIBRARY } from '../support/records.mjs';
import { storesFixture } from '../support/stores.mjs';

const open = storesFixture();

const queries = async (page) => (await hostCalls(page, 'items_query')).map((call) => call.args);

describe('item store', () => {
  test('setup hears both events once and loads the first page', async () => {
    const { page, faults } = await open({ replies: { items_query: { ok: itemPage(['a', 'b'], 450) } } });
    const state = await page.evaluate(async () => {
      const { itemStore } = window.stores;
      const before = itemStore.listVersion;
      await itemStore.setup();
      await itemStore.setup();
      return { ids: itemStore.items.map((i) => i.id), total: itemStore.total, bumped: itemStore.listVersion > before };
    });
    assert.deepEqual(state, { ids: ['a', 'b'], total: 450, bumped: true });
    assert.deepEqual((await queries(page))[0], { filter: {}, sort: 'importedDesc', limit: 200, offset: 0 });
    assert.equal(await listenerCount(page, 'thumbnail:ready'), 1);
    assert.equal(await listenerCount(page, 'items:refreshed'), 1);
    assert.deepEqual(faults, []);
  });

  test('a thumbnail event sets the path of a loaded item and bumps its URL version', async () => {
    const { page } = await open({ replies: { items_query: { ok: itemPage(['a', 'b']) } } });
    await page.evaluate(() => window.stores.itemStore.setup());
    await emit(page, 'thumbnail:ready', { itemId: 'b' });
    await emit(page, 'thumbnail:ready', { itemId: 'b' });
    await emit(page, 'thumbnail:ready', { itemId: 'zz' });
    const seen = await page.evaluate(() => {
      const { itemStore } = window.stores;
      return { paths: itemStore.items.map((i) => i.thumbPath), url: itemStore.thumbnailUrl(itemStore.items[1]) };
    });
    assert.deepEqual(seen.paths, [null, `${LIBRARY.path}/thumbs/b.webp`]);
    assert.equal(seen.url, `vespolin-file://localhost${LIBRARY.path.split('/').map(encodeURIComponent).join('/')}/thumbs/b.webp?v=2`);
  });

  test('the reply of an older reload that arrives last is dropped', async () => {
    const { page } = await open({ replies: { items_query: { hold: true } } });
    await page.evaluate(() => {
      const { itemStore } = window.stores;
      void itemStore.reload();
      void itemStore.reload();
    });
    await waitForParked(page, 'items_query', 2);
    await release(page, 'items_query', { ok: itemPage(['new']) }, 1);
    await page.waitForFunction(() => window.stores.itemStore.items.length === 1);
    await release(page, 'items_query', { ok: itemPage(['old1', 'old2']) }, 0);
    const state = await page.evaluate(() => {
      const { itemStore } = window.stores;
      return { ids: itemStore.items.map((i) => i.id), loading: itemStore.loading };
    });
    assert.deepEqual(state, { ids: ['new'], loading: false });
  });
});
