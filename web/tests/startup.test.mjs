// The page shell and the start of the page: theme first, then the most recent library or
// the welcome screen.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { builtPage } from './support/dist.mjs';
import { hostCalls, libraryCalls, release, waitForParked } from './support/fake-host.mjs';
import { pageFixture } from './support/fixture.mjs';
import { libraryReplies } from './support/main-screen.mjs';
import { itemView } from './support/records.mjs';

const open = pageFixture(builtPage);

const PNG_1x1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const RECENTS = [
  { path: '/home/u/写真.vespolin', name: '写真', lastOpenedAt: 1741529107 },
  { path: '/home/u/Work.vespolin', name: 'Work', lastOpenedAt: 1735689599 },
];
const OPENED = { path: '/home/u/写真.vespolin', name: '写真', formatVersion: 1 };

describe('page shell', () => {
  test('the build output is index.html, one style sheet, the start script and the scripts of the editor, the Markdown view and the map', () => {
    const dist = builtPage();
    assert.deepEqual(readdirSync(dist).sort(), ['assets', 'index.html']);
    // By name without the hash: the hashes decide the order of the names.
    const assets = readdirSync(`${dist}/assets`);
    const named = (stem, extension) => {
      const found = assets.filter((name) => new RegExp(`^${stem}-[A-Za-z0-9_-]{8}\\.${extension}$`).test(name));
      assert.equal(found.length, 1, `one ${stem}-*.${extension} among ${assets}`);
      return found[0];
    };
    const style = named('style', 'css');
    const start = named('index', 'js');
    for (const lazy of ['NoteEditor', 'MarkdownView', 'MapView']) named(lazy, 'js');
    assert.equal(assets.length, 5, `nothing else among ${assets}`);

    const html = readFileSync(`${dist}/index.html`, 'utf8');
    assert.match(html, /<html lang="ja">/);
    assert.match(html, /<title>Vespolin<\/title>/);
    assert.match(html, new RegExp(`<script type="module" crossorigin src="/assets/${start}"></script>`));
    assert.match(html, new RegExp(`<link rel="stylesheet" crossorigin href="/assets/${style}">`));
    assert.equal(html.match(/<script|<link/g).length, 2, 'the start script and the style sheet only');
    assert.match(html, /<body>\s*<div id="app"><\/div>\s*<\/body>/);
  });

  test('the page starts with its start script alone and loads the editor, the Markdown view and the map when first shown', async () => {
    const note = itemView('n', { kind: 'note', ext: 'md', fileName: 'n.md', thumbPath: null });
    const { page, faults } = await open({
      replies: libraryReplies({
        items_query: { ok: { items: [note], total: 1 } },
        items_locations: { ok: [] },
        note_read: { ok: '# 見出し' },
      }),
    });
    // The map's tiles are answered here; nothing leaves the machine.
    await page.context().route(/^https:/, (route) => route.fulfill({ body: PNG_1x1, contentType: 'image/png' }));
    const card = page.locator('.grid [data-id="n"]');
    await card.waitFor();
    const scriptStems = () =>
      page.evaluate(() =>
        performance.getEntriesByType('resource').flatMap((entry) => entry.name.match(/\/assets\/(\w+)-[\w-]+\.js$/)?.[1] ?? []),
      );
    assert.deepEqual(await scriptStems(), ['index']);

    await card.click();
    await page.keyboard.press('Space');
    await page.locator('.markdown h1').waitFor();
    await page.keyboard.press('Escape');
    await card.dblclick();
    await page.locator('.cm-editor').waitFor();
    await page.keyboard.press('Escape');
    await page.getByTitle('地図表示 (位置情報付きアイテム)').click();
    await page.locator('.map-view .leaflet-container').waitFor();
    assert.deepEqual(await scriptStems(), ['index', 'MarkdownView', 'NoteEditor', 'MapView']);
    assert.deepEqual(faults, []);
  });

  // [the script that cannot be loaded, how the user first asks for it, what shows instead]
  const UNLOADABLE = [
    ['NoteEditor', (page, card) => card.dblclick(), async (page, card) => card.waitFor()],
    [
      'MapView',
      (page) => page.getByTitle('地図表示 (位置情報付きアイテム)').click(),
      async (page, card) => {
        await card.waitFor();
        assert.equal(await page.getByTitle('グリッド表示').getAttribute('aria-pressed'), 'true');
      },
    ],
    [
      'MarkdownView',
      async (page, card) => {
        await card.click();
        await page.keyboard.press('Space');
      },
      async (page) => assert.equal(await page.locator('.note-box pre').textContent(), '# 見出し'),
    ],
  ];
  for (const [stem, showIt, shownInstead] of UNLOADABLE) {
    test(`a ${stem} script that cannot be loaded is reported in the notice, and the user is not left before a blank`, async () => {
      const note = itemView('n', { kind: 'note', ext: 'md', fileName: 'n.md', thumbPath: null });
      const { page, faults } = await open({
        replies: libraryReplies({ items_query: { ok: { items: [note], total: 1 } }, note_read: { ok: '# 見出し' } }),
      });
      await page.route(new RegExp(`/assets/${stem}-[\\w-]+\\.js$`), (route) => route.abort());
      const card = page.locator('.grid [data-id="n"]');
      await card.waitFor();
      await showIt(page, card);
      const notice = page.locator('.toolbar .notice');
      await notice.waitFor();
      assert.match(await notice.textContent(), /^画面の読み込みに失敗しました: \S/);
      await shownInstead(page, card);
      assert.equal(await page.locator('.cm-editor, .map-view').count(), 0);
      assert.deepEqual(faults.filter((fault) => !fault.includes('net::ERR_FAILED')), []);
    });
  }
});

