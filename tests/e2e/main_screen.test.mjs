// The main screen in the real window: a library created through the desktop's save dialog
// over a file of the same name, files dropped from a file manager, an http URL pasted from
// the clipboard and served on loopback, and the item menu of a right-clicked card.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { focusDialog } from './harness.mjs';
import {
  By, dragOntoWindow, end, gridCell, invoke, Key, sampleFiles, screenshot, shown, startJourney, until, waitForGrid,
  waitForText, waitUntil, xdotool,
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
  await screenshot(session, 'main-screen-empty');
});

test('dropped files are imported and announced', async () => {
  const { session } = journey;
  const files = sampleFiles(journey.folder);
  await dragOntoWindow(journey, [files.picture, files.text]);
  await waitForText(session, '2 件を取り込みました', 20000);
  await waitForGrid(session, ['diagram', 'readme']);
  assert.deepEqual(await itemNames(session), ['diagram', 'readme']);
  await screenshot(session, 'main-screen-dropped');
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
  await screenshot(session, 'main-screen-pasted');
});

test('a right-click on a card shows the item menu; Escape closes it', async () => {
  const { session } = journey;
  await session.actions().contextClick(await gridCell(session, 'readme')).perform();
  const menu = await shown(session, '[role="menu"]');
  const entries = await session.executeScript(
    "return [...document.querySelectorAll('[role=menuitem]')].map((entry) => entry.textContent.trim())");
  assert.deepEqual(entries, ['開く', '他のプログラムで開く…', 'ファイルマネージャーで表示', '書き出し…', 'ゴミ箱へ移動']);
  await screenshot(session, 'main-screen-item-menu');
  await session.actions().sendKeys(Key.ESCAPE).perform();
  await session.wait(until.stalenessOf(menu), 5000);
});
