// The main layout: what the work area shows, the page-wide keys, pasting, dropped files,
// the refresh on window focus, and binding the stores to the library and letting go.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, hostCalls, listenerCount, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { itemPage, itemView } from '../support/records.mjs';

const open = mainScreenFixture();

const NOTE = itemView('n1', { ext: 'md', kind: 'note', fileName: 'n1.md', displayName: 'メモ' });
const NEW_NOTE = itemView('n2', { ext: 'md', kind: 'note', fileName: '無題.md', displayName: '無題' });
const names = async (page) => (await hostCalls(page)).map((call) => call.name);
const calledSince = async (page, before) => (await names(page)).slice(before);
/** Lets every reply already given run its handlers to the end. */
const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

/** The main screen with items a, b, c loaded. */
async function withItems(replies = {}, options = {}) {
  const opened = await open({ items_query: { ok: itemPage(['a', 'b', 'c']) }, ...replies }, options);
  await opened.page.waitForFunction(() => window.stores.itemStore.items.length === 3);
  return opened;
}

function openNote(page, note = NOTE, pendingText = null) {
  return page.evaluate(
    async ([item, text]) => {
      const { noteStore } = window.stores;
      await noteStore.open(item);
      if (text !== null) noteStore.onChange(text);
    },
    [note, pendingText],
  );
}

describe('work area', () => {
  test('the view follows the view mode; an open note replaces toolbar and view', async () => {
    const { page, faults } = await open();
    // The map asks for its tiles; an empty answer keeps them on this machine.
    await page.context().route(/^https:/, (route) => route.fulfill({ body: '' }));
    const shown = async () => {
      // The map and the note editor are loaded when first shown: wait until the view is there.
      await page.waitForFunction(() => {
        const last = document.querySelector('.work-area > :last-child');
        return last !== null && !last.classList.contains('toolbar');
      });
      return page.evaluate(() => ({
        toolbar: document.querySelector('.work-area .toolbar') !== null,
        // A component's scoped class names tell which one is there.
        view: document.querySelector('.work-area > :last-child')?.className,
        text: document.querySelector('.work-area > :last-child')?.textContent,
        inspector: document.querySelector('.main-layout > :nth-child(3)') !== null,
      }));
    };
    const views = {};
    const texts = {};
    for (const mode of ['grid', 'list', 'calendar', 'map', 'unknown']) {
      await page.evaluate((m) => (window.stores.itemStore.viewMode = m), mode);
      const seen = await shown();
      assert.equal(seen.toolbar, true, mode);
      views[mode] = seen.view;
      texts[mode] = seen.text;
    }
    assert.match(texts.grid, /ファイルをここにドロップして取り込みます/);
    assert.match(texts.list, /アイテムがありません/);
    assert.equal(new Set([views.grid, views.list, views.calendar, views.map]).size, 4);
    assert.equal(views.unknown, views.map, 'any other mode shows the map');

    await openNote(page);
    const withNote = await shown();
    assert.deepEqual([withNote.toolbar, withNote.inspector], [false, true]);
    assert.ok(!Object.values(views).includes(withNote.view));
    assert.deepEqual(faults, []);
  });
});

