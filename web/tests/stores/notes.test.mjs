// The note store's autosave and its writes around opening and closing, the open rules,
// and the operations that open, pick an application for, jump to and reveal an item.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { itemPage, itemView } from '../support/records.mjs';
import { storesFixture } from '../support/stores.mjs';

const open = storesFixture();

const NOTE = itemView('n1', { ext: 'md', kind: 'note', fileName: 'n1.md' });
const OTHER_NOTE = itemView('n2', { ext: 'md', kind: 'note', fileName: 'n2.md' });

const WRITE_FAILED = { error: { code: 'io', message: '書き込めません' } };
const DROP_QUESTION = {
  message: 'ノートの変更を保存できませんでした。保存されていない変更を破棄しますか?',
  title: 'ノートの保存',
  kind: 'warning',
};

const writes = async (page) => (await hostCalls(page, 'note_write')).map((call) => call.args);
const callNames = async (page) => (await hostCalls(page)).map((call) => call.name);
/** Two flushes in a row, as the autosave's and a reopen's, the second while the first writes. */
const flushTwice = (page) =>
  page.evaluate(() => {
    const { noteStore } = window.stores;
    void noteStore.flush();
    void noteStore.flush();
  });
const noteState = (page) =>
  page.evaluate(() => {
    const { noteStore } = window.stores;
    return { id: noteStore.note?.id ?? null, saveState: noteStore.saveState, errorMessage: noteStore.errorMessage };
  });

/** A page with the page clock stopped and NOTE open in the note store. */
async function withOpenNote(replies = {}) {
  const opened = await open({ clock: true, replies: { note_write: { ok: null }, ...replies } });
  await opened.page.evaluate((note) => window.stores.noteStore.open(note), NOTE);
  return opened;
}

const type = (page, ...texts) =>
  page.evaluate((all) => all.forEach((text) => window.stores.noteStore.onChange(text)), texts);

