// Benchmark of the desktop program's command channel, run by hand:
//
//   VESPOLIN_BIN=build/vespolin VESPOLIN_JS_MODULES=tests/js node bench/host/channel_bench.mjs
//
// Measures (median of several runs) the round trip of one invoke of a trivial
// command (500 sequential calls from the page), and the time from the process's
// start to the page's first invoke (when the page's module script has run).
import {
  openSession, programEnvironment, removeFolder, scratchFolder, startDisplay, startDriver,
} from '../../tests/e2e/harness.mjs';
import { processStartMs, programPid } from '../support/process.mjs';
import { median } from '../web/support/frames.mjs';

const RUNS = 5;
const CALLS = 500;

const display = await startDisplay();
const roundTrips = [];
const startups = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const home = scratchFolder('vespolin-bench-');
    const driver = await startDriver(programEnvironment(display.display, home));
    const session = await openSession(driver.url);
    const started = processStartMs(programPid());
    const pageReady = await session.executeScript(`
      const [navigation] = performance.getEntriesByType('navigation');
      return performance.timeOrigin + navigation.domContentLoadedEventStart;`);
    startups.push(pageReady - started);
    const perCall = await session.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const start = performance.now();
        for (let i = 0; i < ${CALLS}; i++) await window.vespolin.invoke('library_close', {});
        done((performance.now() - start) / ${CALLS});
      })();`);
    roundTrips.push(perCall);
    await session.quit();
    driver.stop();
    removeFolder(home);
  }
} finally {
  display.stop();
}
console.log(`invoke round trip: median ${median(roundTrips).toFixed(3)} ms per call ` +
  `(runs: ${roundTrips.map((v) => v.toFixed(3)).join(', ')})`);
console.log(`process start to first invoke: median ${median(startups).toFixed(0)} ms ` +
  `(runs: ${startups.map((v) => v.toFixed(0)).join(', ')})`);
