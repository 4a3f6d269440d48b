// Benchmark of the grid and the list in the real window over a library of 100,000 items,
// run by hand after a build:
//
//   build/bench/generate_library build/bench-data/generated-100000.vespolin 100000   (once)
//   VESPOLIN_BIN=$PWD/build/vespolin VESPOLIN_JS_MODULES=$PWD/tests/js \
//     node bench/web/item_views_window_bench.mjs [library folder]
//
// The library (default build/bench-data/generated-100000.vespolin) is copied to a scratch
// folder and opened by the page. For each view it measures the time from the reply of the
// first page of a new sort to the frame that first shows its rows, then scrolls at a steady
// speed to the end of all 100,000 items, with the frame intervals, the pages asked for and
// the time of the last page's items_query.
import { cpSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { By, invoke, launchProgram, removeFolder, scratchFolder, stopProgram, until } from '../../tests/e2e/harness.mjs';
import { report, scrollFigures, scrollToTheEnd } from './support/frames.mjs';

const SCROLL_PER_FRAME = 2000;
const source = process.argv[2] ?? fileURLToPath(new URL('../../build/bench-data/generated-100000.vespolin', import.meta.url));

/** In the page: logs every items_query with the times of its request and its reply. */
function recordQueries() {
  const host = window.vespolin;
  const hostInvoke = host.invoke.bind(host);
  window.benchLog = { offsets: [], queries: [] };
  host.invoke = (name, args) => {
    const reply = hostInvoke(name, args);
    if (name !== 'items_query') return reply;
    const query = { offset: args.offset, sent: performance.now() };
    window.benchLog.offsets.push(args.offset);
    window.benchLog.queries.push(query);
    return reply.then((value) => {
      query.replied = performance.now();
      return value;
    });
  };
}

/** In the page: `window.firstRows` resolves with the first frame whose first item is no longer the present one. */
function watchNewFirstItem(selector) {
  const firstId = () => document.querySelector(selector)?.dataset.id;
  const before = firstId();
  window.firstRows = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (firstId() === before) return;
      observer.disconnect();
      requestAnimationFrame((frameTime) => resolve(frameTime));
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

const VIEWS = {
  grid: { scroller: '[role=grid]', first: '[role=gridcell] [data-id]', resort: 'sort-select' },
  list: { scroller: '[role=listbox]', first: '[role=option]', resort: 'name-header' },
};

async function measure(session, viewName) {
  const view = VIEWS[viewName];
  if (viewName === 'list') {
    await session.findElement(By.css('[title="リスト表示"]')).click();
    await session.wait(until.elementLocated(By.css(view.first)), 10000);
  }
  await session.executeScript(`(${recordQueries})()`);
  await session.executeScript(`(${watchNewFirstItem})(arguments[0])`, view.first);
  if (view.resort === 'sort-select') {
    await session.executeScript(`
      const select = document.querySelector('select.sort');
      select.value = 'nameAsc';
      select.dispatchEvent(new Event('change'));`);
  } else {
    await session.executeScript(`[...document.querySelectorAll('button')].find((b) => b.textContent === '名前').click();`);
  }
  const firstRows = await session.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.firstRows.then((frame) => done(frame - window.benchLog.queries[0].replied));`);
  const scrolled = await session.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    (${scrollToTheEnd})(arguments[0]).then(done);`, [view.scroller, SCROLL_PER_FRAME, 499]);
  const lastQuery = await session.executeScript(`
    const last = window.benchLog.queries.find((query) => query.offset === 99800);
    return last ? last.replied - last.sent : null;`);
  return { firstRows, lastQuery, ...scrollFigures(scrolled) };
}

const folder = scratchFolder('vespolin-bench-views-');
const library = join(folder, 'bench.vespolin');
cpSync(source, library, { recursive: true });
let run;
try {
  run = await launchProgram('vespolin-bench-views-home-');
  const { session } = run;
  await session.manage().setTimeouts({ script: 15 * 60 * 1000 });
  const opened = await invoke(session, 'library_open', { path: library });
  if (!opened.ok) throw new Error(`the library did not open: ${JSON.stringify(opened.error)}`);
  await invoke(session, 'library_close');
  await session.navigate().refresh();
  await session.wait(until.elementLocated(By.css('[role=gridcell]')), 60000);
  for (const viewName of Object.keys(VIEWS)) {
    const figures = await measure(session, viewName);
    console.log(`${report(viewName, [figures])}; last page's items_query ${figures.lastQuery?.toFixed(1)} ms`);
  }
  await session.quit();
} finally {
  stopProgram(run);
  removeFolder(folder);
}
