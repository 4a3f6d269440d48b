// The first run of the real program: the welcome screen on an empty profile, a
// library created through the desktop's own save dialog (driven with xdotool),
// and the most recent library opened again at the next start.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  By, focusDialog, invoke, launchProgram, openSession, removeFolder, saveDrawnScreenshot, scratchFolder, sleep,
  stopProgram, until, waitUntil, xdotool,
} from './harness.mjs';

const execFileAsync = promisify(execFile);

async function readClipboard(environment) {
  try {
    const { stdout } = await execFileAsync('xclip', ['-o', '-selection', 'clipboard'],
      { env: environment, timeout: 5000 });
    return stdout;
  } catch {
    return null; // nothing copied yet
  }
}

// Copies the whole text of the focused field and returns it once the copy has
// reached the clipboard, or whatever the clipboard holds after a while.
async function copyFieldText(environment, expected) {
  await xdotool(environment, 'key', '--clearmodifiers', 'ctrl+a', 'ctrl+c');
  let text = await readClipboard(environment);
  for (const deadline = Date.now() + 10000; text !== expected && Date.now() < deadline;) {
    await sleep(100);
    text = await readClipboard(environment);
  }
  return text;
}

// What the page shows of either screen, read in one go.
function readScreen(session) {
  return session.executeScript(`
    const text = (selector) => document.querySelector(selector)?.textContent ?? null;
    return {
      welcome: document.querySelector('.welcome') !== null,
      title: text('.welcome .title'),
      tagline: text('.welcome .tagline'),
      buttons: [...document.querySelectorAll('.welcome .actions button')]
        .map((button) => [button.textContent, button.disabled]),
      error: text('.welcome .error'),
      recents: document.querySelector('.welcome .recents') !== null,
      libraryName: text('.library-name'),
    };`);
}

describe('the welcome screen and the first library', () => {
  let run;
  let libraries;
  let session;
  let environment;
  const outputFolder = process.env.VESPOLIN_E2E_OUT ?? scratchFolder('vespolin-e2e-out-');

  before(async () => {
    libraries = scratchFolder('vespolin-e2e-libraries-');
    run = await launchProgram('vespolin-e2e-welcome-');
    ({ session, environment } = run);
  });

  after(async () => {
    await session?.quit().catch(() => {});
    stopProgram(run);
    removeFolder(libraries);
  });

  test('shows the welcome screen without a recent list on an empty profile', async () => {
    await session.wait(until.elementLocated(By.css('.welcome')), 10000);
    // The page reads the recent list at start; asked after it, the same list is
    // empty, and nothing is left to change the screen.
    assert.deepEqual(await invoke(session, 'library_recent'), { ok: true, value: [] });
    assert.deepEqual(await readScreen(session), {
      welcome: true,
      title: 'Vespolin',
      tagline: 'タグで束ねる、リンクで繋げる、ファイルとノート。',
      buttons: [['新規ライブラリを作成…', false], ['ライブラリを開く…', false]],
      error: null,
      recents: false,
      libraryName: null,
    });
    const colours = await saveDrawnScreenshot(session, environment, join(outputFolder, 'welcome.png'));
    assert.ok(colours > 1, `the screenshot has ${colours} colour(s)`);
  });

  test('creates a library through the save dialog and leaves the welcome screen', async () => {
    await session.findElement(By.css('.welcome .actions button.primary')).click();
    await focusDialog(environment, '新規ライブラリを作成');
    // The name field has the focus and proposes the page's name; a whole path
    // typed there chooses the folder too. The page adds the library suffix itself.
    assert.equal(await copyFieldText(environment, 'マイライブラリ.vespolin'), 'マイライブラリ.vespolin');
    const typed = join(libraries, 'Projekt');
    await xdotool(environment, 'type', '--delay', '10', typed);
    assert.equal(await copyFieldText(environment, typed), typed);
    await xdotool(environment, 'key', 'Return');

    await session.wait(until.elementLocated(By.css('.library-name')), 15000);
    assert.deepEqual(await readScreen(session), {
      welcome: false, title: null, tagline: null, buttons: [], error: null, recents: false, libraryName: 'Projekt',
    });
    const library = join(libraries, 'Projekt.vespolin');
    for (const file of ['vespolin.json', 'vespolin.db', '.lock']) {
      assert.ok(statSync(join(library, file)).isFile(), file);
    }
    for (const folder of ['files', 'trash', 'thumbs']) {
      assert.ok(statSync(join(library, folder)).isDirectory(), folder);
    }
    const colours = await saveDrawnScreenshot(session, environment, join(outputFolder, 'library-created.png'));
    assert.ok(colours > 1, `the screenshot has ${colours} colour(s)`);
  });

  test('opens the most recent library at the next start and closes it on quitting', async () => {
    const lock = join(libraries, 'Projekt.vespolin', '.lock');
    await session.quit();
    session = null;
    await waitUntil(() => !existsSync(lock), 'the library to close with the window');

    session = await openSession(run.driver.url);
    await session.wait(until.elementLocated(By.css('.library-name')), 15000);
    assert.deepEqual(await readScreen(session), {
      welcome: false, title: null, tagline: null, buttons: [], error: null, recents: false, libraryName: 'Projekt',
    });
    assert.ok(existsSync(lock));

    await session.quit();
    session = null;
    await waitUntil(() => !existsSync(lock), 'the library to close with the window');
  });
});
