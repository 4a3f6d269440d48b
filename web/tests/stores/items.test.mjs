// The item store: the query it sends, stale replies, paging, events, the flows with their
// notices, selection and the focus overlay.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, hostCalls, listenerCount, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { itemPage, itemView, LIBRARY, tag } from '../support/records.mjs';
import { storesFixture } from '../support/stores.mjs';

const open = storesFixture();

const queries = async (page) => (await hostCalls(page, 'items_query')).map((call) => call.args);
const callNames = async (page) => (await hostCalls(page)).map((call) => call.name);

/** The ids `i<from>` to `i<to - 1>`. */
const idRange = (from, to) => Array.from({ length: to - from }, (_, index) => `i${from + index}`);

/** The store's state that the tests compare. */
function snapshot(page) {
  return page.evaluate(() => {
    const { itemStore } = window.stores;
    return {
      ids: Array.from(itemStore.items, (item) => item.id),
      total: itemStore.total,
      selected: [...itemStore.selected],
      focusedId: itemStore.focusedId,
      notice: itemStore.notice,
      loading: itemStore.loading,
    };
  });
}

/** A page whose item store has loaded `ids` (of `total`). */
async function loaded(ids, { total = ids.length, replies = {}, ...options } = {}) {
  const opened = await open({ ...options, replies: { items_query: { ok: itemPage(ids, total) }, ...replies } });
  await opened.page.evaluate(() => window.stores.itemStore.setup());
  return opened;
}