describe('page-wide keys', () => {
  test('Mod+N with Control or Meta creates the note 無題 and opens it; Shift+N does nothing', async () => {
    for (const key of ['Control+n', 'Meta+n']) {
      const { page } = await open({ note_create: { ok: NEW_NOTE } });
      await page.keyboard.press('Control+Shift+N');
      assert.deepEqual(await hostCalls(page, 'note_create'), []);
      await page.keyboard.press(key);
      await page.waitForFunction(() => window.stores.noteStore.note?.id === 'n2');
      assert.deepEqual((await hostCalls(page, 'note_create')).map((call) => call.args), [{ title: '無題' }]);
    }
  });

  test('Mod+N while a note has pending text writes that text and opens the new note', async () => {
    const { page } = await open({ note_create: { ok: NEW_NOTE }, note_write: { ok: null } });
    await openNote(page, NOTE, '書きかけ');
    await page.keyboard.press('Control+n');
    await page.waitForFunction(() => window.stores.noteStore.note?.id === 'n2');
    assert.deepEqual((await hostCalls(page, 'note_write')).map((call) => call.args), [{ id: 'n1', content: '書きかけ' }]);
  });

  test('Mod+F focuses the search field with its text selected', async () => {
    const { page } = await open();
    await page.getByPlaceholder('検索 (名前・ノート本文)').fill('旅行');
    await page.locator('body').click({ position: { x: 600, y: 300 } });
    await page.keyboard.press('Control+f');
    const focus = await page.evaluate(() => {
      const field = document.activeElement;
      return { placeholder: field.placeholder, selected: field.value.slice(field.selectionStart, field.selectionEnd) };
    });
    assert.deepEqual(focus, { placeholder: '検索 (名前・ノート本文)', selected: '旅行' });
  });

  test('Mod+Shift+C and Mod+Shift+V copy and paste tags, in either letter case', async () => {
    const { page } = await open({
      items_query: { ok: { items: [itemView('a', { tagIds: ['t1'] }), itemView('b')], total: 2 } },
      tags_list: { ok: [{ id: 't1', name: '旅行', groupId: null, sortOrder: 0, lastUsedAt: 0, itemCount: 1 }] },
      items_add_tags: { ok: null },
    });
    await page.waitForFunction(() => window.stores.tagStore.tags.length === 1 && window.stores.itemStore.items.length === 2);
    await page.evaluate(() => window.stores.itemStore.selectOnly('a'));
    await page.keyboard.press('Control+Shift+C');
    await page.getByText('1 個のタグをコピーしました').waitFor();
    await page.evaluate(() => window.stores.itemStore.selectOnly('b'));
    await page.keyboard.press('Meta+Shift+v');
    await page.getByText('1 件に 1 個のタグを貼り付けました').waitFor();
    assert.deepEqual((await hostCalls(page, 'items_add_tags')).map((call) => call.args), [
      { itemIds: ['b'], tagIds: ['t1'] },
    ]);
  });

  test('while a note is open Mod+F and the tag keys rest, Mod+P still shows the palette', async () => {
    const { page } = await withItems();
    await page.evaluate(() => window.stores.itemStore.selectOnly('a'));
    await openNote(page);
    const before = (await names(page)).length;
    await page.keyboard.press('Control+f');
    await page.keyboard.press('Control+Shift+C');
    await page.keyboard.press('Control+Shift+V');
    await page.keyboard.press(' ');
    assert.deepEqual(await calledSince(page, before), []);
    assert.equal(await page.evaluate(() => window.stores.quickPreviewState.visible), false);
    await page.keyboard.press('Control+p');
    await page.getByRole('dialog', { name: 'クイックオープン' }).waitFor();
  });

  test('Space opens the quick preview only with a focused or selected item and outside fields', async () => {
    const cases = [
      { name: 'nothing focused or selected', setup: () => {}, preview: false },
      {
        name: 'focused item, nothing selected',
        setup: () => {
          window.stores.itemStore.focusedId = 'a';
        },
        preview: true,
      },
      { name: 'selected item', setup: () => window.stores.itemStore.selectOnly('b'), preview: true },
    ];
    for (const { name, setup, preview } of cases) {
      const { page } = await withItems();
      await page.evaluate(setup);
      await page.keyboard.press(' ');
      assert.equal(await page.evaluate(() => window.stores.quickPreviewState.visible), preview, name);
    }
    const { page } = await withItems();
    await page.evaluate(() => window.stores.itemStore.selectOnly('a'));
    await page.getByPlaceholder('検索 (名前・ノート本文)').press(' ');
    assert.equal(await page.getByPlaceholder('検索 (名前・ノート本文)').inputValue(), ' ');
    assert.equal(await page.evaluate(() => window.stores.quickPreviewState.visible), false);
  });

  test('no key of the page acts while a modal is open', async () => {
    const { page } = await withItems({ note_create: { ok: NEW_NOTE } });
    await page.evaluate(() => window.stores.itemStore.selectOnly('a'));
    await page.getByRole('button', { name: '⚙ 設定…' }).click();
    await page.getByRole('dialog').waitFor();
    await page.locator('body').press('Control+n');
    await page.locator('body').press(' ');
    await page.locator('body').press('Control+p');
    assert.deepEqual(await hostCalls(page, 'note_create'), []);
    assert.equal(await page.evaluate(() => window.stores.quickPreviewState.visible), false);
    assert.equal(await page.getByRole('dialog', { name: 'クイックオープン' }).count(), 0);
  });

  test('Mod+P twice keeps one palette; its field keeps its keys', async () => {
    const { page } = await withItems({ note_create: { ok: NEW_NOTE } });
    await page.keyboard.press('Control+p');
    await page.keyboard.press('Meta+p');
    await page.getByRole('dialog', { name: 'クイックオープン' }).waitFor();
    assert.equal(await page.getByRole('dialog', { name: 'クイックオープン' }).count(), 1);
    await page.keyboard.press('Control+n');
    await page.keyboard.type(' ');
    assert.deepEqual(await hostCalls(page, 'note_create'), []);
    assert.equal(await page.getByPlaceholder('名前・本文で検索してジャンプ…').inputValue(), ' ');
  });
});