describe('autosave', () => {
  test('a stream of changes writes once, a second after the last', async () => {
    const { page } = await withOpenNote();
    await type(page, 'a', 'ab');
    await page.clock.runFor(600);
    await type(page, 'abc');
    assert.equal((await noteState(page)).saveState, 'dirty');
    await page.clock.runFor(999);
    assert.deepEqual(await writes(page), []);
    await page.clock.runFor(1);
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'abc' }]);
    assert.deepEqual(await noteState(page), { id: 'n1', saveState: 'saved', errorMessage: null });
  });

  test('typing during a write ends it dirty, and the later timer writes the newer text', async () => {
    const { page } = await withOpenNote({ note_write: { hold: true } });
    await type(page, 'one');
    await page.clock.runFor(1000);
    await waitForParked(page, 'note_write');
    assert.equal((await noteState(page)).saveState, 'saving');
    await type(page, 'one two');
    await release(page, 'note_write', { ok: null });
    await page.waitForFunction(() => window.stores.noteStore.saveState === 'dirty');
    await setReply(page, 'note_write', { ok: null });
    await page.clock.runFor(1000);
    await page.waitForFunction(() => window.stores.noteStore.saveState === 'saved');
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'one' }, { id: 'n1', content: 'one two' }]);
  });

  test('a second flush during a write writes the same text again', async () => {
    const { page } = await withOpenNote({ note_write: { hold: true } });
    await type(page, 'x');
    await flushTwice(page);
    await waitForParked(page, 'note_write', 2);
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'x' }, { id: 'n1', content: 'x' }]);
  });

  // Two writes of the same text, as the autosave's and the one of a reopen or of the window
  // losing the focus: [the reply of the write that ends first, of the other, the state after both]
  const TWO_WRITES = [
    [{ ok: null }, { ok: null }, 'saved'],
    [{ ok: null }, WRITE_FAILED, 'saved'],
    [WRITE_FAILED, { ok: null }, 'saved'],
    [WRITE_FAILED, WRITE_FAILED, 'error'],
  ];
  for (const [first, second, after] of TWO_WRITES) {
    test(`two writes of the same text ending ${'ok' in first ? 'written' : 'failed'} and ` +
      `${'ok' in second ? 'written' : 'failed'} leave ${after}`, async () => {
      const { page } = await withOpenNote({ note_write: { hold: true } });
      await type(page, 'x');
      await flushTwice(page);
      await waitForParked(page, 'note_write', 2);
      await release(page, 'note_write', first);
      await release(page, 'note_write', second);
      assert.equal((await noteState(page)).saveState, after);
      assert.equal(await page.evaluate(() => window.stores.noteStore.hasUnwrittenText), after === 'error');
    });
  }

  test('a failed write keeps the text pending in error; the next flush writes it again', async () => {
    const { page } = await withOpenNote({ note_write: { error: { code: 'io', message: '書き込めません' } } });
    await type(page, 'keep me');
    await page.clock.runFor(1000);
    await page.waitForFunction(() => window.stores.noteStore.saveState === 'error');
    assert.equal((await noteState(page)).errorMessage, '書き込めません');
    await setReply(page, 'note_write', { ok: null });
    await page.evaluate(() => window.stores.noteStore.flush());
    assert.deepEqual(await noteState(page), { id: 'n1', saveState: 'saved', errorMessage: null });
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'keep me' }, { id: 'n1', content: 'keep me' }]);
  });

  // The inspector gives the store a new record of the open note when it is renamed or placed.
  const OUTCOMES = [
    [{ ok: null }, { id: 'n1', saveState: 'saved', errorMessage: null }],
    [{ error: { code: 'io', message: '書き込めません' } }, { id: 'n1', saveState: 'error', errorMessage: '書き込めません' }],
  ];
  for (const [reply, after] of OUTCOMES) {
    test(`a write that ends in ${after.saveState} after a rename of the note during it says so`, async () => {
      const { page } = await withOpenNote({ note_write: { hold: true } });
      await type(page, 'text');
      await page.clock.runFor(1000);
      await waitForParked(page, 'note_write');
      await page.evaluate((note) => (window.stores.noteStore.note = { ...note, displayName: '改名後' }), NOTE);
      // The reply is taken in before the page's next task, which reads the state.
      await release(page, 'note_write', reply);
      assert.deepEqual(await noteState(page), after);
    });
  }
});