describe('filter and query', () => {
  // [what the store holds, the filter it sends]
  const FILTERS = [
    [{}, {}],
    [{ searchText: ' 猫 ' }, { text: ' 猫 ' }],
    [{ section: { type: 'untagged' } }, { untaggedOnly: true }],
    [{ section: { type: 'kind', kind: 'note' } }, { kinds: ['note'] }],
    [{ section: { type: 'trash' }, tags: ['t1'] }, { inTrash: true }],
    [{ tags: ['t2', 't1'], searchText: 'a' }, { text: 'a', tagIds: ['t2', 't1'], tagMode: 'and' }],
    [{ focus: { createdFrom: 10, createdTo: 20 }, tags: ['t1'] },
      { tagIds: ['t1'], tagMode: 'and', createdFrom: 10, createdTo: 20 }],
    [{ focus: { ids: ['a', 'b'] }, searchText: 'x' }, { text: 'x', ids: ['a', 'b'] }],
  ];

  test('the filter follows section, search, tag filter and focus overlay', async () => {
    const { page } = await open();
    const built = await page.evaluate((cases) => {
      const { ItemStore } = window.stores;
      return cases.map(([state]) => {
        const store = new ItemStore();
        if (state.searchText !== undefined) store.searchText = state.searchText;
        if (state.section) store.section = state.section;
        for (const tagId of state.tags ?? []) store.filterTagIds.add(tagId);
        if (state.focus) store.focus = { label: '日', overlay: state.focus };
        return { withFocus: store.filter(), withoutFocus: store.filter(false), text: JSON.stringify(store.filter()) };
      });
    }, FILTERS);
    FILTERS.forEach(([state, expected], index) => {
      assert.deepEqual(built[index].withFocus, expected, JSON.stringify(state));
      assert.equal(built[index].text, JSON.stringify(expected), 'no keys of undefined value');
      if (!state.focus) assert.deepEqual(built[index].withoutFocus, expected);
    });
    assert.deepEqual(built[6].withoutFocus, { tagIds: ['t1'], tagMode: 'and' });
  });

  test('a reload drops the focus overlay unless asked to keep it, and sends sort and first page', async () => {
    const { page } = await open({ replies: { items_query: { ok: itemPage(['a']) } } });
    const focus = await page.evaluate(async () => {
      const { itemStore } = window.stores;
      itemStore.sort = 'nameAsc';
      itemStore.focus = { label: '1月5日', overlay: { modifiedFrom: 1, modifiedTo: 2 } };
      await itemStore.reload({ keepFocus: true });
      const kept = itemStore.focus?.label;
      itemStore.searchText = 'b';
      await itemStore.reload();
      return [kept, itemStore.focus];
    });
    assert.deepEqual(focus, ['1月5日', null]);
    assert.deepEqual(await queries(page), [
      { filter: { modifiedFrom: 1, modifiedTo: 2 }, sort: 'nameAsc', limit: 200, offset: 0 },
      { filter: { text: 'b' }, sort: 'nameAsc', limit: 200, offset: 0 },
    ]);
  });

  test('the reply of an older reload that arrives last is dropped; loading ends with the latest', async () => {
    const { page } = await open({ replies: { items_query: { hold: true } } });
    await page.evaluate(() => {
      const { itemStore } = window.stores;
      void itemStore.reload();
      void itemStore.reload();
    });
    await waitForParked(page, 'items_query', 2);
    await release(page, 'items_query', { ok: itemPage(['old1', 'old2']) }, 0);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual((await snapshot(page)).loading, true, 'the older reply does not end the newer load');
    await release(page, 'items_query', { ok: itemPage(['new']) }, 0);
    await page.waitForFunction(() => window.stores.itemStore.items.length === 1);
    assert.deepEqual(await snapshot(page), {
      ids: ['new'], total: 1, selected: [], focusedId: null, notice: null, loading: false,
    });
  });

  test('a failed reload keeps items and selection and shows the failure', async () => {
    const { page } = await loaded(['a', 'b']);
    await setReply(page, 'items_query', { error: { code: 'db', message: 'データベースを読めません' } });
    await page.evaluate(async () => {
      const { itemStore } = window.stores;
      itemStore.selectOnly('b');
      await itemStore.reload();
    });
    assert.deepEqual(await snapshot(page), {
      ids: ['a', 'b'], total: 2, selected: ['b'], focusedId: 'b', notice: 'データベースを読めません', loading: false,
    });
  });

  test('a reload keeps only the selected items that are still loaded; the focus stays', async () => {
    const { page } = await loaded(['a', 'b', 'c']);
    await setReply(page, 'items_query', { ok: itemPage(['c', 'a']) });
    await page.evaluate(async () => {
      const { itemStore } = window.stores;
      itemStore.selectAll();
      itemStore.focusedId = 'b';
      await itemStore.reload();
    });
    const state = await snapshot(page);
    assert.deepEqual([state.selected, state.focusedId], [['a', 'c'], 'b']);
  });
});

