// Benchmark of the start of the program after it was killed during the refresh after opening,
// run by hand after a build:
//
//   build/bench/generate_library /tmp/changed.vespolin 20000 files
//   VESPOLIN_BIN=$PWD/build/vespolin VESPOLIN_JS_MODULES=$PWD/tests/js \
//     node bench/host/reopen_after_kill_bench.mjs /tmp/changed.vespolin [runs=6] [file bytes=0] [cold]
//
// Each run copies the library, opens the copy once in the real program (so that the program
// opens it at its next start as the latest library), then gives every item's file new content
// (padded to the given length) and starts the program again: from its start to the first grid
// cells is the first open of a library whose files all changed. The page then asks for its
// first page every 100 ms while the refresh that this open started runs, and the program is
// killed (SIGKILL) after a while (1 to 10 s after the cells, from run to run; KILL_AFTER_MS
// gives others, comma-separated) and started once more: from that start to the first grid cells
// is the open after a kill, followed by 10 s of the same questions. The longest answer shows
// how long a command waits for the refresh's work. With "cold" the page cache is dropped after
// the files were changed (this needs root), as when they were changed long before. With
// VESPOLIN_BASELINE_BIN set, every run measures that program first and then VESPOLIN_BIN, on
// copies made alike. Prints each run, then medians and the load average.
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, readdirSync, utimesSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import {
  invoke, openSession, programEnvironment, removeFolder, scratchFolder, sleep, startDisplay, startDriver,
} from '../../tests/e2e/harness.mjs';
import { processStartMs, programPid } from '../support/process.mjs';
import { median } from '../web/support/frames.mjs';

const LIBRARY = process.argv[2];
const RUNS = Number(process.argv[3] ?? 6);
const FILE_BYTES = Number(process.argv[4] ?? 0);
const COLD = process.argv[5] === 'cold';
// How long the first page is asked for again and again after the open that follows a kill.
const REFRESH_MS = 10_000;
const KILL_AFTER_MS = (process.env.KILL_AFTER_MS ?? '1000,5000,3000,10000,2000,7000').split(',').map(Number);
if (!LIBRARY) throw new Error('usage: reopen_after_kill_bench.mjs <library.vespolin> [runs] [file bytes] [cold]');

const programs = [process.env.VESPOLIN_BASELINE_BIN, process.env.VESPOLIN_BIN].filter(Boolean);

/** In the page: the time (epoch ms) of its first frame with grid cells. */
const FIRST_CELLS = `
  const done = arguments[arguments.length - 1];
  function frame() {
    if (document.querySelector('.grid .cell')) {
      done(performance.timeOrigin + performance.now());
    } else {
      requestAnimationFrame(frame);
    }
  }
  frame();`;

/** In the page: asks for the first page every 100 ms for a while; the longest answer in ms. */
const LONGEST_QUERY = `
  const [query, duration] = arguments;
  const done = arguments[arguments.length - 1];
  (async () => {
    let longest = 0;
    for (const end = performance.now() + duration; performance.now() < end;) {
      const start = performance.now();
      await window.vespolin.invoke(...query);
      longest = Math.max(longest, performance.now() - start);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return longest;
  })().then(done, (error) => done({ error: String(error?.message ?? JSON.stringify(error)) }));`;

const firstPage = ['items_query', { filter: {}, sort: 'importedDesc', limit: 200, offset: 0 }];

/** The longest time the first page took to answer, asked every 100 ms for `duration` ms. */
async function longestQuery(session, duration) {
  const longest = await session.executeAsyncScript(LONGEST_QUERY, firstPage, duration);
  if (longest.error) throw new Error(longest.error);
  return longest;
}

/** Gives every item file of the library new content and a new modification time. */
function changeEveryFile(library) {
  const files = join(library, 'files');
  const later = new Date(Date.now() + 3_600_000);
  for (const id of readdirSync(files)) {
    for (const name of readdirSync(join(files, id))) {
      const file = join(files, id, name);
      writeFileSync(file, `changed content of ${name}`.padEnd(FILE_BYTES, '.'));
      utimesSync(file, later, later);
    }
  }
  if (COLD) execFileSync('sh', ['-c', 'sync; echo 3 > /proc/sys/vm/drop_caches']);
}

