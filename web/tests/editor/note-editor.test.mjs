// The note editor: what it is built of, saving through the note store, its keys (with the
// search panel open and during an input-method composition), reads that come back late,
// and the failures a user must see.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { mountComponent } from '../support/mount.mjs';
import { itemView } from '../support/records.mjs';
import { storesFixture } from '../support/stores.mjs';

const openStores = storesFixture();

const note = (id, ext = 'md') =>
  itemView(id, { displayName: id, fileName: `${id}.${ext}`, ext, kind: ext === 'md' ? 'note' : 'other' });

const WRITE_FAILED = { error: { code: 'io', message: 'ファイルを書き込めません: 容量不足' } };

/** The editor mounted and opened on `record`, whose text is `text`; resolves once it can be typed in. */
async function editNote({ record = note('n1'), text = '', replies = {}, clock = true, platform } = {}) {
  const opened = await openStores({
    clock,
    platform,
    replies: {
      note_read: { ok: text },
      note_write: { ok: null },
      items_query: { ok: { items: [], total: 0 } },
      ...replies,
    },
  });
  await mountComponent(opened.page, 'NoteEditor');
  await opened.page.evaluate((item) => window.stores.noteStore.open(item), record);
  await opened.page.locator('.cm-content:focus').waitFor();
  return opened;
}

const documentText = (page) =>
  page.locator('.cm-line').evaluateAll((lines) => lines.map((line) => line.textContent).join('\n'));
const writes = async (page) => (await hostCalls(page, 'note_write')).map((call) => call.args);
// One task of the page later, when every reply already given has been applied. (A message
// task, since the page clock holds timers and animation frames.)
const settle = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      }),
  );
const openNoteId = (page) => page.evaluate(() => window.stores.noteStore.note?.id ?? null);

