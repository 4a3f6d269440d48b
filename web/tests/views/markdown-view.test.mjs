// The Markdown view: how notes render, where their links go, and that hostile Markdown is
// inert: nothing runs, nothing navigates, nothing outside the view changes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from '../support/dist.mjs';
import { hostCalls } from '../support/fake-host.mjs';
import { pageFixture } from '../support/fixture.mjs';
import { mountComponent } from '../support/mount.mjs';

const open = pageFixture(harnessPage);

/** The harness page with a sentinel element outside the view and the view showing `content`. */
async function showMarkdown(content) {
  const opened = await open({ replies: { 'opener:open_url': { ok: null } } });
  const { page } = opened;
  const navigations = [];
  page.on('framenavigated', (frame) => navigations.push(frame.url()));
  page.on('popup', (popup) => navigations.push(`popup ${popup.url()}`));
  await page.evaluate(() => {
    const sentinel = document.createElement('p');
    sentinel.id = 'sentinel';
    sentinel.textContent = 'outside';
    Object.assign(sentinel.style, { position: 'fixed', right: '0', bottom: '0', width: '60px', height: '40px' });
    document.body.append(sentinel);
    window.pageMarker = 'still here';
  });
  navigations.length = 0;
  await mountComponent(page, 'MarkdownView', { content }, { width: 500, height: 400 });
  return { ...opened, navigations };
}

const view = (page) => page.locator('.markdown');

async function openedUrls(page) {
  return (await hostCalls(page, 'opener:open_url')).map((call) => call.args.url);
}

describe('rendering', () => {
  test('a heading with its rule, a single line break, a GFM table and a task list', async () => {
    const { page, faults } = await showMarkdown(
      '# 見出し\n\n一行目\n二行目\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n' +
        '- [x] done\n- [ ] open\n\n`code` ~~gone~~',
    );
    const heading = view(page).locator('h1');
    assert.equal(await heading.textContent(), '見出し');
    assert.equal(await heading.evaluate((h) => getComputedStyle(h).borderBottomStyle), 'solid');
    assert.equal(await view(page).locator('p', { hasText: '一行目' }).locator('br').count(), 1);
    assert.deepEqual(await view(page).locator('td').allTextContents(), ['1', '2']);
    assert.equal(await view(page).locator('table').evaluate((t) => getComputedStyle(t).borderCollapse), 'collapse');
    assert.equal(await view(page).locator('td').first().evaluate((td) => getComputedStyle(td).borderTopWidth), '1px');
    assert.equal(await view(page).locator('input').count(), 0, 'task boxes are no form controls');
    assert.deepEqual(await view(page).locator('li').allTextContents(), ['☑ done', '☐ open']);
    assert.equal(await view(page).locator('del').textContent(), 'gone');
    assert.deepEqual(faults, []);
  });
});

describe('links', () => {
  const LINKS = [
    ['https address', 'https://example.invalid/page', ['https://example.invalid/page']],
    ['http address', 'http://example.invalid/', ['http://example.invalid/']],
    ['anchor of the same text', '#見出し', []],
    ['relative path', 'other/note.md', []],
    ['mail address', 'mailto:someone@example.invalid', []],
    ['upper-case scheme', 'HTTPS://example.invalid/', []],
  ];
  for (const [name, href, opened] of LINKS) {
    test(`a click on a link to a ${name} ${opened.length ? 'opens the browser' : 'does nothing'}`, async () => {
      const { page, faults, navigations } = await showMarkdown(`# 見出し\n\n[リンク](${href})`);
      await view(page).getByRole('link', { name: 'リンク' }).click();
      await page.evaluate(() => new Promise(requestAnimationFrame));
      assert.deepEqual(await openedUrls(page), opened);
      assert.deepEqual(navigations, []);
      assert.equal(await page.evaluate(() => window.pageMarker), 'still here');
      assert.deepEqual(faults, []);
    });
  }

  test('a click on the text inside a link counts as a click on the link', async () => {
    const { page } = await showMarkdown('[**太字の**リンク](https://example.invalid/)');
    await view(page).locator('strong').click();
    assert.deepEqual(await openedUrls(page), ['https://example.invalid/']);
  });
});

