// Starts what an end-to-end run needs: a private X display, WebKitWebDriver and
// the real program under automation, with its folders in a scratch home.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';

const require = createRequire(join(process.env.VESPOLIN_JS_MODULES ?? '.', 'package.json'));
const { Builder, By, Capabilities, Key, until } = require('selenium-webdriver');

export { By, Key, until };

export const programPath = process.env.VESPOLIN_BIN;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `condition` until it holds; fails after `timeout` ms naming `what` it waited for.
export async function waitUntil(condition, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export function scratchFolder(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Lines of a child's output, as a promise of the first line matching `pattern`.
function waitForLine(stream, pattern, what) {
  return new Promise((resolve, reject) => {
    let buffered = '';
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), 20000);
    stream.on('data', (chunk) => {
      buffered += chunk.toString();
      const match = buffered.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
  });
}

// Xvfb picks a free display itself and tells it on the given descriptor.
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const [, number] = await waitForLine(xvfb.stdout, /^(\d+)\s*$/m, 'Xvfb');
  return { display: `:${number}`, stop: () => xvfb.kill() };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export async function startDriver(environment) {
  const port = await freePort();
  // The driver passes its environment on to the program it starts.
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: environment, stdio: 'ignore' });
  await waitUntilListening(port);
  return { url: `http://127.0.0.1:${port}`, stop: () => driver.kill() };
}

async function waitUntilListening(port) {
  for (let attempt = 0; attempt < 100; attempt++) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not yet listening
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

// The environment of the program: its display and a home of its own, so its
// configuration, data and log folders start empty.
export function programEnvironment(display, home) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    NO_AT_BRIDGE: '1',
    // The web process may still be writing its shader cache while the program exits.
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
}

// A WebDriver session: WebKitWebDriver starts the program with --automation. `browserOptions`
// adds to WebKitGTK's own options, such as `certificates` to trust for a host.
export async function openSession(driverUrl, browserOptions = {}) {
  const capabilities = new Capabilities();
  capabilities.set('webkitgtk:browserOptions', { binary: programPath, args: ['--automation'], ...browserOptions });
  capabilities.setBrowserName('vespolin');
  const session = await new Builder().usingServer(driverUrl).withCapabilities(capabilities).build();
  await session.wait(() => session.executeScript('return document.readyState === "complete" && !!window.vespolin'),
    20000);
  return session;
}

// The program under test with a display and a home of its own, started through
// WebKitWebDriver: {display, home, environment, driver, session}. Whatever started
// is stopped again when a later step fails.
export async function launchProgram(homePrefix, browserOptions = {}) {
  const run = { home: scratchFolder(homePrefix) };
  try {
    run.display = await startDisplay();
    run.environment = programEnvironment(run.display.display, run.home);
    run.driver = await startDriver(run.environment);
    run.session = await openSession(run.driver.url, browserOptions);
    return run;
  } catch (error) {
    stopProgram(run);
    throw error;
  }
}

// Stops the driver and the display of a launched program and removes its home.
// The caller quits its session first.
export function stopProgram(run) {
  run?.driver?.stop();
  run?.display?.stop();
  if (run) removeFolder(run.home);
}

// Calls window.vespolin.invoke in the page: {ok: true, value} or {ok: false, error}.
export function invoke(session, name, args = {}) {
  return session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.vespolin.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    name, args);
}

// Creates the library `library` holding the files `paths`, closes it and reloads the page,
// which then opens it as the most recent library. With `thumbnails` on it first waits until
// every imported item has its thumbnail. Resolves with the imported items.
export async function openLibraryWithFiles(session, library, paths, { thumbnails = false } = {}) {
  const settled = async (reply) => {
    const { ok, value, error } = await reply;
    if (!ok) throw new Error(`command failed: ${JSON.stringify(error)}`);
    return value;
  };
  await settled(invoke(session, 'library_create', { path: library }));
  const { imported } = await settled(invoke(session, 'items_import', {
    paths, options: { exifToModified: false, exifToCreated: false },
  }));
  if (thumbnails) {
    await waitUntil(() => imported.every((item) => existsSync(join(library, 'thumbs', `${item.id}.webp`))),
      'the thumbnails of the imported items', 20000);
  }
  await settled(invoke(session, 'library_close'));
  await session.navigate().refresh();
  return imported;
}