describe('paging', () => {
  test('loadMore appends the next page at the loaded count, and stops at the total', async () => {
    const { page } = await loaded(['a', 'b'], { total: 3 });
    await setReply(page, 'items_query', { ok: itemPage(['c'], 3) });
    const versions = await page.evaluate(async () => {
      const { itemStore } = window.stores;
      const before = itemStore.listVersion;
      await itemStore.loadMore();
      const after = itemStore.listVersion;
      await itemStore.loadMore();
      return after !== before;
    });
    assert.equal(versions, true, 'paging changes the list version');
    assert.deepEqual((await snapshot(page)).ids, ['a', 'b', 'c']);
    assert.deepEqual((await queries(page)).map((query) => query.offset), [0, 2]);
  });

  test('a page asked before a reload is dropped, and no page is asked twice', async () => {
    const { page } = await loaded(['a', 'b'], { total: 400 });
    await setReply(page, 'items_query', { hold: true });
    await page.evaluate(() => {
      const { itemStore } = window.stores;
      void itemStore.loadMore();
      void itemStore.loadMore();
      void itemStore.reload();
    });
    await waitForParked(page, 'items_query', 2);
    await release(page, 'items_query', { ok: itemPage(['x', 'y'], 3) }, 1);
    await release(page, 'items_query', { ok: itemPage(['late'], 400) }, 0);
    await page.waitForFunction(() => !window.stores.itemStore.loading);
    assert.deepEqual((await snapshot(page)).ids, ['x', 'y']);
    assert.deepEqual((await queries(page)).map((query) => query.offset), [0, 2, 0]);
  });

  // An import that commits between two queries of one list shifts its rows, so that the
  // later query repeats ids at the boundary; views key their rows by id.
  test('a page whose rows shifted after the loaded ones adds only the ids not loaded yet', async () => {
    const { page } = await loaded(idRange(0, 200), { total: 500 });
    await setReply(page, 'items_query', { ok: itemPage(idRange(197, 397), 503) });
    await page.evaluate(() => window.stores.itemStore.loadMore());
    assert.deepEqual((await snapshot(page)).ids, idRange(0, 397));
  });

  test('a reload in place whose second query shifted holds each id once', async () => {
    const { page } = await loaded(['a']);
    await page.evaluate((loadedIds) => {
      const { itemStore, ItemPages } = window.stores;
      itemStore.items = ItemPages.of(loadedIds.map((id) => ({ id })));
      itemStore.total = 1200;
    }, idRange(0, 1200));
    await setReply(page, 'items_query', { hold: true });
    await emit(page, 'items:refreshed', 1);
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { ok: itemPage(idRange(0, 1000), 1203) });
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { ok: itemPage(idRange(997, 1197), 1203) });
    await page.waitForFunction(() => !window.stores.itemStore.loading);
    assert.deepEqual((await snapshot(page)).ids, idRange(0, 1197));
  });

  test('a failed page shows the failure and leaves the list', async () => {
    const { page, faults } = await loaded(['a'], { total: 5 });
    await setReply(page, 'items_query', { error: { code: 'db', message: '読めません' } });
    await page.evaluate(() => window.stores.itemStore.loadMore());
    const state = await snapshot(page);
    assert.deepEqual([state.ids, state.notice, state.loading], [['a'], '読めません', false]);
    assert.deepEqual(faults, []);
  });
});

