// A worker of the page test runner (../run.mjs): runs the test files it is handed, one after
// another, each as a suite of its own, in one session (session.mjs). It asks for a file by
// sending 'ready' and stops when it is handed null. A file still running after the time limit
// (seconds, its argument) fails, naming the test it was in; the worker then ends, since that
// test may still hold the session, and says 'over'.
import { describe } from 'node:test';
import { relative } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { closeSession, holdSession } from './session.mjs';

const TESTS = fileURLToPath(new URL('..', import.meta.url));
const limitMs = Number(process.argv[2]) * 1000;

async function end() {
  await closeSession();
  process.channel.unref();
}

holdSession();
process.on('message', async (file) => {
  if (file === null) return end();
  const started = Date.now();
  await describe(relative(TESTS, file), { timeout: limitMs }, () => import(pathToFileURL(file)));
  if (Date.now() - started < limitMs) return process.send('ready');
  process.send('over');
  return end();
});
process.send('ready');