describe('writes before a note goes', () => {
  for (const [what, next] of [['another note', OTHER_NOTE], ['the same note again', NOTE]]) {
    test(`opening ${what} writes the pending text to the open note first`, async () => {
      const { page } = await withOpenNote({ note_write: { hold: true } });
      await type(page, 'pending');
      await page.evaluate((note) => void window.stores.noteStore.open(note), next);
      await waitForParked(page, 'note_write');
      assert.equal((await noteState(page)).id, 'n1', 'the note is not switched before the write');
      await release(page, 'note_write', { ok: null });
      await page.waitForFunction((id) => window.stores.noteStore.saveState === 'saved' &&
        window.stores.noteStore.note?.id === id, next.id);
      assert.deepEqual(await writes(page), [{ id: 'n1', content: 'pending' }]);
      await page.clock.runFor(2000);
      assert.equal((await writes(page)).length, 1, 'nothing is left pending');
    });
  }

  test('opening the open note again after a failed write keeps its text pending for the next write', async () => {
    const { page } = await withOpenNote({ note_write: { error: { code: 'io', message: '書き込めません' } } });
    await type(page, 'kept');
    await page.evaluate((note) => window.stores.noteStore.open(note), { ...NOTE, displayName: '改名後' });
    assert.deepEqual(await noteState(page), { id: 'n1', saveState: 'error', errorMessage: '書き込めません' });
    await setReply(page, 'note_write', { ok: null });
    await page.evaluate(() => window.stores.noteStore.flush());
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'kept' }, { id: 'n1', content: 'kept' }]);
  });

  test('close writes, closes and reloads the items; reset writes and closes without a reload', async () => {
    const { page } = await withOpenNote({ items_query: { ok: itemPage([]) } });
    await type(page, 'closing');
    await page.evaluate(() => window.stores.noteStore.close());
    assert.deepEqual(await callNames(page), ['note_write', 'items_query']);
    await page.evaluate((note) => window.stores.noteStore.open(note), NOTE);
    await type(page, 'reset');
    await page.evaluate(() => window.stores.noteStore.reset());
    assert.deepEqual(await callNames(page), ['note_write', 'items_query', 'note_write']);
    assert.equal((await noteState(page)).id, null);
  });

  test('a close request of the window writes the pending text, then lets the window close', async () => {
    const { page } = await withOpenNote({ 'window:close': { ok: null } });
    await page.evaluate(() => window.stores.saveBeforeWindowCloses());
    await type(page, 'typed just before closing');
    await emit(page, 'window:close-requested', null);
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'window:close'));
    assert.deepEqual(await callNames(page), ['note_write', 'window:close']);
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'typed just before closing' }]);
  });

  test('with nothing pending the window closes without a write', async () => {
    const { page } = await open({ replies: { 'window:close': { ok: null } } });
    await page.evaluate(() => window.stores.saveBeforeWindowCloses());
    await emit(page, 'window:close-requested', null);
    await page.waitForFunction(() => window.fakeHost.calls.length === 1);
    assert.deepEqual(await callNames(page), ['window:close']);
  });

  test('a close request of the window while the text cannot be written keeps the window and asks', async () => {
    const { page } = await withOpenNote({
      note_write: WRITE_FAILED, 'window:close': { ok: null }, 'window:keep_open': { ok: null },
    });
    await page.evaluate(() => window.stores.saveBeforeWindowCloses());
    await type(page, 'kept');
    const asked = ['note_write', 'window:keep_open', 'dialog:ask'];
    for (const [answer, after] of [[false, asked], [true, [...asked, ...asked, 'window:close']]]) {
      await setReply(page, 'dialog:ask', { ok: answer });
      await emit(page, 'window:close-requested', null);
      await page.waitForFunction((count) => window.fakeHost.calls.length === count, after.length);
      assert.deepEqual(await callNames(page), after);
    }
    assert.deepEqual((await hostCalls(page, 'dialog:ask'))[0].args, DROP_QUESTION);
  });

  test('a new note opens with the title 無題; a failed creation shows its failure', async () => {
    const created = { ...itemView('n9', { ext: 'md', kind: 'note' }) };
    delete created.thumbPath;
    delete created.tagIds;
    const { page } = await open({ replies: { note_create: { ok: created } } });
    const opened = await page.evaluate(async () => {
      const { noteStore } = window.stores;
      await noteStore.createAndOpen();
      return { id: noteStore.note.id, thumbPath: noteStore.note.thumbPath, tagIds: noteStore.note.tagIds };
    });
    assert.deepEqual(opened, { id: 'n9', thumbPath: null, tagIds: [] });
    assert.deepEqual((await hostCalls(page, 'note_create'))[0].args, { title: '無題' });

    await setReply(page, 'note_create', { error: { code: 'io', message: 'ノートを作れません' } });
    await page.evaluate(() => window.stores.noteStore.reset().then(() => window.stores.noteStore.createAndOpen()));
    assert.equal(await page.evaluate(() => window.stores.itemStore.notice), 'ノートを作れません');
    assert.equal((await noteState(page)).id, null);
  });
});

