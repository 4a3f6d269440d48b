// The quick preview: which item it shows, its image and text bodies, its footer, the keys it
// takes before the rest of the page, and reads that come back late.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { callbackCount, mountComponent } from '../support/mount.mjs';
import { itemView, LIBRARY } from '../support/records.mjs';
import { storesFixture } from '../support/stores.mjs';

const openStores = storesFixture();

const NO_DIMENSIONS = { width: null, height: null };
const PHOTO = itemView('photo', {
  displayName: '夕焼け',
  fileName: '夕焼け.jpg',
  ext: 'jpg',
  size: 2 * 1024 * 1024,
  width: 4032,
  height: 3024,
});
const NOTE = itemView('note', {
  displayName: 'メモ',
  fileName: 'メモ.md',
  ext: 'md',
  kind: 'note',
  ...NO_DIMENSIONS,
});
const TEXT = itemView('text', {
  displayName: 'data',
  fileName: 'data.json',
  ext: 'json',
  kind: 'other',
  size: 1536,
  ...NO_DIMENSIONS,
});
const PDF = itemView('pdf', {
  displayName: '資料',
  fileName: '資料.pdf',
  ext: 'pdf',
  kind: 'document',
  size: 512,
  ...NO_DIMENSIONS,
});

const PNG_1x1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const LIBRARY_FILES = '/library-file';

/**
 * Chromium knows no local-file scheme of the desktop host: the page's file URLs become paths
 * under LIBRARY_FILES on the page's own server, where the files at `present` (paths relative
 * to the library) are pictures and any other is missing. Returns the list of the files asked
 * for, relative to the library, which grows as the page asks.
 */
async function serveLibraryFiles(page, present) {
  await page.evaluate((root) => {
    window.vespolin.convertFileSrc = (path) => root + path.split('/').map(encodeURIComponent).join('/');
  }, LIBRARY_FILES);
  const asked = [];
  await page.route(`**${LIBRARY_FILES}/**`, (route) => {
    const path = decodeURIComponent(new URL(route.request().url()).pathname.slice(LIBRARY_FILES.length));
    const file = path.slice(LIBRARY.path.length + 1);
    asked.push(file);
    return present.includes(file) ? route.fulfill({ body: PNG_1x1, contentType: 'image/png' }) : route.fulfill({ status: 404 });
  });
  return asked;
}

/**
 * The preview mounted over loaded `items` with the given focus, selection and open note;
 * every key press that gets past it is recorded in `window.passedKeys`. With `files` given,
 * the library holds those files (serveLibraryFiles).
 */
async function showPreview({ items = [], focusedId = null, selected = [], note = null, replies = {}, files } = {}) {
  const opened = await openStores({ replies: { note_read: { ok: '' }, item_open_external: { ok: null }, ...replies } });
  if (files) opened.askedFiles = await serveLibraryFiles(opened.page, files);
  await opened.page.evaluate(
    ([loaded, focus, chosen, openNote]) => {
      const { itemStore, noteStore, ItemPages } = window.stores;
      itemStore.items = ItemPages.of(loaded);
      itemStore.focusedId = focus;
      for (const id of chosen) itemStore.selected.add(id);
      noteStore.note = openNote;
      window.passedKeys = [];
      window.addEventListener('keydown', (event) => window.passedKeys.push(event.key));
    },
    [items, focusedId, selected, note],
  );
  await mountComponent(opened.page, 'QuickPreview', {}, { callbacks: ['onclose'] });
  return opened;
}

// Chromium knows no local-file scheme of the desktop host: its images fail to load here.
const pageFaults = (faults) => faults.filter((fault) => !fault.includes('ERR_UNKNOWN_URL_SCHEME'));

const frame = (page) => page.getByRole('dialog', { name: 'クイックプレビュー' });
const footerName = (page) => frame(page).locator('.footer .name').textContent();
const closeCount = (page) => callbackCount(page, 'onclose');

