// The real desktop program, started by WebKitWebDriver under a private Xvfb.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  dragFilesOntoWindow, focusDialog, invoke, launchProgram, openSession, programEnvironment, removeFolder,
  saveDrawnScreenshot, scratchFolder, sleep, stopProgram, waitUntil, xdotool,
} from './harness.mjs';

// A 2 × 2 PNG: what a thumbnail file looks like to the page.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP4z8Dwn4GBgYGJAQoAHvQB/ZSL0vUAAAAASUVORK5CYII=',
  'base64');

// Loads an image URL in the page: its width, or null when the load failed.
function loadImage(session, url) {
  return session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const image = new Image();
     image.onload = () => done(image.naturalWidth);
     image.onerror = () => done(null);
     image.src = arguments[0];`,
    url);
}

function convertFileSrc(session, path) {
  return session.executeScript('return window.vespolin.convertFileSrc(arguments[0])', path);
}

describe('vespolin under WebDriver', () => {
  let run;
  let session;
  let environment;
  const outputFolder = process.env.VESPOLIN_E2E_OUT ?? scratchFolder('vespolin-e2e-out-');

  before(async () => {
    run = await launchProgram('vespolin-e2e-');
    ({ session, environment } = run);
  });

  after(async () => {
    await session?.quit().catch(() => {});
    stopProgram(run);
  });

  test('shows the page scheme at the window size, and not a blank window', async () => {
    assert.equal(await session.getCurrentUrl(), 'vespolin://localhost/');
    assert.deepEqual(await session.executeScript('return [innerWidth, innerHeight, document.title]'),
      [1200, 800, 'Vespolin']);
    const colours = await saveDrawnScreenshot(session, environment, join(outputFolder, 'window.png'));
    assert.ok(colours > 1, `the screenshot has ${colours} colour(s)`);
  });

  test('refuses unknown commands and ungranted operations with plain text', async () => {
    assert.deepEqual(await invoke(session, 'no_such_command'),
      { ok: false, error: 'command no_such_command not found' });
    assert.deepEqual(await invoke(session, 'Library_close'),
      { ok: false, error: 'command Library_close not found' });
    const fileUrl = await invoke(session, 'opener:open_url', { url: 'file:///etc/passwd' });
    assert.equal(fileUrl.ok, false);
    assert.equal(typeof fileUrl.error, 'string');
    assert.match(fileUrl.error, /opener:open_url not allowed/);
    assert.deepEqual(await invoke(session, 'clipboard:write_text', { text: 'x' }),
      { ok: false, error: 'clipboard:write_text not allowed: not granted to the page' });
    const bytes = await session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.vespolin.invoke('library_open', new Uint8Array([1, 2, 3])).then(
         (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`);
    assert.equal(bytes.ok, false);
    assert.match(bytes.error, /^invalid args `path` for command `library_open`: .*bytes payload/);
    const noMessage = await invoke(session, 'dialog:message', {});
    assert.deepEqual(noMessage,
      { ok: false, error: 'invalid args for command `dialog:message`: missing required key message' });
  });

  test('answers message and yes/no dialogs when the user does', async () => {
    const pressReturnIn = async (title) => {
      await focusDialog(environment, title);
      await xdotool(environment, 'key', 'Return');
    };
    const [asked] = await Promise.all([
      invoke(session, 'dialog:ask', { title: '確認テスト', message: '<b>削除</b>しますか？', kind: 'warning' }),
      pressReturnIn('確認テスト'),
    ]);
    assert.deepEqual(asked, { ok: true, value: true });
    const [told] = await Promise.all([
      invoke(session, 'dialog:message', { title: 'お知らせテスト', message: '完了しました' }),
      pressReturnIn('お知らせテスト'),
    ]);
    assert.deepEqual(told, { ok: true, value: null });
  });

  test('runs no inline script but applies inline styles', async () => {
    const result = await session.executeScript(`
      const script = document.createElement('script');
      script.textContent = 'window.inlineScriptRan = true;';
      document.head.append(script);
      const box = document.createElement('div');
      box.setAttribute('style', 'color: rgb(1, 2, 3)');
      document.body.append(box);
      return [window.inlineScriptRan === true, getComputedStyle(box).color];`);
    assert.deepEqual(result, [false, 'rgb(1, 2, 3)']);
  });

  test('never leaves the page and opens no window', async () => {
    assert.equal(await session.executeScript('return window.open("https://example.com/") === null'), true);
    await session.executeScript('location.href = "https://example.com/";');
    await sleep(500);
    assert.equal(await session.getCurrentUrl(), 'vespolin://localhost/');
    assert.equal((await session.getAllWindowHandles()).length, 1);
  });

  test('serves library files through local-file URLs, and nothing else', async (t) => {
    const scratch = scratchFolder('vespolin-e2e-files-');
    t.after(() => removeFolder(scratch));
    const outside = join(scratch, 'outside.png');
    writeFileSync(outside, PNG);
    assert.equal(await loadImage(session, await convertFileSrc(session, outside)), null);

    const libraryPath = join(scratch, '写真 ライブラリ.vespolin');
    const created = await invoke(session, 'library_create', { path: libraryPath });
    assert.equal(created.ok, true, JSON.stringify(created));
    const thumbnail = join(libraryPath, 'thumbs', '01j0000000000000000000000a.webp');
    writeFileSync(thumbnail, PNG);
    assert.equal(await loadImage(session, await convertFileSrc(session, thumbnail)), 2);
    // The page asks for a rewritten thumbnail again under a new query; the file is the same.
    assert.equal(await loadImage(session, `${await convertFileSrc(session, thumbnail)}?v=3`), 2);
    writeFileSync(join(libraryPath, 'files-old.png'), PNG);
    assert.equal(await loadImage(session, await convertFileSrc(session, join(libraryPath, 'files-old.png'))), null);
    assert.equal(await loadImage(session, await convertFileSrc(session, join(libraryPath, 'vespolin.json'))), null);
    assert.deepEqual(await invoke(session, 'library_close'), { ok: true, value: null });
    assert.equal(existsSync(join(libraryPath, '.lock')), false);
  });

  test('delivers dropped files to drag-drop listeners with their paths', async (t) => {
    const scratch = scratchFolder('vespolin-e2e-drop-');
    t.after(() => removeFolder(scratch));
    const dropped = join(scratch, 'ドロップ テスト.txt');
    writeFileSync(dropped, 'dropped');
    await session.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.dragEvents = [];
      window.vespolin.listen('drag-drop', (event) => window.dragEvents.push(event)).then(() => done());`);

    await dragFilesOntoWindow(environment, [dropped]);

    await session.wait(() => session.executeScript(
      'return window.dragEvents.some((event) => event.type === "drop")'), 10000);
    const events = await session.executeScript('return window.dragEvents');
    const types = events.map((event) => event.type);
    assert.equal(types[0], 'enter');
    assert.ok(types.includes('over'), types.join(','));
    const drop = events.find((event) => event.type === 'drop');
    assert.deepEqual(drop.paths, [dropped]);
    assert.equal(typeof drop.position.x, 'number');
    assert.equal(events.find((event) => event.type === 'enter').paths[0], dropped);
    assert.equal(await session.getCurrentUrl(), 'vespolin://localhost/');
  });

  test('closes the open library with the window, and keeps local storage and the window state', async () => {
    const scratch = scratchFolder('vespolin-e2e-close-');
    const libraryPath = join(scratch, 'closing.vespolin');
    assert.equal((await invoke(session, 'library_create', { path: libraryPath })).ok, true);
    assert.equal(existsSync(join(libraryPath, '.lock')), true);
    await session.executeScript('localStorage.setItem("vespolin-theme", "dark")');
    await session.quit();
    session = null;
    const stateFile = join(run.home, 'config', 'dev.vespolin.app', '.window-state.json');
    await waitUntil(() => existsSync(stateFile) && !existsSync(join(libraryPath, '.lock')),
      'the window state and the library to be saved and closed');
    assert.equal(existsSync(join(libraryPath, '.lock')), false);
    const state = JSON.parse(readFileSync(stateFile, 'utf8'));
    assert.equal(state.main.width, 1200);
    assert.equal(state.main.height, 800);
    const log = readFileSync(join(run.home, 'data', 'dev.vespolin.app', 'logs', 'vespolin.log'), 'utf8');
    assert.match(log, /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[INFO\]\[app::run\] /m);

    // The page reopens the most recent library at start: that one is gone by now.
    removeFolder(scratch);
    session = await openSession(run.driver.url);
    assert.equal(await session.executeScript('return localStorage.getItem("vespolin-theme")'), 'dark');
  });
});

test('a start-up failure ends the program with status 101', () => {
  const home = scratchFolder('vespolin-e2e-nodisplay-');
  try {
    const environment = programEnvironment('', home);
    delete environment.DISPLAY;
    delete environment.WAYLAND_DISPLAY;
    let status = 0;
    let stderr = '';
    try {
      execFileSync(process.env.VESPOLIN_BIN, [], { env: environment, stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (failure) {
      status = failure.status;
      stderr = failure.stderr.toString();
    }
    assert.equal(status, 101);
    assert.match(stderr, /アプリケーションの実行中にエラーが発生しました/);
  } finally {
    removeFolder(home);
  }
});
