// Closing the window while a note has unsaved text: the page writes it before the window
// goes, well within the autosave delay, and the text is in the note's file after a restart.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  By, invoke, launchProgram, openSession, removeFolder, scratchFolder, stopProgram, until, waitUntil, xdotool,
} from './harness.mjs';

const TYPED = 'typed just before closing';

async function succeeded(reply) {
  const settled = await reply;
  assert.equal(settled.ok, true, JSON.stringify(settled.error));
  return settled.value;
}

/**
 * Closes the program's window the way the user does with its close button. The search also
 * finds GTK's hidden leader window of the same name, which ignores the request.
 */
async function requestClose(environment) {
  const windowIds = (await xdotool(environment, 'search', '--name', '^Vespolin$')).trim().split('\n');
  for (const windowId of windowIds) {
    await promisify(execFile)(process.env.VESPOLIN_CLOSE_REQUEST, [windowId], { env: environment });
  }
}

let run;
let folder;

before(async () => {
  folder = scratchFolder('vespolin-e2e-note-close-files-');
  run = await launchProgram('vespolin-e2e-note-close-');
});

after(async () => {
  await run?.session?.quit().catch(() => {});
  stopProgram(run);
  if (folder) removeFolder(folder);
});

test('text typed into a note just before the window closes is on disk after a restart', async () => {
  const library = join(folder, 'notes.vespolin');
  let { session } = run;
  // The page opens the most recent library at start.
  await succeeded(invoke(session, 'library_create', { path: library }));
  await succeeded(invoke(session, 'library_close'));
  await session.navigate().refresh();
  await session.wait(until.elementLocated(By.css('.main-layout')), 20000);

  await session.findElement(By.css('body')).sendKeys('\uE009n');
  const editor = await session.wait(until.elementLocated(By.css('.cm-content')), 10000);
  await editor.click();
  await editor.sendKeys(TYPED);
  await requestClose(run.environment);

  await waitUntil(() => !existsSync(join(library, '.lock')), 'the window to close and the library with it');
  await run.session.quit().catch(() => {});
  const [noteFolder] = readdirSync(join(library, 'files'));
  const [noteFile] = readdirSync(join(library, 'files', noteFolder));
  assert.match(readFileSync(join(library, 'files', noteFolder, noteFile), 'utf8'), new RegExp(TYPED));

  session = await openSession(run.driver.url);
  run.session = session;
  await session.wait(until.elementLocated(By.css('.main-layout')), 20000);
  const page = await succeeded(invoke(session, 'items_query', { filter: {} }));
  assert.equal(page.total, 1);
  assert.match(await succeeded(invoke(session, 'note_read', { id: page.items[0].id })), new RegExp(TYPED));
});