describe('target', () => {
  const CASES = [
    ['the open note before the focused item', { note: NOTE, focusedId: 'photo', selected: ['photo'] }, 'メモ'],
    ['the focused item before the selection', { focusedId: 'text', selected: ['photo'] }, 'data'],
    ['the first selected item in list order', { focusedId: 'gone', selected: ['pdf', 'photo'] }, '夕焼け'],
  ];
  for (const [name, state, shown] of CASES) {
    test(name, async () => {
      const { page, faults } = await showPreview({ items: [PHOTO, TEXT, PDF], ...state });
      assert.equal(await footerName(page), shown);
      assert.deepEqual(pageFaults(faults), []);
    });
  }

  test('with nothing loaded focused or selected only the backdrop shows, and a press on it closes', async () => {
    const { page } = await showPreview({ items: [PHOTO], focusedId: 'elsewhere' });
    assert.equal(await frame(page).count(), 0);
    await page.mouse.down({ x: 5, y: 5 });
    assert.equal(await closeCount(page), 1);
  });

  test('a press inside the frame does not close, one on the backdrop around it does', async () => {
    const { page } = await showPreview({ items: [PDF], focusedId: 'pdf' });
    await frame(page).locator('.footer').click();
    assert.equal(await closeCount(page), 0);
    await page.mouse.click(3, 3);
    assert.equal(await closeCount(page), 1);
  });
});

describe('bodies', () => {
  const TRASHED_PHOTO = { ...PHOTO, trashedAt: 1_700_000_500 };
  const photoFile = (folder) => `${folder}/photo/夕焼け.jpg`;
  /** Waits until the picture has loaded or failed from `file`; resolves with whether it loaded. */
  async function pictureAt(page, file) {
    await page.waitForFunction((path) => {
      const image = document.querySelector('img.image');
      return image?.complete && decodeURIComponent(new URL(image.src).pathname).endsWith(path);
    }, file);
    return page.locator('img.image').evaluate((image) => image.naturalWidth > 0);
  }

  test('a photo is the file itself, from files or from the trash, with size and dimensions', async () => {
    for (const [record, folder] of [
      [PHOTO, 'files'],
      [TRASHED_PHOTO, 'trash'],
    ]) {
      const { page, faults, askedFiles } =
        await showPreview({ items: [record], focusedId: 'photo', files: [photoFile(folder)] });
      assert.equal(await pictureAt(page, photoFile(folder)), true);
      assert.deepEqual(askedFiles, [photoFile(folder)]);
      assert.equal(await frame(page).locator('.footer .details').textContent(), '2.0 MB・4032 × 3024');
      assert.deepEqual(await hostCalls(page, 'note_read'), [], 'an image is never read as text');
      assert.deepEqual(pageFaults(faults), []);
    }
  });

  test('a photo not in the folder its record names is looked for once in the other', async () => {
    // record, the folders holding its file, the files asked for in order
    const cases = [
      [TRASHED_PHOTO, ['files'], ['trash', 'files']],
      [PHOTO, ['trash'], ['files', 'trash']],
      [TRASHED_PHOTO, [], ['trash', 'files']],
    ];
    for (const [record, folders, asked] of cases) {
      const label = `${record.trashedAt ? 'trashed' : 'not trashed'}, file in ${folders.join(', ') || 'neither'}`;
      const { page, askedFiles } = await showPreview({ items: [record], focusedId: 'photo', files: folders.map(photoFile) });
      const shown = await pictureAt(page, photoFile(asked.at(-1)));
      // Time for a third try, which must not come.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.deepEqual([shown, askedFiles], [folders.length > 0, asked.map(photoFile)], label);
    }
  });

  test('a note is rendered as Markdown, another text file shown as it is in the monospace font', async () => {
    const replies = { note_read: { ok: '# 題\n\n本文' } };
    const { page } = await showPreview({ items: [NOTE], focusedId: 'note', replies });
    await frame(page).locator('.markdown h1', { hasText: '題' }).waitFor();
    assert.deepEqual((await hostCalls(page, 'note_read')).map((call) => call.args), [{ id: 'note' }]);

    const json = { note_read: { ok: '{"a":\n  1}' } };
    const plain = await showPreview({ items: [TEXT], focusedId: 'text', replies: json });
    const text = frame(plain.page).locator('pre.plain-text');
    assert.equal(await text.textContent(), '{"a":\n  1}');
    assert.equal(await text.evaluate((element) => getComputedStyle(element).whiteSpace), 'pre-wrap');
    assert.equal(await frame(plain.page).locator('.markdown').count(), 0);
    assert.equal(await frame(plain.page).locator('.footer .details').textContent(), '1.5 KB');
  });

  test('an unreadable file shows its extension and opens in the outside app, the preview staying', async () => {
    const FAILED = { error: { code: 'invalid_input', message: '編集できない形式です' } };
    for (const [record, label] of [
      [PDF, '.pdf'],
      [{ ...PDF, ext: '', fileName: '資料' }, '?'],
    ]) {
      const { page, faults } = await showPreview({ items: [record], focusedId: 'pdf', replies: { note_read: FAILED } });
      assert.equal(await frame(page).locator('.extension').textContent(), label);
      await frame(page).getByRole('button', { name: '外部アプリで開く' }).click();
      assert.deepEqual((await hostCalls(page, 'item_open_external')).map((call) => call.args), [{ id: 'pdf' }]);
      assert.equal(await closeCount(page), 0);
      assert.equal(await frame(page).locator('.footer .details').textContent(), '512 B');
      assert.deepEqual(faults, []);
    }
  });

  test('the footer names the item and holds the closing hint; unknown dimensions are left out', async () => {
    const { page } = await showPreview({ items: [{ ...PHOTO, width: 0 }], focusedId: 'photo' });
    assert.equal(await footerName(page), '夕焼け');
    assert.equal(await frame(page).locator('.footer .details').textContent(), '2.0 MB');
    assert.equal(await frame(page).locator('.footer .hint').textContent(), 'Space / Esc で閉じる');
  });
});

