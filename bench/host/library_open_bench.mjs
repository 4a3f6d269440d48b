// Benchmark of opening a large library in the real program and asking it at once, run by hand
// after a build:
//
//   VESPOLIN_BIN=$PWD/build/vespolin VESPOLIN_JS_MODULES=$PWD/tests/js \
//     node bench/host/library_open_bench.mjs <library.vespolin> [runs=3] [cold]
//
// (build/bench/generate_library <library.vespolin> 1000000 makes a library of a million items.)
// Each run starts the program afresh, with an empty recent list, and from its page, through the
// command channel, opens the library and asks at once for the first page of the whole library
// as the main screen does (newest first, 200 items), then for the tag list. Once the program is
// idle again it searches three texts of three or more characters, three times each. With "cold"
// the page cache is dropped before each open (this needs root). With VESPOLIN_BASELINE_BIN set,
// every run measures that program first and then VESPOLIN_BIN, on the same library, so that
// both meet the same machine. Prints medians and the load average.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import {
  invoke, openSession, programEnvironment, removeFolder, scratchFolder, sleep, startDisplay, startDriver,
} from '../../tests/e2e/harness.mjs';
import { median } from '../web/support/frames.mjs';

const LIBRARY = process.argv[2];
const RUNS = Number(process.argv[3] ?? 3);
const COLD = process.argv[4] === 'cold';
const SEARCHES = ['rep', '議事録', '77777'];
if (!LIBRARY) throw new Error('usage: library_open_bench.mjs <library.vespolin> [runs] [cold]');

const programs = [process.env.VESPOLIN_BASELINE_BIN, process.env.VESPOLIN_BIN].filter(Boolean);

/** In the page: runs the calls one after another; the milliseconds each took to answer. */
const TIMED_CALLS = `
  const done = arguments[arguments.length - 1];
  (async () => {
    const times = [];
    for (const [name, args] of arguments[0]) {
      const start = performance.now();
      await window.vespolin.invoke(name, args);
      times.push(performance.now() - start);
    }
    return times;
  })().then(done, (error) => done({ error: String(error?.message ?? JSON.stringify(error)) }));`;

async function timedCalls(session, calls) {
  const times = await session.executeAsyncScript(TIMED_CALLS, calls);
  if (times.error) throw new Error(times.error);
  return times;
}

const firstPage = (filter) => ['items_query', { filter, sort: 'importedDesc', limit: 200, offset: 0 }];

/** CPU time in milliseconds the newest process of `program` has used. */
function cpuMs(program) {
  const pid = execFileSync('pgrep', ['-n', '-f', `^${program} `]).toString().trim();
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  return ((Number(fields[11]) + Number(fields[12])) / ticksPerSecond) * 1000;
}

/** Waits until the program spends less than a tenth of a core over a second (its refresh is done). */
async function waitUntilIdle(program) {
  for (let before = cpuMs(program); ; ) {
    await sleep(1000);
    const now = cpuMs(program);
    if (now - before < 100) return;
    before = now;
  }
}

/** One start of `program` in a new process: the figures of one run. */
async function measure(display, program) {
  const home = scratchFolder('vespolin-bench-open-');
  const driver = await startDriver(programEnvironment(display.display, home));
  try {
    const session = await openSession(driver.url, { binary: program });
    await session.manage().setTimeouts({ script: 300_000 });
    if (COLD) execFileSync('sh', ['-c', 'sync; echo 3 > /proc/sys/vm/drop_caches']);
    const [open, query, tags] = await timedCalls(session, [
      ['library_open', { path: LIBRARY }], firstPage({}), ['tags_list', {}]]);
    await waitUntilIdle(program);
    const searches = [];
    for (let round = 0; round < 3; round++) {
      searches.push(...await timedCalls(session, SEARCHES.map((text) => firstPage({ text }))));
    }
    await session.quit();
    return { open, query, openToQuery: open + query, tags, search: median(searches), searches };
  } finally {
    driver.stop();
    removeFolder(home);
  }
}

const display = await startDisplay();
const figures = new Map(programs.map((program) => [program, []]));
try {
  for (const program of programs) {
    // Once, so that every run below meets a library whose one-time backfills have run.
    const home = scratchFolder('vespolin-bench-open-');
    const driver = await startDriver(programEnvironment(display.display, home));
    const session = await openSession(driver.url, { binary: program });
    await session.manage().setTimeouts({ script: 900_000 });
    const opened = await invoke(session, 'library_open', { path: LIBRARY });
    if (!opened.ok) throw new Error(JSON.stringify(opened.error));
    await session.quit();
    driver.stop();
    removeFolder(home);
  }
  for (let run = 0; run < RUNS; run++) {
    for (const program of programs) {
      const figure = await measure(display, program);
      figures.get(program).push(figure);
      console.log(`run ${run + 1} ${program}: open ${figure.open.toFixed(0)} ms, first query ` +
        `${figure.query.toFixed(0)} ms, tags ${figure.tags.toFixed(0)} ms, searches ` +
        `${figure.searches.map((ms) => ms.toFixed(0)).join(' ')} ms (load ${loadavg()[0].toFixed(1)})`);
    }
  }
} finally {
  display.stop();
}

const ms = (runs, key) => `${median(runs.map((figure) => figure[key])).toFixed(0)} ms`;
console.log(`${LIBRARY}, ${RUNS} runs, ${COLD ? 'cold' : 'warm'} page cache (medians); ` +
  `load average ${loadavg().map((value) => value.toFixed(1)).join(' ')}`);
for (const [program, runs] of figures) {
  console.log(`${program}:`);
  console.log(`  library_open: ${ms(runs, 'open')}; then the first items_query: ${ms(runs, 'query')} ` +
    `(open to first page ${ms(runs, 'openToQuery')}); then tags_list: ${ms(runs, 'tags')}`);
  console.log(`  text search of 3+ characters, once idle: ${ms(runs, 'search')}`);
}
