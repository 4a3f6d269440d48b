// Runs the page tests: the test files under the paths given (all of tests/ by default) in a
// few worker processes (support/worker.mjs), each with one browser for all the files it
// takes, the largest files first. There are as many workers as half the cores this process
// may use, at least one. A file that runs longer than FILE_LIMIT_S fails, and a fresh worker
// takes on the files left; a worker that does not stop then is ended. Options of node itself
// (say --test-name-pattern) go to the workers.
import { fork } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const TESTS = fileURLToPath(new URL('.', import.meta.url));
const WORKER = fileURLToPath(new URL('support/worker.mjs', import.meta.url));
const FILE_LIMIT_S = 240;
const STOP_GRACE_S = 30;

function testFiles(paths) {
  const files = paths.flatMap((path) =>
    statSync(path).isDirectory()
      ? readdirSync(path, { recursive: true }).filter((name) => name.endsWith('.test.mjs')).map((name) => join(path, name))
      : [path],
  );
  const size = (file) => statSync(file).size;
  return [...new Set(files.map((file) => resolve(file)))].sort((a, b) => size(b) - size(a));
}

const queue = testFiles(process.argv.length > 2 ? process.argv.slice(2) : [TESTS]);
const workerCount = Math.min(queue.length, Math.max(1, Math.floor(availableParallelism() / 2)));
const finished = [];
let failed = false;

function forwardLines(stream, target, tag) {
  createInterface({ input: stream }).on('line', (line) => target.write(`${tag}${line}\n`));
}

function startWorker(number) {
  const worker = fork(WORKER, [String(FILE_LIMIT_S)], {
    execArgv: [...process.execArgv, '--test-reporter=spec'],
    stdio: ['ignore', 'pipe', 'pipe', 'ipc'],
  });
  forwardLines(worker.stdout, process.stdout, `[${number}] `);
  forwardLines(worker.stderr, process.stderr, `[${number}] `);
  let current = null;
  let tookAFile = false;
  let stopTimer = null;

  function finish(outcome) {
    finished.push({ file: relative(TESTS, current.file), seconds: (Date.now() - current.started) / 1000, outcome });
    if (outcome !== 'ran') failed = true;
    current = null;
  }

  worker.on('message', (message) => {
    if (message === 'over') return finish(`over ${FILE_LIMIT_S} s`);
    clearTimeout(stopTimer);
    if (current) finish('ran');
    const file = queue.shift() ?? null;
    if (file) {
      current = { file, started: Date.now() };
      tookAFile = true;
      stopTimer = setTimeout(() => {
        if (current) finish(`over ${FILE_LIMIT_S} s`);
        worker.kill('SIGKILL');
      }, (FILE_LIMIT_S + STOP_GRACE_S) * 1000);
    }
    return worker.send(file);
  });
  worker.on('exit', (code) => {
    clearTimeout(stopTimer);
    if (current) finish('its worker ended');
    if (code !== 0) failed = true;
    // A worker that ended on a file is replaced; one that could not start leaves its share to the others.
    if (tookAFile && queue.length > 0) startWorker(number);
  });
}

process.on('exit', () => {
  console.log(`\npage test files by time (workers: ${workerCount}, each file at most ${FILE_LIMIT_S} s):`);
  for (const { file, seconds, outcome } of finished.sort((a, b) => b.seconds - a.seconds)) {
    console.log(`${seconds.toFixed(1).padStart(7)} s  ${file}${outcome === 'ran' ? '' : `  (${outcome})`}`);
  }
  if (queue.length > 0) console.log(`not run: ${queue.map((file) => relative(TESTS, file)).join(', ')}`);
  process.exitCode = failed || queue.length > 0 ? 1 : 0;
});

for (let number = 1; number <= workerCount; number += 1) startWorker(number);