describe('native events', () => {
  test('setup twice hears each event once; items:refreshed reloads', async () => {
    const { page } = await open({ replies: { items_query: { ok: itemPage(['a']) } } });
    await page.evaluate(async () => {
      const { itemStore } = window.stores;
      await itemStore.setup();
      await itemStore.setup();
    });
    assert.equal(await listenerCount(page, 'thumbnail:ready'), 1);
    assert.equal(await listenerCount(page, 'items:refreshed'), 1);
    await emit(page, 'items:refreshed', 3);
    await page.waitForFunction(() => window.fakeHost.calls.filter((c) => c.name === 'items_query').length === 3);
  });

  test('items:refreshed loads as many items as were loaded, keeping the focus overlay and the selection still there', async () => {
    const ids = (from, to) => Array.from({ length: to - from }, (_, index) => `i${from + index}`);
    const { page } = await loaded(['a']);
    await page.evaluate((loadedIds) => {
      const { itemStore, ItemPages } = window.stores;
      itemStore.items = ItemPages.of(loadedIds.map((id) => ({ id })));
      itemStore.total = 5000;
      itemStore.focus = { label: '1月5日', overlay: { createdFrom: 10, createdTo: 20 } };
      for (const id of ['i5', 'i1300', 'i1399']) itemStore.selected.add(id);
      itemStore.focusedId = 'i1300';
    }, ids(0, 1400));
    await setReply(page, 'items_query', { hold: true });
    await emit(page, 'items:refreshed', 1);
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { ok: itemPage(['new', ...ids(0, 5), ...ids(6, 1000)], 5000) });
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { ok: itemPage(ids(1000, 1400), 5000) });
    await page.waitForFunction(() => !window.stores.itemStore.loading);

    const state = await snapshot(page);
    assert.deepEqual([state.ids.length, state.ids.at(-1), state.total], [1400, 'i1399', 5000]);
    assert.deepEqual([state.selected, state.focusedId], [['i1300', 'i1399'], 'i1300']);
    assert.equal(await page.evaluate(() => window.stores.itemStore.focus?.label), '1月5日');
    const overlaid = { createdFrom: 10, createdTo: 20 };
    assert.deepEqual((await queries(page)).slice(1), [
      { filter: overlaid, sort: 'importedDesc', limit: 1000, offset: 0 },
      { filter: overlaid, sort: 'importedDesc', limit: 400, offset: 1000 },
    ]);
  });

  test('a thumbnail event sets the path of a loaded item and bumps its URL version; others do nothing', async () => {
    const { page } = await loaded(['a', 'b']);
    const before = await page.evaluate(() => window.stores.itemStore.listVersion);
    await emit(page, 'thumbnail:ready', { itemId: 'b' });
    await emit(page, 'thumbnail:ready', { itemId: 'b' });
    await emit(page, 'thumbnail:ready', { itemId: 'zz' });
    const seen = await page.evaluate(() => {
      const { itemStore } = window.stores;
      return {
        paths: Array.from(itemStore.items, (item) => item.thumbPath),
        url: itemStore.thumbnailUrl(itemStore.items.at(1)),
        none: itemStore.thumbnailUrl(itemStore.items.at(0)),
        listVersion: itemStore.listVersion,
      };
    });
    const encoded = LIBRARY.path.split('/').map(encodeURIComponent).join('/');
    assert.deepEqual(seen, {
      paths: [null, `${LIBRARY.path}/thumbs/b.webp`],
      url: `vespolin-file://localhost${encoded}/thumbs/b.webp?v=2`,
      none: null,
      listVersion: before,
    });
  });

  test('a thumbnail announced while a reload runs reaches the item of its reply', async () => {
    const { page } = await loaded(['a']);
    await setReply(page, 'items_query', { hold: true });
    await page.evaluate(() => void window.stores.itemStore.reload());
    await waitForParked(page, 'items_query');
    await emit(page, 'thumbnail:ready', { itemId: 'new' });
    await release(page, 'items_query', { ok: itemPage(['new', 'a']) });
    await page.waitForFunction(() => window.stores.itemStore.items.length === 2);
    const paths = await page.evaluate(() => Array.from(window.stores.itemStore.items, (item) => item.thumbPath));
    assert.deepEqual(paths, [`${LIBRARY.path}/thumbs/new.webp`, null]);
  });

  test('a thumbnail event before the import reply is harmless, and the reload shows the item', async () => {
    const { page, faults } = await loaded([], { replies: { items_import: { hold: true } } });
    await page.evaluate(() => void window.stores.itemStore.importPaths(['/tmp/a.png']));
    await waitForParked(page, 'items_import');
    await emit(page, 'thumbnail:ready', { itemId: 'a' });
    await setReply(page, 'items_query', { ok: itemPage(['a']) });
    await release(page, 'items_import', { ok: { imported: [itemView('a')], skipped: [] } });
    await page.waitForFunction(() => window.stores.itemStore.items.length === 1);
    assert.deepEqual(faults, []);
  });

  test('without an open library a thumbnail event changes nothing', async () => {
    const { page } = await loaded(['a']);
    await page.evaluate(() => {
      window.lib.libraryStore.current = null;
    });
    await emit(page, 'thumbnail:ready', { itemId: 'a' });
    assert.equal(await page.evaluate(() => window.stores.itemStore.items.at(0).thumbPath), null);
  });

  test('a teardown before the subscriptions are answered stops them once they are', async () => {
    const { page } = await open({ replies: { 'event:listen': { hold: true }, items_query: { ok: itemPage(['a']) } } });
    await page.evaluate(() => {
      const { itemStore } = window.stores;
      window.settled = itemStore.setup();
      itemStore.teardown();
    });
    await waitForParked(page, 'event:listen', 2);
    await release(page, 'event:listen', { ok: null });
    await release(page, 'event:listen', { ok: null });
    await page.evaluate(() => window.settled);
    assert.equal(await listenerCount(page, 'thumbnail:ready'), 0);
    assert.equal(await listenerCount(page, 'items:refreshed'), 0);
    assert.deepEqual(await queries(page), [], 'the torn-down binding loads nothing');
  });

  test('teardown empties the library-bound state and keeps view mode, sort and cell size', async () => {
    const replies = { tags_list: { ok: [tag('t1', 'x')] }, tag_groups_list: { ok: [] } };
    const { page } = await loaded(['a', 'b'], { replies });
    const state = await page.evaluate(async () => {
      const { itemStore, tagStore } = window.stores;
      await tagStore.load();
      itemStore.viewMode = 'list';
      itemStore.sort = 'sizeDesc';
      itemStore.cellSize = 240;
      itemStore.searchText = 'q';
      itemStore.section = { type: 'trash' };
      itemStore.filterTagIds.add('t1');
      itemStore.selectAll();
      itemStore.teardown();
      return {
        kept: [itemStore.viewMode, itemStore.sort, itemStore.cellSize],
        reset: [itemStore.items.length, itemStore.total, itemStore.selected.size, itemStore.filterTagIds.size,
          itemStore.section.type, itemStore.searchText, tagStore.tags.length],
      };
    });
    assert.deepEqual(state, { kept: ['list', 'sizeDesc', 240], reset: [0, 0, 0, 0, 'all', '', 0] });
    await emit(page, 'items:refreshed', 1);
    assert.equal((await queries(page)).length, 1, 'no longer listening');
  });
});