describe('leaving a note whose text cannot be written', () => {
  // Each way of leaving the note: [what, in the page, the note open once the user let the text go]
  const LEAVES = [
    ['closing it', 'close', null],
    ['opening another note', 'openOther', 'n2'],
    ['jumping to a picture', 'jump', null],
    ['making a new note', 'create', 'n9'],
  ];
  for (const [what, how, opened] of LEAVES) {
    for (const letGo of [false, true]) {
      test(`${what} asks first and ${letGo ? 'drops the text when let go' : 'keeps the note open when kept'}`,
        async () => {
          const { page } = await withOpenNote({
            note_write: WRITE_FAILED, 'dialog:ask': { ok: letGo }, items_query: { ok: itemPage([]) },
            note_create: { ok: itemView('n9', { ext: 'md', kind: 'note' }) },
          });
          await type(page, 'kept');
          await page.evaluate(([operation, other]) => {
            const { jumpToItem, noteStore } = window.stores;
            const leaves = {
              close: () => noteStore.close(),
              openOther: () => noteStore.open(other),
              jump: () => jumpToItem({ ...other, id: 'p', ext: 'png', kind: 'image' }),
              create: () => noteStore.createAndOpen(),
            };
            return leaves[operation]();
          }, [how, OTHER_NOTE]);
          assert.deepEqual((await hostCalls(page, 'dialog:ask')).map((call) => call.args), [DROP_QUESTION]);
          assert.deepEqual(await writes(page), [{ id: 'n1', content: 'kept' }]);
          if (letGo) {
            assert.equal((await noteState(page)).id, opened);
            return;
          }
          assert.deepEqual(await callNames(page), ['note_write', 'dialog:ask']);
          assert.deepEqual(await noteState(page), { id: 'n1', saveState: 'error', errorMessage: '書き込めません' });
          await setReply(page, 'note_write', { ok: null });
          await page.evaluate(() => window.stores.noteStore.flush());
          assert.deepEqual((await writes(page)).at(-1), { id: 'n1', content: 'kept' });
        });
    }
  }
});

describe('open rules', () => {
  test('extensions are normalised; rules are stored whole; an empty extension is ignored', async () => {
    const { page } = await open();
    const state = await page.evaluate(() => {
      const { openWithRules } = window.stores;
      openWithRules.setRule(' .TXT', { type: 'internal' });
      openWithRules.setRule('..', { type: 'internal' });
      openWithRules.setRule('png', { type: 'app', path: '/usr/bin/gimp', name: 'gimp' });
      openWithRules.removeRule('.MARKDOWN');
      return {
        entries: openWithRules.entries.map(([extension, rule]) => `${extension}:${rule.type}`),
        stored: JSON.parse(localStorage.getItem('vespolin-open-with')),
        unknown: openWithRules.handlerFor('PDF'),
        upper: openWithRules.handlerFor('.Md'),
      };
    });
    assert.deepEqual(state, {
      entries: ['md:internal', 'png:app', 'txt:internal'],
      stored: { md: { type: 'internal' }, txt: { type: 'internal' },
        png: { type: 'app', path: '/usr/bin/gimp', name: 'gimp' } },
      unknown: { type: 'os-default' },
      upper: { type: 'internal' },
    });
  });
});