describe('start-up', () => {
  test('with no recent library the welcome screen shows without an error and nothing is opened', async () => {
    const { page, faults } = await open({ replies: { library_recent: { ok: [] } } });
    await page.getByRole('heading', { name: 'Vespolin' }).waitFor();
    assert.deepEqual((await hostCalls(page)).map((call) => call.name), ['library_recent']);
    assert.equal(await page.getByRole('alert').count(), 0);
    assert.deepEqual(faults, []);
  });

  test('the most recent library is opened and its layout replaces the welcome screen', async () => {
    const { page, faults } = await open({
      replies: { library_recent: { ok: RECENTS }, library_open: { hold: true } },
    });
    // Until the reply comes the welcome screen is usable.
    await waitForParked(page, 'library_open');
    assert.equal(await page.getByRole('button', { name: 'ライブラリを開く…' }).isEnabled(), true);

    await release(page, 'library_open', { ok: OPENED });
    await page.locator('.main-layout').getByText('写真').waitFor();
    assert.equal(await page.getByRole('button', { name: 'ライブラリを開く…' }).count(), 0);
    const calls = await libraryCalls(page);
    assert.deepEqual(calls.map((call) => [call.name, call.args]), [
      ['library_recent', {}],
      ['library_open', { path: '/home/u/写真.vespolin' }],
    ]);
    assert.deepEqual(faults, []);
  });

  test('a recent library that fails to open leaves the welcome screen with the reason and the list', async () => {
    const message = 'Vespolin のライブラリではありません (vespolin.json が見つかりません): /home/u/写真.vespolin';
    const { page, faults } = await open({
      replies: { library_recent: { ok: RECENTS }, library_open: { error: { code: 'library', message } } },
    });
    const alert = page.getByRole('alert');
    await alert.waitFor();
    assert.equal(await alert.textContent(), `前回のライブラリを開けませんでした: ${message}`);
    assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['写真', 'Work']);
    assert.equal(await page.getByRole('button', { name: '新規ライブラリを作成…' }).isEnabled(), true);
    assert.deepEqual(faults, []);
  });

  test('a recent list that cannot be read shows its failure and opens nothing', async () => {
    const message = '設定ディレクトリを解決できません: HOME';
    const { page } = await open({ replies: { library_recent: { error: { code: 'library', message } } } });
    await page.getByRole('alert').waitFor();
    assert.equal(await page.getByRole('alert').textContent(), message);
    assert.deepEqual((await hostCalls(page)).map((call) => call.name), ['library_recent']);
  });
});

describe('theme at start', () => {
  async function pageColours(page) {
    return page.evaluate(() => ({
      theme: document.documentElement.getAttribute('data-theme'),
      background: getComputedStyle(document.body).backgroundColor,
    }));
  }
  const LIGHT = 'rgb(247, 247, 248)';
  const DARK = 'rgb(27, 27, 31)';

  const CASES = [
    // [stored theme, system appearance, data-theme, background]
    [undefined, 'light', null, LIGHT],
    [undefined, 'dark', null, DARK],
    ['dark', 'light', 'dark', DARK],
    ['light', 'dark', 'light', LIGHT],
    ['Dark', 'light', null, LIGHT],
    ['system', 'dark', null, DARK],
  ];
  for (const [stored, colorScheme, theme, background] of CASES) {
    test(`stored ${stored ?? 'nothing'} on a ${colorScheme} system`, async () => {
      const storage = stored === undefined ? {} : { 'vespolin-theme': stored };
      const { page } = await open({ replies: { library_recent: { ok: [] } }, storage, colorScheme });
      assert.deepEqual(await pageColours(page), { theme, background });
    });
  }
});
