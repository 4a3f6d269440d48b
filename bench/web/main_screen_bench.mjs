// Benchmark of the main screen in the real window over a generated library, run by hand after
// a build:
//
//   VESPOLIN_BIN=$PWD/build/vespolin VESPOLIN_JS_MODULES=$PWD/tests/js \
//     [VESPOLIN_BEFORE_BIN=<another build>/vespolin] node bench/web/main_screen_bench.mjs [items=100000] [runs=3]
//
// The library is made once with build/bench/generate_library (kept in the system's temporary
// folder between runs of the script) and opened once, so each start reopens it as the latest
// library. For each run it measures the time from the process's start to the first grid cells
// drawn (with the page's navigation and DOMContentLoaded on the way); the time from a click on
// the library in the welcome screen's recent list to the first cells; the frame intervals of a
// static striped page scrolled at a steady speed in the same window (the floor of drawing a
// scrolled page there), then of the grid scrolled at that speed to the very end (every page
// loaded), both from the page's own requestAnimationFrame timing; and the resident size of the
// program and of its web process after opening and after scrolling. With VESPOLIN_BEFORE_BIN
// the runs alternate between that program and VESPOLIN_BIN, so both meet the same load.
// Prints medians, the targets they are held to and the machine's load average.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  By, invoke, openSession, programEnvironment, removeFolder, scratchFolder, startDisplay, startDriver, until,
} from '../../tests/e2e/harness.mjs';
import { processStartMs, programPid } from '../support/process.mjs';
import { median, percentile } from './support/frames.mjs';

const ITEMS = Number(process.argv[2] ?? 100_000);
const RUNS = Number(process.argv[3] ?? 3);
const SCROLL_PER_FRAME = Number(process.env.SCROLL_PER_FRAME ?? 2000);
const STATIC_PAGE_FRAMES = 600;
const GENERATOR = resolve(process.env.VESPOLIN_BIN, '..', 'bench', 'generate_library');
const PROGRAMS = [
  ...(process.env.VESPOLIN_BEFORE_BIN ? [{ name: 'before', binary: process.env.VESPOLIN_BEFORE_BIN }] : []),
  { name: 'after', binary: process.env.VESPOLIN_BIN },
];
const TARGETS = { start: 1200, opened: 400, scrolled: 600, ratio: 1.15 };

