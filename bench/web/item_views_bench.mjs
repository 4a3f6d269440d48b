// Benchmark of the grid and the list over 100,000 items, run by hand after a build:
//
//   node bench/web/item_views_bench.mjs [runs]
//
// The built page (build/web/dist, or VESPOLIN_WEB_DIST) runs in Debian's Chromium with the
// tests' fake host, whose items_query hands out 500 generated pages of 200. For each view
// and run it measures the time from the first page's reply to the frame that first draws
// rows, then scrolls at a steady speed to the very end (every page loaded) and records the
// frame intervals, the pages asked for and the most elements the view ever held. Reports
// medians over the runs.
import { launchBrowser, newPage } from '../../web/tests/support/browser.mjs';
import { builtPage } from '../../web/tests/support/dist.mjs';
import { addFakeHost } from '../../web/tests/support/fake-host.mjs';
import { serve } from '../../web/tests/support/server.mjs';
import { report, scrollFigures, scrollToTheEnd, watchFirstRows } from './support/frames.mjs';

const RUNS = Number(process.argv[2] ?? 3);
const TOTAL = 100_000;
const SCROLL_PER_FRAME = Number(process.env.SCROLL_PER_FRAME ?? 2000);
const LIBRARY = { path: '/bench/写真.vespolin', name: '写真', formatVersion: 1 };

// How each view is reached, scrolled, and its first rows told apart: the grid's from the
// library's first page, the list's from the first page of a new sort by name.
const VIEWS = {
  grid: { scroller: '[role=grid]', firstRow: '[role=gridcell]' },
  list: { scroller: '[role=listbox]', firstRow: '[role=option][data-id^="nameDesc-"]' },
};

/** In the page: items_query answers from generated items; logs the offsets and reply times. */
function generateItems(total) {
  const hostInvoke = window.vespolin.invoke;
  const kinds = ['image', 'note', 'document', 'other'];
  const extensions = ['png', 'md', 'pdf', 'zip'];
  const item = (sort, n) => ({
    id: `${sort}-${n}`,
    displayName: `アイテム ${n}`,
    fileName: `item-${n}.${extensions[n % 4]}`,
    ext: extensions[n % 4],
    kind: kinds[n % 4],
    size: n * 997,
    excerpt: n % 4 === 1 ? `# メモ ${n}\n本文` : null,
    width: null,
    height: null,
    latitude: null,
    longitude: null,
    trashedAt: null,
    importedAt: 1_700_000_000 - n,
    modifiedAt: 1_700_000_000 - n,
    createdAt: 1_700_000_000 - n,
    thumbPath: null,
    tagIds: [],
  });
  window.benchLog = { offsets: [], replies: [] };
  window.vespolin.invoke = (name, args) => {
    if (name !== 'items_query') return hostInvoke(name, args);
    window.benchLog.offsets.push(args.offset);
    const items = [];
    for (let n = args.offset; n < Math.min(total, args.offset + args.limit); n++) items.push(item(args.sort, n));
    return new Promise((resolve) =>
      setTimeout(() => {
        window.benchLog.replies.push(performance.now());
        resolve({ items, total });
      }, 0),
    );
  };
}

/** The time from the reply of the view's first page to the frame that first shows its rows. */
async function firstRowsDelay(page, viewName) {
  if (viewName === 'list') {
    await page.getByTitle('リスト表示').click();
    await page.locator('[role=option]').first().waitFor();
    await page.evaluate(watchFirstRows, VIEWS.list.firstRow);
    await page.getByRole('button', { name: '名前' }).click();
  }
  return page.evaluate(async () => (await window.firstRows) - window.benchLog.replies.at(-1));
}

async function measure(browser, url, viewName) {
  const view = VIEWS[viewName];
  const { context, page, faults } = await newPage(browser);
  await page.setViewportSize({ width: 1200, height: 800 });
  await addFakeHost(page, {
    library_recent: { ok: [{ ...LIBRARY, lastOpenedAt: 1 }] },
    library_open: { ok: LIBRARY },
    tags_list: { ok: [] },
    tag_groups_list: { ok: [] },
    smart_filters_list: { ok: [] },
  });
  await page.addInitScript(generateItems, TOTAL);
  await page.addInitScript(watchFirstRows, VIEWS.grid.firstRow);
  await page.goto(url);
  const firstRows = await firstRowsDelay(page, viewName);
  // The first page is in; the other 499 come while scrolling.
  const scrolled = await page.evaluate(scrollToTheEnd, [view.scroller, SCROLL_PER_FRAME, TOTAL / 200 - 1]);
  await context.close();
  return { firstRows, ...scrollFigures(scrolled), faults };
}

const server = await serve(builtPage());
const browser = await launchBrowser();
try {
  for (const viewName of Object.keys(VIEWS)) {
    const runs = [];
    for (let run = 0; run < RUNS; run++) runs.push(await measure(browser, server.url, viewName));
    const faults = runs.flatMap((run) => run.faults);
    console.log(report(viewName, runs) + (faults.length ? `; page faults: ${faults.join(' | ')}` : ''));
  }
} finally {
  await browser.close();
  await server.close();
}
