// The command client: which command each method calls with which argument object, and how
// rejections reach the caller.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from './support/dist.mjs';
import { hostCalls } from './support/fake-host.mjs';
import { pageFixture } from './support/fixture.mjs';

const open = pageFixture(harnessPage);

const FILTER = { tagIds: ['t1'], tagMode: 'or', kinds: ['image'] };

// [method, positional arguments, command, argument object sent (keys in this order)]
const CALLS = [
  ['libraryCreate', ['/home/u/A.vespolin'], 'library_create', { path: '/home/u/A.vespolin' }],
  ['libraryOpen', ['/home/u/A.vespolin'], 'library_open', { path: '/home/u/A.vespolin' }],
  ['libraryClose', [], 'library_close', {}],
  ['libraryRecent', [], 'library_recent', {}],
  ['libraryRecentRemove', ['/x.vespolin'], 'library_recent_remove', { path: '/x.vespolin' }],
  ['libraryCheck', [], 'library_check', {}],
  ['itemsQuery', [FILTER], 'items_query', { filter: FILTER }],
  ['itemsQuery', [FILTER, 'nameAsc', 200, 400], 'items_query', { filter: FILTER, sort: 'nameAsc', limit: 200, offset: 400 }],
  ['itemsQuery', [FILTER, undefined, 50], 'items_query', { filter: FILTER, limit: 50 }],
  ['itemsImport', [['/a.png'], undefined, { exifToModified: true, exifToCreated: false }], 'items_import',
    { paths: ['/a.png'], options: { exifToModified: true, exifToCreated: false } }],
  ['itemsImport', [['/a.png'], ['t1']], 'items_import', { paths: ['/a.png'], tags: ['t1'] }],
  ['itemsImportClipboard', [], 'items_import_clipboard', {}],
  ['itemsImportUrl', ['https://example.org/a.png'], 'items_import_url', { url: 'https://example.org/a.png' }],
  ['itemsTrash', [['i1', 'i2']], 'items_trash', { ids: ['i1', 'i2'] }],
  ['itemsRestore', [['i1']], 'items_restore', { ids: ['i1'] }],
  ['itemsDeletePermanently', [['i1']], 'items_delete_permanently', { ids: ['i1'] }],
  ['itemOpenExternal', ['i1'], 'item_open_external', { id: 'i1' }],
  ['itemOpenWith', ['i1', '/usr/bin/gimp'], 'item_open_with', { id: 'i1', appPath: '/usr/bin/gimp' }],
  ['itemsRefreshExternal', [], 'items_refresh_external', {}],
  ['itemReveal', ['i1'], 'item_reveal', { id: 'i1' }],
  ['itemsExport', [['i1'], '/tmp/out'], 'items_export', { ids: ['i1'], destDir: '/tmp/out' }],
  ['itemsLocations', [FILTER], 'items_locations', { filter: FILTER }],
  ['itemSetLocation', ['i1', 35.5, 139.7], 'item_set_location', { id: 'i1', latitude: 35.5, longitude: 139.7 }],
  ['itemSetLocation', ['i1', null, null], 'item_set_location', { id: 'i1', latitude: null, longitude: null }],
  ['itemsSetLocation', [['i1', 'i2'], null, null], 'items_set_location', { itemIds: ['i1', 'i2'], latitude: null, longitude: null }],
  ['itemExif', ['i1'], 'item_exif', { id: 'i1' }],
  ['itemLinks', ['i1'], 'item_links', { id: 'i1' }],
  ['itemLinkAdd', ['i1', 'i2'], 'item_link_add', { from: 'i1', to: 'i2' }],
  ['itemLinkRemove', ['i1', 'i2'], 'item_link_remove', { from: 'i1', to: 'i2' }],
  ['itemsLinkAdd', [['i1', 'i3'], 'i2'], 'items_link_add', { fromIds: ['i1', 'i3'], to: 'i2' }],
  ['itemRename', ['i1', '新しい名前'], 'item_rename', { id: 'i1', name: '新しい名前' }],
  ['noteCreate', ['無題'], 'note_create', { title: '無題' }],
  ['noteCreate', ['会議', ['t1']], 'note_create', { title: '会議', tags: ['t1'] }],
  ['noteRead', ['i1'], 'note_read', { id: 'i1' }],
  ['noteWrite', ['i1', '# 見出し\n'], 'note_write', { id: 'i1', content: '# 見出し\n' }],
  ['smartFiltersList', [], 'smart_filters_list', {}],
  ['smartFilterCreate', ['画像', '{"kinds":["image"]}'], 'smart_filter_create', { name: '画像', query: '{"kinds":["image"]}' }],
  ['smartFilterRename', ['s1', '写真'], 'smart_filter_rename', { id: 's1', name: '写真' }],
  ['smartFilterDelete', ['s1'], 'smart_filter_delete', { id: 's1' }],
  ['tagsList', [], 'tags_list', {}],
  ['tagCreate', ['旅行'], 'tag_create', { name: '旅行' }],
  ['tagRename', ['t1', '旅'], 'tag_rename', { id: 't1', name: '旅' }],
  ['tagDelete', ['t1'], 'tag_delete', { id: 't1' }],
  ['tagMerge', ['t1', 't2'], 'tag_merge', { from: 't1', into: 't2' }],
  ['tagGroupsList', [], 'tag_groups_list', {}],
  ['tagGroupCreate', ['場所'], 'tag_group_create', { name: '場所' }],
  ['tagGroupRename', ['g1', '地域'], 'tag_group_rename', { id: 'g1', name: '地域' }],
  ['tagGroupDelete', ['g1'], 'tag_group_delete', { id: 'g1' }],
  ['tagGroupSetColor', ['g1', '#aabbcc'], 'tag_group_set_color', { id: 'g1', color: '#aabbcc' }],
  ['tagGroupSetColor', ['g1', null], 'tag_group_set_color', { id: 'g1', color: null }],
  ['tagGroupSetColor', ['g1'], 'tag_group_set_color', { id: 'g1' }],
  ['tagSetGroup', ['t1', 'g1'], 'tag_set_group', { id: 't1', groupId: 'g1' }],
  ['tagSetGroup', ['t1', null], 'tag_set_group', { id: 't1', groupId: null }],
  ['itemsAddTags', [['i1'], ['t1', 't2']], 'items_add_tags', { itemIds: ['i1'], tagIds: ['t1', 't2'] }],
  ['itemsRemoveTags', [['i1'], ['t1']], 'items_remove_tags', { itemIds: ['i1'], tagIds: ['t1'] }],
  ['itemsTags', [['i1', 'i2']], 'items_tags', { itemIds: ['i1', 'i2'] }],
];