describe('paste', () => {
  /** Dispatches a paste with the given plain text and clipboard items on the element `target` selects. */
  function paste(page, { text, types = [], target = 'body', noData = false }) {
    return page.evaluate(
      ([t, itemTypes, selector, withoutData]) => {
        const data = withoutData ? undefined : new DataTransfer();
        if (data && t !== undefined) data.setData('text/plain', t);
        for (const type of itemTypes) data.items.add(new File(['x'], 'pasted', { type }));
        const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
        document.querySelector(selector).dispatchEvent(event);
        return event.defaultPrevented;
      },
      [text, types, target, noData],
    );
  }

  const IMPORTS = ['items_import_url', 'items_import_clipboard'];
  const CASES = [
    { name: 'a URL with white space around it', paste: { text: '  https://example.com/a.png\n' },
      call: ['items_import_url', { url: 'https://example.com/a.png' }] },
    { name: 'an http URL', paste: { text: 'http://example.com' }, call: ['items_import_url', { url: 'http://example.com' }] },
    { name: 'a URL with a space inside', paste: { text: 'https://example.com/a b' }, call: null },
    { name: 'a scheme in capitals', paste: { text: 'HTTPS://example.com' }, call: null },
    { name: 'plain text only', paste: { text: 'こんにちは' }, call: null },
    { name: 'no clipboard items', paste: {}, call: ['items_import_clipboard', {}] },
    { name: 'no clipboard data', paste: { noData: true }, call: ['items_import_clipboard', {}] },
    { name: 'text beside an image', paste: { text: 'x', types: ['image/png'] }, call: ['items_import_clipboard', {}] },
    { name: 'a file that is no image', paste: { types: ['application/pdf'] }, call: null },
    { name: 'a URL into the search field', paste: { text: 'https://example.com', target: '.toolbar input' }, call: null },
  ];

  test('what a paste outside the fields imports', async () => {
    const { page, faults } = await open({
      items_import_url: { ok: { imported: [], skipped: [] } },
      items_import_clipboard: { ok: { imported: [], skipped: [] } },
    });
    for (const { name, paste: pasted, call } of CASES) {
      const before = (await hostCalls(page)).length;
      assert.equal(await paste(page, pasted), false, `${name}: the default action stays`);
      const imports = (await hostCalls(page)).slice(before).filter((c) => IMPORTS.includes(c.name));
      assert.deepEqual(imports.map((c) => [c.name, c.args]), call ? [call] : [], name);
    }
    assert.deepEqual(faults, []);
  });

  test('with a note open the page does not import what is pasted', async () => {
    const { page } = await open({ items_import_url: { ok: { imported: [], skipped: [] } } });
    await openNote(page);
    await paste(page, { text: 'https://example.com' });
    await paste(page, {});
    assert.deepEqual((await names(page)).filter((name) => IMPORTS.includes(name)), []);
  });

  test('an empty system clipboard shows the native failure in the notice', async () => {
    const message = 'クリップボードに画像がありません';
    const { page } = await open({ items_import_clipboard: { error: { code: 'invalid_input', message } } });
    await paste(page, {});
    await page.locator('.notice').getByText(message).waitFor();
  });
});

describe('dropped files', () => {
  const overlay = (page) => page.getByText('ドロップして取り込む');
  const IMPORTED = { imported: [itemView('x')], skipped: [] };

  test('the overlay follows the drag; leaving imports nothing; a drop imports with the date options', async () => {
    const { page, faults } = await open(
      { items_import: { ok: IMPORTED } },
      { storage: { 'vespolin-import-dates': '{"exifToCreated":true}' } },
    );
    const steps = [
      [{ type: 'enter', paths: ['/tmp/a.png'] }, false],
      [{ type: 'over', position: { x: 5, y: 5 } }, true],
      [{ type: 'leave' }, false],
      [{ type: 'over', position: { x: 5, y: 5 } }, true],
    ];
    for (const [event, shown] of steps) {
      await emit(page, 'drag-drop', event);
      assert.equal(await overlay(page).isVisible(), shown, event.type);
    }
    assert.deepEqual(await hostCalls(page, 'items_import'), []);
    assert.equal(await page.locator('.drop-overlay').evaluate((el) => getComputedStyle(el).pointerEvents), 'none');

    await emit(page, 'drag-drop', { type: 'drop', paths: ['/tmp/a.png', '/tmp/folder'] });
    assert.equal(await overlay(page).isVisible(), false);
    await page.getByText('1 件を取り込みました').waitFor();
    assert.deepEqual((await hostCalls(page, 'items_import')).map((call) => [call.args, call.keys]), [
      [
        { paths: ['/tmp/a.png', '/tmp/folder'], options: { exifToModified: false, exifToCreated: true } },
        ['paths', 'options'],
      ],
    ]);
    assert.deepEqual(faults, []);
  });

  test('a drop imports while a note is open; a drop of nothing does nothing', async () => {
    const { page } = await open({ items_import: { ok: IMPORTED } });
    await openNote(page);
    await emit(page, 'drag-drop', { type: 'drop', paths: [] });
    await emit(page, 'drag-drop', { type: 'drop', paths: ['/tmp/b.txt'] });
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'items_import'));
    assert.deepEqual((await hostCalls(page, 'items_import')).map((call) => call.args.paths), [['/tmp/b.txt']]);
    assert.equal(await page.evaluate(() => window.stores.noteStore.note?.id), 'n1');
  });
});