describe('imports', () => {
  const SKIP = { path: '/tmp/b.png', reason: '同じ内容のファイルが既にあります' };
  // [flow, reply of its command, notice, reloads]
  const IMPORTS = [
    ['paths', { imported: [itemView('a'), itemView('b')], skipped: [] }, '2 件を取り込みました', true],
    ['paths', { imported: [itemView('a'), itemView('c')], skipped: [SKIP] },
      `2 件を取り込み、1 件をスキップしました (${SKIP.reason})`, true],
    ['paths', { imported: [], skipped: [SKIP, { path: '/x', reason: '別' }] },
      `0 件を取り込み、2 件をスキップしました (${SKIP.reason})`, true],
    ['clipboard', { imported: [itemView('a')], skipped: [] }, 'クリップボードから 1 件を取り込みました', true],
    ['clipboard', { imported: [], skipped: [SKIP] }, `スキップしました (${SKIP.reason})`, false],
    ['clipboard', { imported: [], skipped: [] }, null, false],
    ['url', { imported: [itemView('a', { displayName: '夕焼け' })], skipped: [] }, '「夕焼け」を取り込みました', true],
    ['url', { imported: [], skipped: [SKIP] }, `スキップしました (${SKIP.reason})`, false],
  ];
  const COMMANDS = { paths: 'items_import', clipboard: 'items_import_clipboard', url: 'items_import_url' };

  for (const [flow, reply, notice, reloads] of IMPORTS) {
    test(`${flow}: ${notice ?? 'no notice'}`, async () => {
      const { page } = await open({
        replies: { [COMMANDS[flow]]: { ok: reply }, items_query: { ok: itemPage([]) }, tags_list: { ok: [] },
          tag_groups_list: { ok: [] } },
        storage: { 'vespolin-import-dates': '{"exifToCreated":true}' },
      });
      await page.evaluate(async (f) => {
        const { itemStore } = window.stores;
        if (f === 'paths') await itemStore.importPaths(['/tmp/a.png', '/tmp/b.png']);
        if (f === 'clipboard') await itemStore.importClipboard();
        if (f === 'url') await itemStore.importUrl('https://example.org/a.png');
      }, flow);
      assert.equal((await snapshot(page)).notice, notice);
      const names = await callNames(page);
      assert.equal(names.includes('items_query'), reloads);
      assert.equal(names.includes('tags_list'), flow === 'paths', 'only a file import reloads the tags');
      if (flow === 'paths') {
        const [sent] = await hostCalls(page, 'items_import');
        assert.deepEqual(sent.args, {
          paths: ['/tmp/a.png', '/tmp/b.png'], options: { exifToModified: false, exifToCreated: true },
        });
      }
    });
  }

  test('the URL notice shows at once; a failed import shows its failure and does not reload', async () => {
    const { page } = await open({ replies: { items_import_url: { hold: true } } });
    await page.evaluate(() => void window.stores.itemStore.importUrl('https://example.org/x'));
    await waitForParked(page, 'items_import_url');
    assert.equal((await snapshot(page)).notice, 'URL から取り込み中…');
    await release(page, 'items_import_url', { error: { code: 'library', message: 'ダウンロードできません' } });
    await page.waitForFunction(() => window.stores.itemStore.notice === 'ダウンロードできません');
    assert.deepEqual(await callNames(page), ['items_import_url']);
  });

  test('a failed file import shows its failure, ends loading and does not reload', async () => {
    const { page } = await open({ replies: { items_import: { error: { code: 'io', message: '読めません' } } } });
    await page.evaluate(async () => {
      const { itemStore } = window.stores;
      await itemStore.importPaths([]);
      await itemStore.importPaths(['/a']);
    });
    const state = await snapshot(page);
    assert.deepEqual([state.notice, state.loading], ['読めません', false]);
    assert.deepEqual(await callNames(page), ['items_import'], 'an empty list imports nothing');
  });
});