describe('opening items', () => {
  const APP_RULES = JSON.stringify({
    md: { type: 'internal' },
    png: { type: 'app', path: '/opt/viewer', name: 'viewer' },
  });
  // [item, stored rules (null: none), the command called (null: the editor), its arguments]
  const ROUTES = [
    [NOTE, null, null, null],
    [itemView('u', { ext: 'MD' }), null, null, null],
    [itemView('m', { ext: 'markdown' }), null, null, null],
    [itemView('t', { ext: 'md', trashedAt: 1_700_000_000 }), null, 'item_open_external', { id: 't' }],
    [itemView('x', { ext: 'txt' }), null, 'item_open_external', { id: 'x' }],
    [itemView('p', { ext: 'png' }), APP_RULES, 'item_open_with', { id: 'p', appPath: '/opt/viewer' }],
    [itemView('k', { ext: 'markdown' }), APP_RULES, 'item_open_external', { id: 'k' }],
  ];

  for (const [item, rules, command, args] of ROUTES) {
    test(`.${item.ext}${item.trashedAt ? ' in the trash' : ''}${rules ? ' with stored rules' : ''} ` +
      `opens ${command ?? 'in the editor'}`, async () => {
      const storage = rules ? { 'vespolin-open-with': rules } : {};
      const replies = { item_open_external: { ok: null }, item_open_with: { ok: null } };
      const { page } = await open({ storage, replies });
      const opened = await page.evaluate(async (it) => {
        await window.stores.openItem(it);
        return window.stores.noteStore.note?.id;
      }, item);
      assert.equal(opened, command ? undefined : item.id);
      const calls = await hostCalls(page);
      assert.deepEqual(calls.map((call) => [call.name, call.args]), command ? [[command, args]] : []);
    });
  }

  for (const [command, ext, message] of [
    ['item_open_with', 'png', 'アプリを起動できません: /opt/viewer: No such file or directory'],
    ['item_open_external', 'pdf', 'ファイルを開けません: No such file or directory'],
  ]) {
    test(`a failed ${command} shows the native failure as a notice`, async () => {
      const { page, faults } = await open({
        storage: { 'vespolin-open-with': APP_RULES },
        replies: { [command]: { error: { code: 'library', message } } },
      });
      await page.evaluate((it) => window.stores.openItem(it), itemView('i', { ext }));
      assert.equal(await page.evaluate(() => window.stores.itemStore.notice), message);
      assert.deepEqual(faults, []);
    });
  }

  test('openItemById opens a loaded item and ignores one that is not loaded', async () => {
    const { page } = await open({ replies: { items_query: { ok: { items: [NOTE], total: 1 } } } });
    const opened = await page.evaluate(async () => {
      const { itemStore, noteStore, openItemById } = window.stores;
      await itemStore.reload();
      await openItemById('elsewhere');
      const before = noteStore.note;
      await openItemById('n1');
      return [before, noteStore.note?.id];
    });
    assert.deepEqual(opened, [null, 'n1']);
  });
});

describe('choosing an application', () => {
  // [platform text, the dialog options asked for]
  const PICKERS = [
    ['Linux x86_64', {
      title: '開くアプリを選択', defaultPath: '/usr/share/applications',
      filters: [{ name: 'アプリケーション', extensions: ['desktop'] }, { name: 'すべてのファイル', extensions: ['*'] }],
      directory: false, multiple: false,
    }],
    ['MacIntel', {
      title: '開くアプリを選択', defaultPath: '/Applications',
      filters: [{ name: 'アプリケーション', extensions: ['app'] }], directory: false, multiple: false,
    }],
    ['Win32', {
      title: '開くアプリを選択', filters: [{ name: 'プログラム', extensions: ['exe'] }], directory: false, multiple: false,
    }],
  ];

  for (const [platform, options] of PICKERS) {
    test(`the picker on ${platform}`, async () => {
      const { page } = await open({ platform, replies: { 'dialog:open': { ok: '/chosen/app' } } });
      assert.equal(await page.evaluate(() => window.stores.pickApplication()), '/chosen/app');
      assert.deepEqual((await hostCalls(page, 'dialog:open'))[0].args, options);
    });
  }

  test('open-with uses the chosen application once; a cancelled picker does nothing', async () => {
    const { page } = await open({ replies: { item_open_with: { ok: null } } });
    await page.evaluate(() => window.stores.openWithChosenApp('i1'));
    assert.deepEqual(await callNames(page), ['dialog:open']);
    await setReply(page, 'dialog:open', { ok: '/usr/share/applications/viewer.desktop' });
    await page.evaluate(() => window.stores.openWithChosenApp('i1'));
    assert.deepEqual((await hostCalls(page, 'item_open_with'))[0].args,
      { id: 'i1', appPath: '/usr/share/applications/viewer.desktop' });
    assert.equal(await page.evaluate(() => localStorage.getItem('vespolin-open-with')), null);
  });

  test('a failed open-with and a refused picker show their failure', async () => {
    const { page, faults } = await open({
      replies: {
        'dialog:open': { ok: '/bin/true' },
        item_open_with: { error: { code: 'library', message: '起動できません' } },
      },
    });
    await page.evaluate(() => window.stores.openWithChosenApp('i1'));
    assert.equal(await page.evaluate(() => window.stores.itemStore.notice), '起動できません');
    await setReply(page, 'dialog:open', { error: 'operation dialog:open refused' });
    await page.evaluate(() => window.stores.openWithChosenApp('i1'));
    assert.equal(await page.evaluate(() => window.stores.itemStore.notice), 'operation dialog:open refused');
    assert.deepEqual(faults, []);
  });

  // [chosen path, the desktop entry's name the host answers, the label]
  const NAMES = [
    ['/usr/share/applications/org.gimp.GIMP.desktop', 'GNU Image Manipulation Program',
      'GNU Image Manipulation Program'],
    ['/home/u/broken.desktop', null, 'broken.desktop'],
    ['/usr/bin/gimp', undefined, 'gimp'],
    ['/Applications/Preview.app', undefined, 'Preview'],
  ];

  test('the label of a chosen application', async () => {
    const { page } = await open();
    for (const [path, entryName, label] of NAMES) {
      await setReply(page, 'opener:app_name', { ok: entryName ?? null });
      assert.equal(await page.evaluate((p) => window.stores.chosenApplicationName(p), path), label, path);
    }
    assert.deepEqual((await hostCalls(page, 'opener:app_name')).map((call) => call.args.path),
      NAMES.filter(([, entryName]) => entryName !== undefined).map(([path]) => path));
  });
});