describe('ApiClient', () => {
  test('every method sends its command with exactly the given arguments, in key order', async () => {
    const replies = Object.fromEntries(CALLS.map(([, , command]) => [command, { ok: null }]));
    const { page, faults } = await open({ replies });
    for (const [method, args, command, expected] of CALLS) {
      await page.evaluate(([m, a]) => window.lib.ApiClient[m](...a), [method, args]);
      const [call] = (await hostCalls(page)).slice(-1);
      const label = `${method}(${JSON.stringify(args)})`;
      assert.equal(call.name, command, label);
      assert.deepEqual(call.keys, Object.keys(expected), label);
      assert.deepEqual(call.args, expected, label);
    }
    assert.deepEqual(faults, []);
  });

  test('the client covers all 48 commands', async () => {
    const { page } = await open();
    const methods = await page.evaluate(() => Object.keys(window.lib.ApiClient));
    assert.equal(methods.length, 48);
    assert.deepEqual(new Set(CALLS.map(([method]) => method)), new Set(methods));
  });

  test('a filter whose text was left out is sent without a text key', async () => {
    const { page } = await open({ replies: { items_query: { ok: { items: [], total: 0 } } } });
    const reply = await page.evaluate(() => window.lib.ApiClient.itemsQuery({ inTrash: true }));
    const [call] = await hostCalls(page, 'items_query');
    assert.deepEqual(call.args, { filter: { inTrash: true } });
    assert.deepEqual(reply, { items: [], total: 0 });
  });

  test('the reply resolves as the host decoded it', async () => {
    const recents = [{ path: '/a.vespolin', name: 'a', lastOpenedAt: 1700000000 }];
    const { page } = await open({ replies: { library_recent: { ok: recents }, items_refresh_external: { ok: 3 } } });
    assert.deepEqual(await page.evaluate(() => window.lib.ApiClient.libraryRecent()), recents);
    assert.equal(await page.evaluate(() => window.lib.ApiClient.itemsRefreshExternal()), 3);
  });
});

describe('rejections', () => {
  // What the caller catches, described in plain data: its kind, fields and failure text.
  async function rejectionOf(page, command) {
    return page.evaluate(async (name) => {
      const method = { library_open: 'libraryOpen', tag_create: 'tagCreate' }[name];
      try {
        await window.lib.ApiClient[method]('x');
        return 'resolved';
      } catch (failure) {
        return {
          isApiError: failure instanceof window.lib.ApiError,
          isError: failure instanceof Error,
          code: failure?.code,
          message: failure?.message,
          value: failure instanceof Error ? undefined : failure,
          text: window.lib.errorText(failure),
        };
      }
    }, command);
  }

  test('a command error object becomes an ApiError whose text is its message', async () => {
    const message = 'このライブラリはより新しいバージョンの Vespolin で作成されています';
    const { page } = await open({ replies: { library_open: { error: { code: 'library', message } } } });
    assert.deepEqual(await rejectionOf(page, 'library_open'), {
      isApiError: true, isError: true, code: 'library', message, value: undefined, text: message,
    });
  });

  test('a plain-text refusal stays a text and is shown as it is', async () => {
    const refusal = 'invalid args `name` for command `tag_create`: command tag_create missing required key name';
    const { page } = await open({ replies: { tag_create: { error: refusal } } });
    assert.deepEqual(await rejectionOf(page, 'tag_create'), {
      isApiError: false, isError: false, code: undefined, message: undefined, value: refusal, text: refusal,
    });
  });

  test('an object without a code is passed on unchanged', async () => {
    const { page } = await open({ replies: { tag_create: { error: { message: 'なにか' } } } });
    const rejection = await rejectionOf(page, 'tag_create');
    assert.equal(rejection.isApiError, false);
    assert.deepEqual(rejection.value, { message: 'なにか' });
  });

  test('errorText: an error gives its message, anything else its text', async () => {
    const { page } = await open();
    const texts = await page.evaluate(() => {
      const { ApiError, errorText } = window.lib;
      return [errorText(new ApiError('io', '読めません')), errorText(new TypeError('壊れた')), errorText(42), errorText(null)];
    });
    assert.deepEqual(texts, ['読めません', '壊れた', '42', 'null']);
  });

  test('a page without the host gets a failure that says so', async () => {
    const { page } = await open();
    const text = await page.evaluate(async () => {
      delete window.vespolin;
      return window.lib.ApiClient.libraryRecent().catch(window.lib.errorText);
    });
    assert.match(text, /window\.vespolin/);
  });
});
