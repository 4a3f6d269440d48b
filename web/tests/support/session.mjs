// What the test files of one process share: one browser, its reused tabs (tab.mjs), plain and
// clocked, and a server for each page folder, so a file's first test finds the page's script
// compiled already. A test takes as many tabs of a kind as it opens pages of that kind. A
// process that runs one file closes them after its tests; the page test runner's workers hold
// them across the files they run and close them at the end.
import { launchBrowser } from './browser.mjs';
import { serve } from './server.mjs';
import { reusedTab } from './tab.mjs';

let browser = null;
let tabs = null;
const servers = new Map();
let users = 0;
let held = false;

/**
 * Starts the session if it is not running: resolves with {browser, url} for the page folder
 * `root`, `nextTab(clocked)`, a tab of the kind that the current test has not taken yet, and
 * `endTest()`, which hands the test's tabs back.
 */
export async function joinSession(root) {
  users += 1;
  browser ??= launchBrowser();
  const launched = await browser;
  tabs ??= { plain: { all: [], taken: 0 }, clocked: { all: [], taken: 0 } };
  function nextTab(clocked) {
    const kind = tabs[clocked ? 'clocked' : 'plain'];
    kind.taken += 1;
    return (kind.all[kind.taken - 1] ??= reusedTab(launched, { clocked }));
  }
  function endTest() {
    for (const kind of Object.values(tabs)) kind.taken = 0;
  }
  if (!servers.has(root)) servers.set(root, serve(root));
  return { browser: launched, url: (await servers.get(root)).url, nextTab, endTest };
}

/** A file is done with the session: the last one closes it unless it is held. */
export async function leaveSession() {
  users -= 1;
  if (users === 0 && !held) await closeSession();
}

/** Keeps the session open after each file, until `closeSession`. */
export function holdSession() {
  held = true;
}

export async function closeSession() {
  const [closing, serving] = [browser, [...servers.values()]];
  [browser, tabs] = [null, null];
  servers.clear();
  await (await closing)?.close();
  await Promise.all(serving.map(async (server) => (await server).close()));
}