// Each renders inert and leaves the page where it is. Scripts would set window.ran; the
// page's policy would also refuse them with a console error, which counts as a fault. The
// one report that is no fault: Chromium reports an event-handler attribute against the
// policy as soon as the sanitiser parses it (in a document of its own, where nothing runs);
// that such attributes never reach the page is checked on the view itself.
const SANITISER_PARSE_REPORT = /^console error: Executing inline event handler violates/;
const HOSTILE = [
  ['a script element', '<script>window.ran = true</script>\n\ntext'],
  ['an onerror attribute', '<img src="missing.png" onerror="window.ran = true">'],
  ['an onclick attribute', '<p onclick="window.ran = true">press</p>'],
  ['a javascript: Markdown link', '[press](javascript:window.ran=true)'],
  ['a javascript: HTML link', '<a href="javascript:window.ran=true">press</a>'],
  ['a data: link', '[press](data:text/html;base64,PHNjcmlwdD53aW5kb3cucmFuPXRydWU8L3NjcmlwdD4=)'],
  [
    'a form with an action and a button',
    '<form action="https://example.invalid/steal" method="post"><input name="q" value="x"><button>press</button>' +
      '<select><option>o</option></select><textarea>t</textarea></form>',
  ],
  [
    'an image map with an area',
    '<img src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=" usemap="#m" width="80" ' +
      'height="80" alt="map"><map name="m"><area shape="rect" coords="0,0,80,80" href="javascript:window.ran=true">' +
      '</map>',
  ],
  // After text, so the parser keeps it in the body instead of moving it to the head.
  ['a style element', 'text\n\n<style>body { display: none !important } #sentinel { color: red !important }</style>'],
  [
    'a fixed overlay',
    '<div style="position: fixed; inset: 0; z-index: 2147483647; background: red">overlay</div>' +
      '<div style="position: absolute; left: -5000px; top: -5000px; width: 10000px; height: 10000px">cover</div>',
  ],
  ['an iframe', '<iframe src="https://example.invalid/"></iframe><iframe srcdoc="<script>parent.ran=1</script>">'],
  [
    'a script inside svg',
    '<svg><script>window.ran = true</script><a href="javascript:window.ran=true">press</a></svg>',
  ],
  [
    'nested Markdown links with HTML entities',
    '[outer [inner](jav&#x61;script&#58;window.ran=true) press](https://example.invalid/)\n\n' +
      '[press](&#106;avascript:window.ran=true) <a href="&#106;avascript:window.ran=true">press</a>',
  ],
];

const REMOVED = 'script, style, iframe, form, input, button, select, textarea, option, object, embed, link, meta, base';

describe('hostile Markdown', () => {
  for (const [name, content] of HOSTILE) {
    test(`${name} is inert`, async () => {
      const { page, faults, navigations } = await showMarkdown(content);
      const sentinel = page.locator('#sentinel');

      assert.equal(await view(page).locator(REMOVED).count(), 0);
      const unsafe = await view(page).evaluate((root) =>
        [...root.querySelectorAll('*')].flatMap((element) =>
          [...element.attributes]
            .filter(
              (a) =>
                a.name.startsWith('on') ||
                /^\s*javascript:/i.test(a.value) ||
                (/^\s*data:/i.test(a.value) && a.name !== 'src'),
            )
            .map((a) => `${element.localName} ${a.name}=${a.value}`),
        ),
      );
      assert.deepEqual(unsafe, []);

      // Press everything there is to press, including the middle of an image map.
      for (const target of await view(page).locator('a, p, img, div, svg').all()) {
        if (await target.isVisible()) await target.click({ force: true, position: { x: 2, y: 2 } });
      }
      await page.evaluate(() => new Promise(requestAnimationFrame));

      assert.equal(await page.evaluate(() => window.ran), undefined);
      assert.deepEqual(navigations, []);
      assert.equal(await page.evaluate(() => window.pageMarker), 'still here');
      for (const url of await openedUrls(page)) assert.match(url, /^https:\/\/example\.invalid\//);
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).display), 'block');
      assert.equal(
        await sentinel.evaluate((element) => getComputedStyle(element).color),
        await page.evaluate(() => getComputedStyle(document.body).color),
      );
      const box = await sentinel.boundingBox();
      const topmost = await page.evaluate(
        ([x, y]) => document.elementFromPoint(x, y)?.id,
        [box.x + box.width / 2, box.y + box.height / 2],
      );
      assert.equal(topmost, 'sentinel', 'nothing of the note covers the page outside the view');
      assert.deepEqual(
        faults.filter((fault) => !SANITISER_PARSE_REPORT.test(fault)),
        [],
      );
    });
  }
});