describe('what the editor is made of', () => {
  test('Markdown highlighting and its placeholder for md only; plain text for anything else', async () => {
    const markdown = await editNote();
    assert.equal(await markdown.page.locator('.cm-placeholder').textContent(), 'ここに Markdown を書く…');
    await markdown.page.keyboard.type('# 見出し');
    const heading = markdown.page.locator('.cm-line span').first();
    assert.equal(await heading.evaluate((span) => getComputedStyle(span).fontWeight), '700');

    const plain = await editNote({ record: note('t1', 'txt') });
    assert.equal(await plain.page.locator('.cm-placeholder').textContent(), 'ここにテキストを書く…');
    await plain.page.keyboard.type('# 見出し');
    assert.equal(await plain.page.locator('.cm-line span').count(), 0, 'no highlighting of plain text');
  });

  test('no basic set-up parts: no gutters, active line, bracket closing or completion list', async () => {
    const { page, faults } = await editNote({ text: 'line\n' });
    assert.equal(await page.locator('.cm-gutters, .cm-activeLine, .cm-foldGutter').count(), 0);
    await page.keyboard.press('Control+End');
    await page.keyboard.type('(<di');
    assert.equal(await documentText(page), 'line\n(<di');
    assert.equal(await page.locator('.cm-tooltip-autocomplete').count(), 0);
    assert.deepEqual(faults, []);
  });

  test('the editor takes its colours from the page theme and follows a change of it', async () => {
    const { page } = await editNote({ text: 'text' });
    const colours = () =>
      page.evaluate(() => {
        const style = (element) => getComputedStyle(element).backgroundColor;
        return { editor: style(document.querySelector('.cm-editor')), page: style(document.body) };
      });
    const light = await colours();
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    const dark = await colours();
    assert.equal(light.editor, light.page);
    assert.equal(dark.editor, dark.page);
    assert.notEqual(dark.editor, light.editor);
  });

  test('Mod+F opens the search panel at the top with its Japanese texts', async () => {
    const { page } = await editNote({ text: 'abc abc' });
    await page.keyboard.press('Control+f');
    const panel = page.locator('.cm-panels-top .cm-search');
    await panel.waitFor();
    assert.equal(await panel.locator('input[name=search]').getAttribute('placeholder'), '検索');
    assert.equal(await panel.locator('input[name=replace]').getAttribute('placeholder'), '置換');
    assert.deepEqual(await panel.locator('button.cm-button').allTextContents(), [
      '次へ',
      '前へ',
      'すべて',
      '置換',
      'すべて置換',
    ]);
    const labels = ['大文字小文字を区別', '正規表現', '単語単位'];
    assert.deepEqual(await panel.locator('label').allTextContents(), labels);
    assert.equal(await panel.locator('[name=close]').getAttribute('aria-label'), '閉じる');
  });

  test('Markdown keys: Enter continues a list, Tab indents two spaces, a pasted URL links the selection', async () => {
    const { page } = await editNote({ text: '- first' });
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('second');
    await page.keyboard.press('Tab');
    assert.equal(await documentText(page), '- first\n  - second');

    await page.keyboard.press('Control+a');
    await page.keyboard.type('word');
    await page.keyboard.press('Shift+Home');
    await page.locator('.cm-content').evaluate((content) => {
      const data = new DataTransfer();
      data.setData('text/plain', 'https://example.invalid/');
      content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    assert.equal(await documentText(page), '[word](https://example.invalid/)');
  });
});

describe('saving', () => {
  test('typing writes once, 1000 ms after the last change', async () => {
    const { page } = await editNote();
    await page.keyboard.type('hello');
    await page.clock.runFor(999);
    assert.deepEqual(await writes(page), []);
    await page.clock.runFor(1);
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'hello' }]);
  });

  test('Mod+S writes at once with either modifier, and the timer then writes nothing more', async () => {
    for (const platform of ['MacIntel', 'Linux x86_64']) {
      const { page } = await editNote({ platform });
      await page.keyboard.type('a');
      await page.keyboard.press('Control+s');
      await page.keyboard.type('b');
      await page.keyboard.press('Meta+s');
      assert.deepEqual(await writes(page), [
        { id: 'n1', content: 'a' },
        { id: 'n1', content: 'ab' },
      ]);
      await page.clock.runFor(2000);
      assert.equal((await writes(page)).length, 2);
    }
  });

  test('the window losing the focus writes the pending text', async () => {
    const { page } = await editNote();
    await page.keyboard.type('x');
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'x' }]);
  });

  test('a failed save is shown with its message until a later write succeeds', async () => {
    const { page } = await editNote({ replies: { note_write: WRITE_FAILED } });
    await page.keyboard.type('kept');
    await page.keyboard.press('Control+s');
    const alert = page.getByRole('alert');
    assert.equal(await alert.textContent(), `保存できませんでした: ${WRITE_FAILED.error.message}`);

    await setReply(page, 'note_write', { ok: null });
    await page.keyboard.type('!');
    await page.clock.runFor(1000);
    await alert.waitFor({ state: 'detached' });
    assert.deepEqual((await writes(page)).at(-1), { id: 'n1', content: 'kept!' });
  });
});

describe('the window regaining the focus', () => {
  const focusWindow = (page) => page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));

  test('a file changed by another program meanwhile is edited from then on', async () => {
    const { page } = await editNote({ text: 'old' });
    await page.keyboard.type('mine ');
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    await setReply(page, 'note_read', { ok: 'changed outside' });
    await focusWindow(page);
    await page.waitForFunction(() => document.querySelector('.cm-content')?.textContent === 'changed outside');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('!');
    await page.clock.runFor(1000);
    assert.deepEqual(await writes(page), [
      { id: 'n1', content: 'mine old' },
      { id: 'n1', content: 'changed outside!' },
    ]);
  });

  test('a file as the editor shows it, line ends aside, keeps the editor with its cursor', async () => {
    const { page } = await editNote({ text: 'one\r\ntwo' });
    await page.keyboard.press('Control+End');
    await page.locator('.cm-editor').evaluate((editor) => (editor.dataset.before = 'yes'));
    await focusWindow(page);
    await page.waitForFunction(() => window.fakeHost.calls.filter((call) => call.name === 'note_read').length === 2);
    await settle(page);
    await page.keyboard.type('!');
    assert.equal(await page.locator('.cm-editor').getAttribute('data-before'), 'yes');
    assert.equal(await documentText(page), 'one\ntwo!');
  });

  test('text that is not written yet stays in the editor, and the file is not read', async () => {
    const { page } = await editNote({ text: 'old', replies: { note_write: WRITE_FAILED } });
    await page.keyboard.type('unsaved ');
    await page.keyboard.press('Control+s');
    await setReply(page, 'note_read', { ok: 'changed outside' });
    await focusWindow(page);
    await settle(page);
    assert.equal((await hostCalls(page, 'note_read')).length, 1);
    assert.equal(await documentText(page), 'unsaved old');
  });
});

