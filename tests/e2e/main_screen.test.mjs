// The main screen in the real window: a library created through the desktop's save dialog
// over a file of the same name, files dropped from a file manager, an http URL pasted from
// the clipboard and served on loopback, the item menu of a right-clicked card, and no menu of
// the web view's own outside text fields.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { captureScreen, focusDialog, programWindowBox } from './harness.mjs';
import {
  By, dragOntoWindow, end, gridCell, invoke, Key, outputFolder, sampleFiles, screenshot, shown, sleep, startJourney,
  until, waitForGrid, waitForText, waitUntil, xdotool,
} from './journey.mjs';

let journey;
let server;
let picture;

before(async () => {
  journey = await startJourney('main-screen');
  picture = join(journey.folder, 'served.png');
  execFileSync('convert', ['-size', '64x48', 'xc:#8fc96d', picture]);
  server = createServer((request, response) => {
    if (request.url !== '/%E9%9D%92%E7%A9%BA.png') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'image/png' }).end(readFileSync(picture));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  server?.close();
  await end(journey);
});

const itemNames = async (session) => {
  const { value } = await invoke(session, 'items_query', { filter: {} });
  return value.items.map((item) => item.displayName).sort();
};

/** Puts `text` on the desktop's clipboard; xclip keeps serving it until the next copy. */
async function copyToClipboard(environment, text) {
  const xclip = spawn('xclip', ['-selection', 'clipboard'], { env: environment, stdio: ['pipe', 'ignore', 'ignore'] });
  xclip.stdin.end(text);
  await new Promise((resolve) => xclip.on('exit', resolve));
}

test('a library created over a file of the same name: the save dialog asks nothing of its own', async () => {
  const { session, run } = journey;
  const chosen = join(journey.folder, 'Album');
  writeFileSync(chosen, 'a file that only shares the name');
  await (await shown(session, '.welcome .actions button.primary')).click();
  await focusDialog(run.environment, '新規ライブラリを作成');
  await xdotool(run.environment, 'key', '--clearmodifiers', 'ctrl+a');
  await xdotool(run.environment, 'type', '--delay', '10', chosen);
  await xdotool(run.environment, 'key', 'Return');
  await session.wait(until.elementLocated(By.css('.main-layout')), 15000);
  await shown(session, '.library-name');
  assert.equal(await session.executeScript("return document.querySelector('.library-name').textContent"), 'Album');
  assert.equal(readFileSync(chosen, 'utf8'), 'a file that only shares the name');
  await screenshot(journey, 'main-screen-empty');
});

test('dropped files are imported and announced', async () => {
  const { session } = journey;
  const files = sampleFiles(journey.folder);
  await dragOntoWindow(journey, [files.picture, files.text]);
  await waitForText(session, '2 件を取り込みました', 20000);
  await waitForGrid(session, ['diagram', 'readme']);
  assert.deepEqual(await itemNames(session), ['diagram', 'readme']);
  await screenshot(journey, 'main-screen-dropped');
});

test('an http URL pasted outside the fields is imported from the loopback server', async () => {
  const { session, run } = journey;
  const url = `http://127.0.0.1:${server.address().port}/%E9%9D%92%E7%A9%BA.png`;
  await copyToClipboard(run.environment, `  ${url}\n`);
  // The grid itself has the focus: no field takes the paste.
  await (await gridCell(session, 'diagram')).click();
  await xdotool(run.environment, 'key', '--clearmodifiers', 'ctrl+v');
  await waitUntil(async () => (await itemNames(session)).length === 3, 'the pasted URL imported', 20000);
  await waitForText(session, 'を取り込みました');
  await screenshot(journey, 'main-screen-pasted');
});

test('a right-click on a card shows the item menu; Escape closes it', async () => {
  const { session } = journey;
  await session.actions().contextClick(await gridCell(session, 'readme')).perform();
  const menu = await shown(session, '[role="menu"]');
  const entries = await session.executeScript(
    "return [...document.querySelectorAll('[role=menuitem]')].map((entry) => entry.textContent.trim())");
  assert.deepEqual(entries, ['開く', '他のプログラムで開く…', 'ファイルマネージャーで表示', '書き出し…', 'ゴミ箱へ移動']);
  await screenshot(journey, 'main-screen-item-menu');
  await session.actions().sendKeys(Key.ESCAPE).perform();
  await session.wait(until.stalenessOf(menu), 5000);
});

/** The square of the program's display around the screen point (`x`, `y`), saved as `name`.png. */
async function captureAround(environment, [x, y], name) {
  const file = join(outputFolder, `${name}.png`);
  const side = 500;
  const square = { x: Math.max(x - side / 2, 0), y: Math.max(y - side / 2, 0), width: side, height: side };
  await captureScreen(environment, square, file);
  return file;
}

/** The number of pixels in which two captures differ. */
function changedPixels(first, second) {
  try {
    execFileSync('compare', ['-metric', 'AE', first, second, 'null:'], { stdio: ['ignore', 'ignore', 'pipe'] });
    return 0;
  } catch (failure) {
    // compare exits with 1 when the images differ and writes the count to its error output.
    if (failure.status !== 1) throw failure;
    return Number(failure.stderr.toString().trim());
  }
}

/**
 * Right-clicks with the real pointer at the point (`x`, `y`) of `element`, given as fractions
 * of its box, and tells whether a menu showed there on the screen. Escape then closes it.
 */
async function menuShownOnRightClick(journey, element, [x, y], name) {
  const { session, run } = journey;
  const origin = await programWindowBox(run.environment);
  const [pageX, pageY] = await session.executeScript(
    `const box = arguments[0].getBoundingClientRect();
     return [Math.round(box.left + box.width * arguments[1]), Math.round(box.top + box.height * arguments[2])];`,
    element, x, y);
  const point = [origin.x + pageX, origin.y + pageY];
  await xdotool(run.environment, 'mousemove', String(point[0]), String(point[1]));
  await sleep(500);
  const before = await captureAround(run.environment, point, `${name}-before`);
  await xdotool(run.environment, 'click', '3');
  await sleep(1000);
  const changed = changedPixels(before, await captureAround(run.environment, point, name));
  await xdotool(run.environment, 'key', 'Escape');
  await sleep(300);
  // A menu is some hundred pixels wide and tall; a pointer press changes next to nothing.
  return changed > 5000;
}

test("a right-click where the page has no menu shows none; text fields keep the web view's editing menu", async () => {
  const { session } = journey;
  // The notice of the last import goes: the page stands still under the pointer.
  // Asked in the page: a notice removed while the driver makes a handle for it would fail the wait.
  await waitUntil(() => session.executeScript("return document.querySelector('.notice') === null"), 'the notice to go');
  const noteSection = await session.findElement(By.xpath("//nav//button[.//*[normalize-space(.)='ノート']]"));
  const grid = await shown(session, '.grid');
  const search = await shown(session, 'input.search');
  const shownMenus = {
    section: await menuShownOnRightClick(journey, noteSection, [0.5, 0.5], 'main-screen-section-right-click'),
    grid: await menuShownOnRightClick(journey, grid, [0.8, 0.9], 'main-screen-grid-right-click'),
    field: await menuShownOnRightClick(journey, search, [0.5, 0.5], 'main-screen-field-right-click'),
  };
  assert.deepEqual(shownMenus, { section: false, grid: false, field: true });
});