/** Resident size in MB of the program and of the web process it started. */
function residentMb(pid) {
  const rss = (p) => Number(readFileSync(`/proc/${p}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m)[1]) / 1024;
  const children = execFileSync('pgrep', ['-P', String(pid)]).toString().trim().split('\n').map(Number);
  const web = children.find((child) => readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess'));
  return { program: rss(pid), web: web ? rss(web) : 0 };
}

/** In the page: the times (epoch ms) of its navigation, DOMContentLoaded and first frame with grid cells. */
const FIRST_CELLS = `
  const done = arguments[arguments.length - 1];
  const [navigation] = performance.getEntriesByType('navigation');
  const epoch = (time) => performance.timeOrigin + time;
  function frame() {
    if (document.querySelector('.grid .cell')) {
      done({ navigation: epoch(0), contentLoaded: epoch(navigation.domContentLoadedEventEnd), cells: epoch(performance.now()) });
    } else {
      requestAnimationFrame(frame);
    }
  }
  frame();`;

/** In the page: frame intervals while \`scroller\` scrolls steadily; \`stop\` says when to end. */
const SCROLL = `
  function scrollFrames(scroller, stop, done) {
    const intervals = [];
    let last = null;
    function frame(time) {
      if (last !== null) intervals.push(time - last);
      last = time;
      if (stop(intervals.length)) return done(intervals);
      scroller.scrollTop += ${SCROLL_PER_FRAME};
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
  }`;

/** In the page: the grid scrolled until its end stays put for a second; its frame intervals. */
const SCROLL_GRID_TO_END = `${SCROLL}
  const done = arguments[arguments.length - 1];
  const scroller = document.querySelector('.grid');
  let stillFrames = 0;
  let height = 0;
  scrollFrames(scroller, () => {
    const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
    stillFrames = atEnd && scroller.scrollHeight === height ? stillFrames + 1 : 0;
    height = scroller.scrollHeight;
    return stillFrames >= 60;
  }, (intervals) => done(intervals.slice(0, -60)));`;

/** In the page: a static striped page in place of the page's own, scrolled for a number of frames. */
const SCROLL_STATIC_PAGE = `${SCROLL}
  const done = arguments[arguments.length - 1];
  const app = document.getElementById('app');
  const scroller = document.createElement('div');
  scroller.style.cssText = 'position: fixed; inset: 0; overflow-y: auto; background: #fff';
  const stripes = document.createElement('div');
  stripes.style.cssText = 'height: ${(STATIC_PAGE_FRAMES + 10) * SCROLL_PER_FRAME}px; ' +
    'background: repeating-linear-gradient(#fff 0 120px, #dde 120px 240px)';
  scroller.append(stripes);
  app.style.display = 'none';
  document.body.append(scroller);
  scrollFrames(scroller, (frames) => frames >= ${STATIC_PAGE_FRAMES}, (intervals) => {
    scroller.remove();
    app.style.display = '';
    done(intervals);
  });`;

/** One run of `program`: its figures. */
async function measure(driver, program) {
  const session = await openSession(driver.url, { binary: program.binary });
  try {
    const pid = programPid(program.binary);
    const started = processStartMs(pid);
    const shown = await session.executeAsyncScript(FIRST_CELLS);
    const opened = residentMb(pid);

    await (await session.findElement(By.css('.close-library'))).click();
    const recent = await session.wait(until.elementLocated(By.css('.recent-open')), 10000);
    const clicked = await session.executeScript('return performance.timeOrigin + performance.now()');
    await recent.click();
    const reopened = await session.executeAsyncScript(FIRST_CELLS);

    await session.manage().setTimeouts({ script: 900_000 });
    const floor = await session.executeAsyncScript(SCROLL_STATIC_PAGE);
    const grid = await session.executeAsyncScript(SCROLL_GRID_TO_END);
    return {
      start: shown.cells - started,
      navigation: shown.navigation - started,
      contentLoaded: shown.contentLoaded - shown.navigation,
      reopen: reopened.cells - clicked,
      floorP95: percentile(floor, 0.95),
      gridP95: percentile(grid, 0.95),
      gridMedian: median(grid),
      ratio: percentile(grid, 0.95) / percentile(floor, 0.95),
      frames: grid.length,
      opened,
      scrolled: residentMb(pid),
    };
  } finally {
    await session.quit();
  }
}

/** The medians of one program's runs, with each target marked met or not. */
function report(program, runs) {
  const of = (key) => median(runs.map((run) => run[key]));
  const total = (key) => median(runs.map((run) => run[key].program + run[key].web));
  const mb = (key, part) => median(runs.map((run) => run[key][part])).toFixed(0);
  const held = (value, target) => `${value <= target ? 'met' : 'NOT met'}: ≤ ${target}`;
  return [
    `${program.name} (${program.binary}), medians of ${runs.length}:`,
    `  process start to first grid cells: ${of('start').toFixed(0)} ms (${held(of('start'), TARGETS.start)}); ` +
      `navigation at ${of('navigation').toFixed(0)} ms, DOMContentLoaded ${of('contentLoaded').toFixed(0)} ms after it`,
    `  recent library clicked to first grid cells: ${of('reopen').toFixed(0)} ms`,
    `  resident after opening: ${total('opened').toFixed(0)} MB (${held(total('opened'), TARGETS.opened)}); ` +
      `program ${mb('opened', 'program')} + web ${mb('opened', 'web')} MB`,
    `  resident after scrolling: ${total('scrolled').toFixed(0)} MB (${held(total('scrolled'), TARGETS.scrolled)}); ` +
      `program ${mb('scrolled', 'program')} + web ${mb('scrolled', 'web')} MB`,
    `  grid scrolled to the end: frame interval p95 ${of('gridP95').toFixed(1)} ms, median ` +
      `${of('gridMedian').toFixed(1)} ms over ${of('frames')} frames; static page p95 ${of('floorP95').toFixed(1)} ms; ` +
      `p95 ÷ static p95 ${of('ratio').toFixed(2)} (${held(of('ratio'), TARGETS.ratio)})`,
  ].join('\n');
}

const library = join(tmpdir(), `vespolin-bench-main-screen-${ITEMS}.vespolin`);
if (!existsSync(library)) {
  console.log(`generating ${ITEMS} items into ${library}`);
  execFileSync(GENERATOR, [library, String(ITEMS)], { stdio: 'inherit' });
}

const loadBefore = loadavg();
const display = await startDisplay();
const home = scratchFolder('vespolin-bench-main-screen-');
const driver = await startDriver(programEnvironment(display.display, home));
const runs = new Map(PROGRAMS.map((program) => [program, []]));
try {
  // Once, so that every start below reopens it as the latest library.
  const first = await openSession(driver.url);
  const opened = await invoke(first, 'library_open', { path: library });
  if (!opened.ok) throw new Error(JSON.stringify(opened.error));
  await first.quit();

  for (let run = 0; run < RUNS; run++) {
    for (const program of PROGRAMS) {
      const figures = await measure(driver, program);
      runs.get(program).push(figures);
      console.log(`run ${run + 1} ${program.name}: start ${figures.start.toFixed(0)} ms, ` +
        `reopen ${figures.reopen.toFixed(0)} ms, scroll p95 ${figures.gridP95.toFixed(1)} ms ÷ ` +
        `static ${figures.floorP95.toFixed(1)} ms over ${figures.frames} frames`);
    }
  }
} finally {
  driver.stop();
  display.stop();
  removeFolder(home);
}

const load = (figures) => figures.map((value) => value.toFixed(1)).join(' ');
console.log(`${ITEMS} items, ${RUNS} runs of each program`);
for (const [program, figures] of runs) console.log(report(program, figures));
console.log(`load average (1, 5, 15 min): ${load(loadBefore)} before, ${load(loadavg())} after`);