describe('tag copy and paste', () => {
  test('copy collects the tags of the selection once each; paste keeps those still in the library', async () => {
    const items = [itemView('a', { tagIds: ['t1', 't2'] }), itemView('b', { tagIds: ['t2', 't3'] }), itemView('c')];
    const { page } = await open({
      replies: {
        items_query: { ok: { items, total: 3 } }, items_add_tags: { ok: null },
        tags_list: { ok: [tag('t1', 'a'), tag('t3', 'c')] }, tag_groups_list: { ok: [] },
      },
    });
    const notices = await page.evaluate(async () => {
      const { itemStore, tagStore } = window.stores;
      await itemStore.setup();
      await tagStore.load();
      const seen = [];
      itemStore.selectOnly('c');
      itemStore.copySelectedTags();
      seen.push(itemStore.notice);
      itemStore.selectAll();
      itemStore.copySelectedTags();
      seen.push(itemStore.notice);
      itemStore.selectOnly('c');
      itemStore.toggle('a');
      await itemStore.pasteTags();
      seen.push(itemStore.notice);
      return seen;
    });
    assert.deepEqual(notices, ['選択アイテムにタグがありません', '3 個のタグをコピーしました', '2 件に 2 個のタグを貼り付けました']);
    const [paste] = await hostCalls(page, 'items_add_tags');
    assert.deepEqual(paste.args, { itemIds: ['c', 'a'], tagIds: ['t1', 't3'] });
  });

  test('a paste whose copied tags are all gone calls nothing; a failed paste shows its failure', async () => {
    const items = [itemView('a', { tagIds: ['t9'] }), itemView('b', { tagIds: ['t1'] })];
    const { page } = await open({
      replies: {
        items_query: { ok: { items, total: 2 } },
        tags_list: { ok: [tag('t1', 'a')] }, tag_groups_list: { ok: [] },
        items_add_tags: { error: { code: 'db', message: '書けません' } },
      },
    });
    const notices = await page.evaluate(async () => {
      const { itemStore, tagStore } = window.stores;
      await itemStore.setup();
      await tagStore.load();
      itemStore.selectOnly('a');
      itemStore.copySelectedTags();
      await itemStore.pasteTags();
      const gone = itemStore.notice;
      itemStore.selectOnly('b');
      itemStore.copySelectedTags();
      await itemStore.pasteTags();
      return [gone, itemStore.notice];
    });
    assert.deepEqual(notices, ['コピーされたタグがありません', '書けません']);
    assert.equal((await queries(page)).length, 1, 'a failed paste does not reload');
  });
});