describe('jumping to an item', () => {
  test('from the calendar: the open note is written and closed, the grid shows the item selected', async () => {
    const trashed = itemView('p', { ext: 'png', trashedAt: 1_700_000_000 });
    const { page } = await withOpenNote({ items_query: { ok: itemPage(['o', 'p']) } });
    await type(page, 'unsaved');
    const state = await page.evaluate(async (item) => {
      const { itemStore, jumpToItem, noteStore } = window.stores;
      itemStore.viewMode = 'calendar';
      itemStore.searchText = '猫';
      itemStore.filterTagIds.add('t1');
      itemStore.focus = { label: '1月5日', overlay: { createdFrom: 1, createdTo: 2 } };
      await jumpToItem(item);
      return {
        note: noteStore.note, mode: itemStore.viewMode, section: itemStore.section.type, focus: itemStore.focus,
        selected: [...itemStore.selected], focusedId: itemStore.focusedId,
      };
    }, trashed);
    assert.deepEqual(state, {
      note: null, mode: 'grid', section: 'trash', focus: null, selected: ['p'], focusedId: 'p',
    });
    assert.deepEqual(await callNames(page), ['note_write', 'items_query']);
    assert.deepEqual((await hostCalls(page, 'items_query'))[0].args.filter, { inTrash: true });
  });

  test('a note opens in the editor; the list view stays the list view', async () => {
    const { page } = await open({ replies: { items_query: { ok: itemPage(['x']) } } });
    const state = await page.evaluate(async ([note, other]) => {
      const { itemStore, jumpToItem, noteStore } = window.stores;
      await jumpToItem(note);
      const opened = noteStore.note?.id;
      await noteStore.reset();
      itemStore.viewMode = 'list';
      await jumpToItem(other);
      return [opened, itemStore.viewMode, itemStore.section.type];
    }, [NOTE, itemView('x')]);
    assert.deepEqual(state, ['n1', 'list', 'all']);
  });
});

describe('reveal', () => {
  test('a failed reveal shows its failure', async () => {
    const { page } = await open({ replies: { item_reveal: { error: { code: 'library', message: '表示できません: x' } } } });
    await page.evaluate(() => window.stores.revealItem('i1'));
    assert.equal(await page.evaluate(() => window.stores.itemStore.notice), '表示できません: x');
    assert.deepEqual((await hostCalls(page, 'item_reveal'))[0].args, { id: 'i1' });
  });

  for (const [platform, label] of [
    ['Linux x86_64', 'ファイルマネージャーで表示'], ['MacIntel', 'Finder で表示'], ['Win32', 'エクスプローラーで表示'],
  ]) {
    test(`the reveal label on ${platform}`, async () => {
      const { page } = await open({ platform });
      assert.equal(await page.evaluate(() => window.lib.revealLabel()), label);
    });
  }
});