describe('refresh on window focus', () => {
  const focusWindow = (page) => page.evaluate(() => window.dispatchEvent(new Event('focus')));

  for (const [reply, reloads] of [
    [{ ok: 0 }, 0],
    [{ ok: 2 }, 1],
    [{ error: { code: 'no_library_open', message: 'ライブラリが開かれていません' } }, 0],
  ]) {
    test(`a refresh replying ${JSON.stringify(reply)} reloads ${reloads} time(s) and shows nothing`, async () => {
      const { page, faults } = await withItems({ items_refresh_external: reply });
      const queriesBefore = (await hostCalls(page, 'items_query')).length;
      await focusWindow(page);
      await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'items_refresh_external'));
      await settle(page);
      await page.waitForFunction(() => !window.stores.itemStore.loading);
      assert.deepEqual((await hostCalls(page, 'items_refresh_external')).map((call) => call.args), [{}]);
      assert.equal((await hostCalls(page, 'items_query')).length - queriesBefore, reloads);
      assert.equal(await page.evaluate(() => window.stores.itemStore.notice), null);
      assert.deepEqual(faults, []);
    });
  }
});

describe('binding to the library', () => {
  test('mounting loads items, tags and smart filters and hears events', async () => {
    const { page } = await open();
    const called = await names(page);
    for (const name of ['items_query', 'tags_list', 'tag_groups_list', 'smart_filters_list']) {
      assert.ok(called.includes(name), name);
    }
    assert.equal(await listenerCount(page, 'thumbnail:ready'), 1);
    assert.equal(await listenerCount(page, 'items:refreshed'), 1);
  });

  test('closing the library writes the pending note text first, then lets everything go', async () => {
    const { page } = await withItems({
      smart_filters_list: { ok: [{ id: 's1', name: '旅行', query: '{"text":"旅行"}', sortOrder: 0 }] },
      note_write: { ok: null },
      library_close: { ok: null },
    });
    await openNote(page, NOTE, '閉じる前の文');
    await page.getByRole('button', { name: '×' }).click();
    await page.getByRole('heading', { name: 'Vespolin' }).waitFor();
    const called = await names(page);
    assert.ok(called.indexOf('note_write') < called.indexOf('library_close'), called.join(' '));
    assert.deepEqual((await hostCalls(page, 'note_write')).map((call) => call.args.content), ['閉じる前の文']);
    const left = await page.evaluate(() => {
      const { itemStore, smartFilterStore, noteStore } = window.stores;
      return { items: itemStore.items.length, filters: smartFilterStore.filters.length, note: noteStore.note };
    });
    assert.deepEqual(left, { items: 0, filters: 0, note: null });
    for (const event of ['drag-drop', 'thumbnail:ready', 'items:refreshed']) {
      assert.equal(await listenerCount(page, event), 0, event);
    }
  });

  test('a drop subscription that completes after the layout is gone is ended at once', async () => {
    const { page } = await open({ library_close: { ok: null } });
    await page.getByRole('button', { name: '×' }).click();
    await page.getByRole('heading', { name: 'Vespolin' }).waitFor();
    await setReply(page, 'event:listen', { hold: true });
    await page.evaluate(() => window.lib.libraryStore.open('/home/u/写真.vespolin'));
    await waitForParked(page, 'event:listen', 3);
    await page.evaluate(() => window.lib.libraryStore.close());
    await page.getByRole('heading', { name: 'Vespolin' }).waitFor();
    for (let i = 0; i < 3; i += 1) await release(page, 'event:listen', { ok: null });
    await page.waitForFunction(() => window.fakeHost.parkedCount('event:listen') === 0);
    assert.equal(await listenerCount(page, 'drag-drop'), 0);
  });
});