describe('trash, deletion and restore', () => {
  test('in the trash, No to the warning changes nothing; Yes deletes for good', async () => {
    const { page } = await loaded(['a', 'b'], { replies: { items_delete_permanently: { ok: null } } });
    await page.evaluate(async () => {
      const { itemStore } = window.stores;
      itemStore.section = { type: 'trash' };
      itemStore.selectAll();
      await itemStore.trashSelected();
    });
    const [question] = await hostCalls(page, 'dialog:ask');
    assert.deepEqual(question.args, {
      message: '2 件を完全に削除しますか?この操作は取り消せません。', title: '完全削除', kind: 'warning',
    });
    assert.deepEqual(await callNames(page), ['items_query', 'dialog:ask']);
    assert.deepEqual((await snapshot(page)).selected, ['a', 'b']);

    await setReply(page, 'dialog:ask', { ok: true });
    await setReply(page, 'items_query', { ok: itemPage([]) });
    await page.evaluate(() => window.stores.itemStore.trashSelected());
    const [deletion] = await hostCalls(page, 'items_delete_permanently');
    assert.deepEqual(deletion.args, { ids: ['a', 'b'] });
    const state = await snapshot(page);
    assert.deepEqual([state.notice, state.selected, state.ids], ['2 件を完全に削除しました', [], []]);
  });

  test('outside the trash items move there without a question; restore brings them back', async () => {
    const { page } = await loaded(['a', 'b'], { replies: { items_trash: { ok: null }, items_restore: { ok: null } } });
    const notices = await page.evaluate(async () => {
      const { itemStore } = window.stores;
      itemStore.selectOnly('b');
      await itemStore.trashSelected();
      const trashed = itemStore.notice;
      itemStore.selectAll();
      await itemStore.restoreSelected();
      return [trashed, itemStore.notice, itemStore.selected.size];
    });
    assert.deepEqual(notices, ['1 件をゴミ箱に移動しました', '2 件を復元しました', 0]);
    assert.ok(!(await callNames(page)).includes('dialog:ask'));
  });

  // Each failure is shown, and the selection stays for another try.
  for (const [command, inTrash, run] of [
    ['items_trash', false, 'trashSelected'],
    ['items_delete_permanently', true, 'trashSelected'],
    ['items_restore', true, 'restoreSelected'],
  ]) {
    test(`a failed ${command} shows its failure and keeps the selection`, async () => {
      const failure = { error: { code: 'library', message: '移動できません' } };
      const { page, faults } = await loaded(['a'], { replies: { [command]: failure, 'dialog:ask': { ok: true } } });
      await page.evaluate(async ([trash, method]) => {
        const { itemStore } = window.stores;
        if (trash) itemStore.section = { type: 'trash' };
        itemStore.selectOnly('a');
        await itemStore[method]();
      }, [inTrash, run]);
      const state = await snapshot(page);
      assert.deepEqual([state.notice, state.selected], ['移動できません', ['a']]);
      assert.equal((await queries(page)).length, 1, 'no reload after the failure');
      assert.deepEqual(faults, []);
    });
  }

  test('with nothing selected nothing is asked or called', async () => {
    const { page } = await loaded(['a']);
    await page.evaluate(async () => {
      const { itemStore } = window.stores;
      await itemStore.trashSelected();
      await itemStore.restoreSelected();
      itemStore.copySelectedTags();
      await itemStore.pasteTags();
    });
    assert.deepEqual(await callNames(page), ['items_query']);
    assert.equal((await snapshot(page)).notice, null);
  });
});

