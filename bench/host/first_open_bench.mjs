// Benchmark of the first open of a library that this program made and filled, run by hand after
// a build (as root, since it drops the page cache):
//
//   VESPOLIN_BIN=$PWD/build/vespolin VESPOLIN_JS_MODULES=$PWD/tests/js \
//     node bench/host/first_open_bench.mjs <Eagle.library> [runs=3]
//
// (The importer benchmark leaves an Eagle library of 5,000 photos in the benchmark data folder.)
// Each run makes two libraries with the program, both by library_create: one filled by
// items_import of the Eagle library's photos through the page, one by lodestow (the one beside
// the program). Then, with the page cache dropped, a new process opens each for the first time:
// the time library_open takes to answer, and how much the program read from the disk meanwhile
// (/proc/<pid>/io), which shows whether it read the items' files again. With
// VESPOLIN_BASELINE_BIN set, every run measures that program first and then VESPOLIN_BIN.
// Prints medians and the load average.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import {
  invoke, openSession, programEnvironment, removeFolder, scratchFolder, startDisplay, startDriver,
} from '../../tests/e2e/harness.mjs';
import { median } from '../web/support/frames.mjs';

const EAGLE = process.argv[2];
const RUNS = Number(process.argv[3] ?? 3);
if (!EAGLE) throw new Error('usage: first_open_bench.mjs <Eagle.library> [runs]');

const programs = [process.env.VESPOLIN_BASELINE_BIN, process.env.VESPOLIN_BIN].filter(Boolean);

/** The photo of every item folder of the Eagle library. */
function eaglePhotos() {
  const images = join(EAGLE, 'images');
  return readdirSync(images).map((folder) => {
    const file = readdirSync(join(images, folder)).find((name) => name !== 'metadata.json' &&
      !name.includes('_thumbnail.'));
    return join(images, folder, file);
  });
}

/** Bytes the newest process of `program` has read from the disk. */
function readBytes(program) {
  const pid = execFileSync('pgrep', ['-n', '-f', `^${program} `]).toString().trim();
  return Number(readFileSync(`/proc/${pid}/io`, 'utf8').match(/^read_bytes:\s+(\d+)/m)[1]);
}

/** Runs `work` with a session of a new process of `program`. */
async function withProgram(display, program, work) {
  const home = scratchFolder('vespolin-bench-first-open-');
  const driver = await startDriver(programEnvironment(display.display, home));
  try {
    const session = await openSession(driver.url, { binary: program });
    await session.manage().setTimeouts({ script: 1_800_000 });
    const result = await work(session);
    await session.quit();
    return result;
  } finally {
    driver.stop();
    removeFolder(home);
  }
}

async function ok(session, name, args) {
  const reply = await invoke(session, name, args);
  if (!reply.ok) throw new Error(`${name}: ${JSON.stringify(reply.error)}`);
  return reply.value;
}

/** Makes the two libraries with `program` in `folder`. */
async function makeLibraries(display, program, folder) {
  const imported = join(folder, 'imported.vespolin');
  const migrated = join(folder, 'migrated.vespolin');
  await withProgram(display, program, async (session) => {
    await ok(session, 'library_create', { path: imported });
    await ok(session, 'items_import', { paths: eaglePhotos() });
    await ok(session, 'library_create', { path: migrated });
    await ok(session, 'library_close', {});
  });
  execFileSync(join(dirname(program), 'lodestow'), [EAGLE, migrated], { stdio: 'ignore' });
  return { imported, migrated };
}

/** The first open of `library` by a new process of `program`, with a cold page cache. */
function firstOpen(display, program, library) {
  return withProgram(display, program, async (session) => {
    execFileSync('sh', ['-c', 'sync; echo 3 > /proc/sys/vm/drop_caches']);
    const before = readBytes(program);
    const start = Date.now();
    await ok(session, 'library_open', { path: library });
    return { ms: Date.now() - start, mb: (readBytes(program) - before) / 1e6 };
  });
}

const display = await startDisplay();
const figures = new Map(programs.map((program) => [program, { imported: [], migrated: [] }]));
try {
  for (let run = 0; run < RUNS; run++) {
    for (const program of programs) {
      const folder = scratchFolder('vespolin-bench-first-open-libraries-');
      try {
        const libraries = await makeLibraries(display, program, folder);
        for (const kind of ['imported', 'migrated']) {
          const opened = await firstOpen(display, program, libraries[kind]);
          figures.get(program)[kind].push(opened);
          console.log(`run ${run + 1} ${program} ${kind}: first open ${opened.ms} ms, ` +
            `${opened.mb.toFixed(1)} MB read (load ${loadavg()[0].toFixed(1)})`);
        }
      } finally {
        removeFolder(folder);
      }
    }
  }
} finally {
  display.stop();
}

console.log(`${EAGLE}, ${RUNS} runs, cold page cache (medians); ` +
  `load average ${loadavg().map((value) => value.toFixed(1)).join(' ')}`);
for (const [program, kinds] of figures) {
  for (const [kind, runs] of Object.entries(kinds)) {
    console.log(`${program}, library made by library_create and ${kind === 'imported' ? 'items_import' : 'lodestow'}: ` +
      `first library_open ${median(runs.map((run) => run.ms)).toFixed(0)} ms, ` +
      `${median(runs.map((run) => run.mb)).toFixed(1)} MB read from the disk`);
  }
}