// The program may still be writing its caches while it exits: retry for a while.
export function removeFolder(path) {
  rmSync(path, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

// Resolves once the page has drawn two more frames: everything the page changed
// before the call is then on the screen, not only in the document.
function waitForPaint(session) {
  return session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
}

const execFileAsync = promisify(execFile);

// Runs xdotool on the program's display without holding up the event loop, so
// that the WebDriver requests sent just before still go out.
export async function xdotool(environment, ...args) {
  const { stdout } = await execFileAsync('xdotool', args, { env: environment, timeout: 5000 });
  return stdout;
}

// Where the program's window is on its display: {x, y, width, height} in screen pixels.
// A window of that name that goes between the search and the geometry (BadWindow) is
// looked for again.
export async function programWindowBox(environment) {
  let geometry;
  for (let attempt = 1; geometry === undefined; attempt++) {
    try {
      geometry = await xdotool(environment, 'search', '--onlyvisible', '--name', '^Vespolin$',
        'getwindowgeometry', '--shell');
    } catch (error) {
      if (attempt === 5) throw error;
      await sleep(200);
    }
  }
  const values = Object.fromEntries(geometry.trim().split('\n').map((line) => line.split('=')));
  return { x: Number(values.X), y: Number(values.Y), width: Number(values.WIDTH), height: Number(values.HEIGHT) };
}

// Saves the part `box` of the program's display to the PNG `file` as the screen shows
// it, native menus and dialogs over the window included.
export async function captureScreen(environment, { x, y, width, height }, file) {
  mkdirSync(dirname(file), { recursive: true });
  const crop = `${width}x${height}+${x}+${y}`;
  await execFileAsync('import', ['-silent', '-window', 'root', '-crop', crop, '+repage', file],
    { env: environment, timeout: 10000 });
}

// The page draws itself a little after it has loaded: saves captures of the program's
// window to `file` until one has more than one colour, and returns that count.
export async function saveDrawnScreenshot(session, environment, file) {
  const windowBox = await programWindowBox(environment);
  let colours = 0;
  for (let attempt = 0; attempt < 50 && colours <= 1; attempt++) {
    if (attempt > 0) await sleep(200);
    await waitForPaint(session);
    await captureScreen(environment, windowBox, file);
    colours = Number(execFileSync('identify', ['-format', '%k', file]).toString());
  }
  return colours;
}

// Waits until the program shows the dialog titled `title` and gives it the
// keyboard focus, so that the keys sent next go to it.
export async function focusDialog(environment, title) {
  const exactTitle = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  const deadline = Date.now() + 15000;
  for (;;) {
    try {
      await xdotool(environment, 'search', '--sync', '--onlyvisible', '--name', exactTitle, 'windowfocus', '--sync');
      return;
    } catch (failure) {
      // Not mapped yet, or gone again between the search and the focus.
      if (Date.now() > deadline) throw new Error(`no dialog titled ${title}: ${failure.message}`);
      await sleep(100);
    }
  }
}

/**
 * Gives the keyboard focus to the program's window, then to another program's window (a
 * small file-manager window showing `path`), then back, as a user who goes to another
 * program and returns.
 */
export async function leaveWindowAndComeBack(environment, session, path) {
  const visibleWindow = async (name) =>
    (await xdotool(environment, 'search', '--sync', '--onlyvisible', '--name', name)).split('\n')[0];
  const vespolin = await visibleWindow('^Vespolin$');
  await xdotool(environment, 'windowfocus', vespolin);
  const other = spawn(process.env.VESPOLIN_DRAG_SOURCE, [path, '1300', '100'],
    { env: environment, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    await new Promise((resolve) => other.stdout.once('data', resolve));
    await xdotool(environment, 'windowfocus', await visibleWindow('^drag source$'));
    const focused = () => session.executeScript('return document.hasFocus()');
    await waitUntil(async () => !(await focused()), 'the window to lose the focus');
    await xdotool(environment, 'windowfocus', vespolin);
  } finally {
    other.kill();
  }
}

/**
 * Drags the files at `paths` together from a small file-manager window onto the program's
 * window, with real pointer moves on its display; resolves once the button is released.
 */
export async function dragFilesOntoWindow(environment, paths) {
  const [first, ...more] = paths;
  const source = spawn(process.env.VESPOLIN_DRAG_SOURCE, [first, '1300', '100', ...more],
    { env: environment, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    await new Promise((resolve) => source.stdout.once('data', resolve));
    await sleep(300);
    await xdotool(environment, 'mousemove', '1380', '150', 'mousedown', '1');
    for (const [x, y] of [[1370, 155], [1340, 170], [1200, 250], [900, 350], [600, 400], [590, 405]]) {
      await xdotool(environment, 'mousemove', String(x), String(y));
      await sleep(150);
    }
    await xdotool(environment, 'mouseup', '1');
  } finally {
    // The drop is delivered on the button's release; the source may go once the page has it.
    setTimeout(() => source.kill(), 2000);
  }
}