describe('reading', () => {
  test('"読み込み中…" until the reply; a late reply for an earlier target is dropped', async () => {
    const held = { note_read: { hold: true } };
    const { page } = await showPreview({ items: [TEXT, NOTE], focusedId: 'text', replies: held });
    await waitForParked(page, 'note_read');
    assert.equal(await frame(page).locator('.loading').textContent(), '読み込み中…');

    await page.evaluate(() => (window.stores.itemStore.focusedId = 'note'));
    await waitForParked(page, 'note_read', 2);
    await release(page, 'note_read', { ok: '# 新しい方' }, -1);
    await frame(page).locator('.markdown h1').waitFor();
    await release(page, 'note_read', { ok: 'old text of the json file' });
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.equal((await frame(page).locator('.markdown').textContent()).trim(), '新しい方');
  });

  test('a new record of the same item is read again, and only the newer reply counts', async () => {
    const held = { note_read: { hold: true } };
    const { page } = await showPreview({ items: [TEXT], focusedId: 'text', replies: held });
    await waitForParked(page, 'note_read');
    await page.evaluate((record) => {
      const { itemStore, ItemPages } = window.stores;
      itemStore.items = ItemPages.of([{ ...record, size: 2048 }]);
    }, TEXT);
    await waitForParked(page, 'note_read', 2);
    await release(page, 'note_read', { ok: 'written later' }, -1);
    await release(page, 'note_read', { ok: 'stale' });
    await page.evaluate(() => new Promise(requestAnimationFrame));
    assert.equal(await frame(page).locator('pre.plain-text').textContent(), 'written later');
    await setReply(page, 'note_read', { ok: 'unused' });
  });
});

describe('keys', () => {
  test('Escape and Space close and go no further; arrows are held back; other keys pass', async () => {
    const { page } = await showPreview({ items: [PDF], focusedId: 'pdf' });
    for (const key of ['Escape', 'Space']) await page.keyboard.press(key);
    for (const key of ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']) await page.keyboard.press(key);
    await page.keyboard.press('a');
    assert.equal(await closeCount(page), 2);
    assert.deepEqual(await page.evaluate(() => window.passedKeys), ['a']);
  });

  test('a held Space repeating does not close again', async () => {
    const { page } = await showPreview({ items: [PDF], focusedId: 'pdf' });
    const prevented = await page.evaluate(() => {
      const repeat = new KeyboardEvent('keydown', { key: ' ', repeat: true, bubbles: true, cancelable: true });
      document.body.dispatchEvent(repeat);
      return repeat.defaultPrevented;
    });
    assert.equal(prevented, true);
    assert.equal(await closeCount(page), 0);
    assert.deepEqual(await page.evaluate(() => window.passedKeys), []);
  });
});