/** Starts `program` with its home folder `home` and runs `work` with its session and process id. */
async function withProgram(display, program, home, work) {
  const driver = await startDriver(programEnvironment(display.display, home));
  try {
    const session = await openSession(driver.url, { binary: program });
    await session.manage().setTimeouts({ script: 300_000 });
    return await work(session, programPid(program));
  } finally {
    driver.stop();
  }
}

/** Milliseconds from the start of the process `pid` to the first grid cells of its page. */
async function startToFirstCells(session, pid) {
  return (await session.executeAsyncScript(FIRST_CELLS)) - processStartMs(pid);
}

/** One run of `program`: {changed, killed} in milliseconds from a start to the first grid cells. */
async function measure(display, program, killAfterMs) {
  const home = scratchFolder('vespolin-bench-reopen-home-');
  const folder = scratchFolder('vespolin-bench-reopen-');
  try {
    const library = join(folder, 'library.vespolin');
    cpSync(LIBRARY, library, { recursive: true });
    await withProgram(display, program, home, async (session) => {
      const opened = await invoke(session, 'library_open', { path: library });
      if (!opened.ok) throw new Error(JSON.stringify(opened.error));
      await session.quit();
    });
    changeEveryFile(library);
    let pid = 0;
    const changed = await withProgram(display, program, home, async (session, started) => {
      pid = started;
      const shown = await startToFirstCells(session, pid);
      const longest = await longestQuery(session, killAfterMs);
      execFileSync('kill', ['-KILL', String(pid)]);
      return { shown, longest };
    });
    // Until its parent is gone and it is reaped, the killed process still holds the library's lock.
    while (existsSync(`/proc/${pid}`)) await sleep(50);
    const killed = await withProgram(display, program, home, async (session, restarted) => {
      const shown = await startToFirstCells(session, restarted);
      const longest = await longestQuery(session, REFRESH_MS);
      await session.quit();
      return { shown, longest };
    });
    return { changed: changed.shown, changedLongest: changed.longest, killed: killed.shown, killedLongest: killed.longest };
  } finally {
    removeFolder(folder);
    removeFolder(home);
  }
}

const display = await startDisplay();
const figures = new Map(programs.map((program) => [program, []]));
try {
  for (let run = 0; run < RUNS; run++) {
    const killAfterMs = KILL_AFTER_MS[run % KILL_AFTER_MS.length];
    for (const program of programs) {
      const figure = await measure(display, program, killAfterMs);
      figures.get(program).push(figure);
      console.log(`run ${run + 1} ${program}: every file changed: start to first cells ${figure.changed.toFixed(0)} ms, ` +
        `then the first page within ${figure.changedLongest.toFixed(0)} ms; killed ${killAfterMs} ms after the cells; ` +
        `next start to first cells ${figure.killed.toFixed(0)} ms, then the first page within ` +
        `${figure.killedLongest.toFixed(0)} ms (load ${loadavg()[0].toFixed(1)})`);
    }
  }
} finally {
  display.stop();
}

const ms = (runs, key) => `${median(runs.map((figure) => figure[key])).toFixed(0)} ms`;
console.log(`${LIBRARY}, ${RUNS} runs, files of ${FILE_BYTES} bytes, ${COLD ? 'cold' : 'warm'} page cache ` +
  `(medians); load average ${loadavg().map((value) => value.toFixed(1)).join(' ')}`);
for (const [program, runs] of figures) {
  console.log(`${program}:`);
  console.log(`  every file changed: process start to first grid cells ${ms(runs, 'changed')}; the longest ` +
    `answer to the first page while the refresh runs ${ms(runs, 'changedLongest')}`);
  console.log(`  after a kill during that refresh: process start to first grid cells ${ms(runs, 'killed')}; ` +
    `the longest answer to the first page in the ${REFRESH_MS / 1000} s after ${ms(runs, 'killedLongest')}`);
}
