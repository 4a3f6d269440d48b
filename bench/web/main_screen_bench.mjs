// Benchmark of the main screen in the real window over a generated library, run by hand after
// a build:
//
//   VESPOLIN_BIN=$PWD/build/vespolin VESPOLIN_JS_MODULES=$PWD/tests/js \
//     node bench/web/main_screen_bench.mjs [items=100000] [runs=3]
//
// The library is made once with build/bench/generate_library (kept in the system's temporary
// folder between runs of the script) and opened once, so each start reopens it as the latest
// library. For each run it measures the time from the process's start to the first grid cells
// drawn; the time from a click on the library in the welcome screen's recent list to the first
// cells; the frame intervals while the grid scrolls at a steady speed to the very end (every
// page loaded, from the page's own requestAnimationFrame timing); and the resident size of the
// program and of its web process after opening and after scrolling. Prints medians.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  By, invoke, openSession, programEnvironment, removeFolder, scratchFolder, startDisplay, startDriver, until,
} from '../../tests/e2e/harness.mjs';
import { processStartMs, programPid } from '../support/process.mjs';
import { median, percentile } from './support/frames.mjs';

const ITEMS = Number(process.argv[2] ?? 100_000);
const RUNS = Number(process.argv[3] ?? 3);
const SCROLL_PER_FRAME = Number(process.env.SCROLL_PER_FRAME ?? 2000);
const GENERATOR = resolve(process.env.VESPOLIN_BIN, '..', 'bench', 'generate_library');

/** Resident size in MB of the program and of the web process it started. */
function residentMb(pid) {
  const rss = (p) => Number(readFileSync(`/proc/${p}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m)[1]) / 1024;
  const children = execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').map(Number);
  const web = children.find((child) => readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess'));
  return { program: rss(pid), web: web ? rss(web) : 0 };
}

/** In the page: the time (epoch ms) of the first frame that shows grid cells. */
const FIRST_CELLS = `
  const done = arguments[arguments.length - 1];
  function frame() {
    if (document.querySelector('.grid .cell')) done(performance.timeOrigin + performance.now());
    else requestAnimationFrame(frame);
  }
  frame();`;

/** In the page: scrolls the grid steadily until its end stays put for a second; frame intervals. */
const SCROLL_TO_END = `
  const done = arguments[arguments.length - 1];
  const scroller = document.querySelector('.grid');
  const intervals = [];
  let last = null;
  let stillFrames = 0;
  let height = 0;
  function frame(time) {
    if (last !== null) intervals.push(time - last);
    last = time;
    const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
    stillFrames = atEnd && scroller.scrollHeight === height ? stillFrames + 1 : 0;
    height = scroller.scrollHeight;
    if (stillFrames >= 60) return done({ intervals: intervals.slice(0, -60) });
    scroller.scrollTop += ${SCROLL_PER_FRAME};
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);`;

const library = join(tmpdir(), `vespolin-bench-main-screen-${ITEMS}.vespolin`);
if (!existsSync(library)) {
  console.log(`generating ${ITEMS} items into ${library}`);
  execFileSync(GENERATOR, [library, String(ITEMS)], { stdio: 'inherit' });
}

const display = await startDisplay();
const home = scratchFolder('vespolin-bench-main-screen-');
const driver = await startDriver(programEnvironment(display.display, home));
const figures = { start: [], reopen: [], p95: [], median: [], opened: [], scrolled: [] };
try {
  // Once, so that every start below reopens it as the latest library.
  const first = await openSession(driver.url);
  const opened = await invoke(first, 'library_open', { path: library });
  if (!opened.ok) throw new Error(JSON.stringify(opened.error));
  await first.quit();

  for (let run = 0; run < RUNS; run++) {
    const session = await openSession(driver.url);
    const pid = programPid();
    figures.start.push((await session.executeAsyncScript(FIRST_CELLS)) - processStartMs(pid));
    figures.opened.push(residentMb(pid));

    await (await session.findElement(By.css('.close-library'))).click();
    const recent = await session.wait(until.elementLocated(By.css('.recent-open')), 10000);
    const clicked = await session.executeScript('return performance.timeOrigin + performance.now()');
    await recent.click();
    figures.reopen.push((await session.executeAsyncScript(FIRST_CELLS)) - clicked);

    await session.manage().setTimeouts({ script: 900_000 });
    const scrolled = await session.executeAsyncScript(SCROLL_TO_END);
    figures.p95.push(percentile(scrolled.intervals, 0.95));
    figures.median.push(median(scrolled.intervals));
    figures.scrolled.push(residentMb(pid));
    console.log(`run ${run + 1}: start ${figures.start.at(-1).toFixed(0)} ms, ` +
      `reopen ${figures.reopen.at(-1).toFixed(0)} ms, scroll p95 ${figures.p95.at(-1).toFixed(1)} ms ` +
      `over ${scrolled.intervals.length} frames`);
    await session.quit();
  }
} finally {
  driver.stop();
  display.stop();
  removeFolder(home);
}

const mb = (samples, key) => median(samples.map((sample) => sample[key])).toFixed(0);
console.log(`${ITEMS} items, ${RUNS} runs (medians)`);
console.log(`process start to first grid cells: ${median(figures.start).toFixed(0)} ms`);
console.log(`recent library clicked to first grid cells: ${median(figures.reopen).toFixed(0)} ms`);
console.log(`grid scrolled to the end: frame interval p95 ${median(figures.p95).toFixed(1)} ms, ` +
  `median ${median(figures.median).toFixed(1)} ms`);
console.log(`resident after opening: program ${mb(figures.opened, 'program')} MB + ` +
  `web ${mb(figures.opened, 'web')} MB`);
console.log(`resident after scrolling: program ${mb(figures.scrolled, 'program')} MB + ` +
  `web ${mb(figures.scrolled, 'web')} MB`);