describe('notices', () => {
  test('a notice stays 5000 ms after the last one', async () => {
    const { page } = await open({ clock: true });
    const notice = () => page.evaluate(() => window.stores.itemStore.notice);
    await page.evaluate(() => window.stores.itemStore.showNotice('一つ目'));
    await page.clock.runFor(4000);
    await page.evaluate(() => window.stores.itemStore.showNotice('二つ目'));
    await page.clock.runFor(4999);
    assert.equal(await notice(), '二つ目');
    await page.clock.runFor(1);
    assert.equal(await notice(), null);
  });
});

describe('selection and focus', () => {
  test('selection by one, toggle, range and all', async () => {
    const { page } = await loaded(['a', 'b', 'c', 'd', 'e']);
    const steps = await page.evaluate(() => {
      const { itemStore } = window.stores;
      const seen = () => ({ selected: [...itemStore.selected], focusedId: itemStore.focusedId });
      const result = {};
      itemStore.selectRange('c');
      result.rangeWithoutAnchor = seen();
      itemStore.selectRange('e');
      result.rangeDown = seen();
      itemStore.selectRange('a');
      result.rangeUp = seen();
      itemStore.toggle('b');
      result.toggledOff = seen();
      itemStore.toggle('b');
      result.toggledOn = seen();
      itemStore.focusedId = 'gone';
      itemStore.selectRange('d');
      result.anchorNotLoaded = seen();
      itemStore.clearSelection();
      result.cleared = seen();
      itemStore.selectAll();
      result.all = seen();
      return result;
    });
    assert.deepEqual(steps, {
      rangeWithoutAnchor: { selected: ['c'], focusedId: 'c' },
      rangeDown: { selected: ['c', 'd', 'e'], focusedId: 'c' },
      rangeUp: { selected: ['a', 'b', 'c'], focusedId: 'c' },
      toggledOff: { selected: ['a', 'c'], focusedId: 'b' },
      toggledOn: { selected: ['a', 'c', 'b'], focusedId: 'b' },
      anchorNotLoaded: { selected: ['d'], focusedId: 'd' },
      cleared: { selected: [], focusedId: 'd' },
      all: { selected: ['a', 'b', 'c', 'd', 'e'], focusedId: 'd' },
    });
  });

  test('toggling a tag leaves the untagged and trash sections and filters by it', async () => {
    const { page } = await loaded(['a']);
    const state = await page.evaluate(async () => {
      const { itemStore } = window.stores;
      itemStore.section = { type: 'trash' };
      itemStore.selectOnly('a');
      await itemStore.toggleTagFilter('t1');
      const first = [itemStore.section.type, [...itemStore.filterTagIds], itemStore.selected.size];
      await itemStore.toggleTagFilter('t1');
      return [first, [...itemStore.filterTagIds]];
    });
    assert.deepEqual(state, [['all', ['t1'], 0], []]);
    assert.deepEqual((await queries(page)).map((query) => query.filter), [{}, { tagIds: ['t1'], tagMode: 'and' }, {}]);
  });

  test('focusOn shows the grid with every loaded item selected; clearFocus reloads without it', async () => {
    const { page } = await loaded(['a']);
    await setReply(page, 'items_query', { ok: itemPage(['d1', 'd2']) });
    const state = await page.evaluate(async () => {
      const { itemStore } = window.stores;
      itemStore.viewMode = 'calendar';
      await itemStore.focusOn('1月5日', { createdFrom: 100, createdTo: 200 });
      const focused = {
        mode: itemStore.viewMode, selected: [...itemStore.selected], focusedId: itemStore.focusedId,
        label: itemStore.focus?.label,
      };
      await itemStore.clearFocus();
      await itemStore.clearFocus();
      return { focused, after: itemStore.focus };
    });
    assert.deepEqual(state, {
      focused: { mode: 'grid', selected: ['d1', 'd2'], focusedId: 'd1', label: '1月5日' }, after: null,
    });
    const filters = (await queries(page)).map((query) => query.filter);
    assert.deepEqual(filters, [{}, { createdFrom: 100, createdTo: 200 }, {}]);
  });
});