describe('keys', () => {
  test('Escape in the open search panel closes the panel only; the next closes the note and reloads', async () => {
    const { page } = await editNote();
    await page.keyboard.type('text');
    await page.keyboard.press('Control+f');
    await page.locator('.cm-search [name=search]:focus').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.cm-search').count(), 0);
    assert.equal(await openNoteId(page), 'n1');

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.stores.noteStore.note === null);
    assert.deepEqual(await writes(page), [{ id: 'n1', content: 'text' }]);
    assert.equal((await hostCalls(page, 'items_query')).length, 1);
  });

  test('keys of an input-method composition do nothing: Escape cancels the conversion only', async () => {
    const { page } = await editNote();
    await page.keyboard.type('かな');
    const prevented = await page.locator('.cm-content').evaluate((content) =>
      [
        { key: 'Escape', isComposing: true },
        { key: 'Escape', keyCode: 229 },
        { key: 's', ctrlKey: true, isComposing: true },
        { key: 'e', ctrlKey: true, keyCode: 229 },
      ].map((init) => {
        const press = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
        content.dispatchEvent(press);
        return press.defaultPrevented;
      }),
    );
    assert.deepEqual(prevented, [false, false, false, false]);
    assert.equal(await openNoteId(page), 'n1');
    assert.deepEqual(await writes(page), []);
    assert.equal(await page.evaluate(() => window.stores.quickPreviewState.visible), false);
  });

  const PREVIEW_KEYS = [
    ['MacIntel', 'Meta+e', true],
    ['MacIntel', 'Control+e', false],
    ['Linux x86_64', 'Control+e', true],
    ['Linux x86_64', 'Meta+e', false],
  ];
  for (const [platform, key, previews] of PREVIEW_KEYS) {
    test(`${key} on ${platform} ${previews ? 'writes and shows the preview' : 'is left to the editor'}`, async () => {
      const { page } = await editNote({ platform, text: 'abc\ndef' });
      await page.keyboard.type('x');
      await page.keyboard.press(key);
      await settle(page);
      assert.equal(await page.evaluate(() => window.stores.quickPreviewState.visible), previews);
      assert.equal((await writes(page)).length, previews ? 1 : 0);
      if (platform === 'MacIntel' && !previews) {
        await page.keyboard.type('!');
        assert.equal(await documentText(page), 'xabc!\ndef', 'Control+E moves to the end of the line');
      }
    });
  }
});

describe('opening', () => {
  test('switching notes while the first is still being read shows only the second', async () => {
    const { page } = await editNote({ record: note('n0'), text: 'zero' });
    await setReply(page, 'note_read', { hold: true });
    await page.evaluate((item) => window.stores.noteStore.open(item), note('n1'));
    await waitForParked(page, 'note_read');
    await page.evaluate((item) => window.stores.noteStore.open(item), note('n2'));
    await waitForParked(page, 'note_read', 2);
    assert.equal(await page.locator('.cm-editor').count(), 0, 'the host is empty until the read replies');

    await release(page, 'note_read', { ok: 'second' }, -1);
    await page.locator('.cm-content').waitFor();
    await release(page, 'note_read', { ok: 'first' });
    await settle(page);
    assert.equal(await page.locator('.cm-editor').count(), 1);
    assert.equal(await documentText(page), 'second');
  });

  // Each open operation of the page: the inspector, the palette and the map use openItem, the
  // grid and list openItemById, the links and the calendar jumpToItem.
  for (const how of ['openItem', 'openItemById', 'jumpToItem']) {
    test(`${how} of the open note writes what is pending, then edits the file as another program left it`, async () => {
      const record = note('n1');
      const { page } = await editNote({ record, text: 'old' });
      await page.evaluate((item) => (window.stores.itemStore.items = window.stores.ItemPages.of([item])), record);
      await page.keyboard.type('typed ');
      await setReply(page, 'note_read', { ok: 'changed outside' });
      await setReply(page, 'note_write', { hold: true });
      await page.evaluate(
        ([operation, item]) => void window.stores[operation](operation === 'openItemById' ? item.id : item),
        [how, record],
      );
      await waitForParked(page, 'note_write');
      await settle(page);
      assert.equal((await hostCalls(page, 'note_read')).length, 1, 'no read while the pending text is written');
      await setReply(page, 'note_write', { ok: null });
      await release(page, 'note_write', { ok: null });
      await page.waitForFunction(() => document.querySelector('.cm-content')?.textContent === 'changed outside');
      assert.deepEqual(await writes(page), [{ id: 'n1', content: 'typed old' }]);

      await page.keyboard.press('Control+End');
      await page.keyboard.type('!');
      await page.clock.runFor(1000);
      assert.deepEqual(await writes(page), [
        { id: 'n1', content: 'typed old' },
        { id: 'n1', content: 'changed outside!' },
      ]);
    });
  }

  test('opening the open note while its autosave is written reads the file again once the writes end', async () => {
    const { page } = await editNote({ text: 'old', replies: { note_write: { hold: true } } });
    await page.keyboard.type('typed ');
    await page.clock.runFor(1000);
    await waitForParked(page, 'note_write');
    await setReply(page, 'note_read', { ok: 'changed outside' });
    await page.evaluate((item) => void window.stores.openItem(item), note('n1'));
    await waitForParked(page, 'note_write', 2);
    await release(page, 'note_write', { ok: null });
    await release(page, 'note_write', { ok: null });
    await page.waitForFunction(() => document.querySelector('.cm-content')?.textContent === 'changed outside');
    assert.equal(await page.evaluate(() => window.stores.noteStore.saveState), 'saved');
  });

  test('opening the open note while its text cannot be written keeps the text in the editor', async () => {
    const { page } = await editNote({ text: 'old', replies: { note_write: WRITE_FAILED } });
    await page.keyboard.type('unsaved ');
    await setReply(page, 'note_read', { ok: 'changed outside' });
    await page.evaluate((item) => window.stores.openItem(item), note('n1'));
    await settle(page);
    assert.equal(await documentText(page), 'unsaved old');
    assert.equal((await hostCalls(page, 'note_read')).length, 1);
    assert.equal(await page.getByRole('alert').textContent(), `保存できませんでした: ${WRITE_FAILED.error.message}`);
  });

  test('a note that cannot be read is closed without a reload and its failure shown as a notice', async () => {
    const opened = await openStores({
      replies: { note_read: { error: { code: 'io', message: 'ファイルを読めません' } } },
    });
    const { page } = opened;
    await mountComponent(page, 'NoteEditor');
    await page.evaluate((item) => window.stores.noteStore.open(item), note('n1'));
    await page.waitForFunction(() => window.stores.noteStore.note === null);
    assert.equal(await page.evaluate(() => window.stores.itemStore.notice), 'ファイルを読めません');
    assert.deepEqual(await hostCalls(page, 'items_query'), []);
    assert.equal(await page.locator('.cm-editor').count(), 0);
  });
});
