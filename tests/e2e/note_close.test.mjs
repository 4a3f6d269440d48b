// Closing the window while a note has unsaved text: the page writes it before the window
// goes, well within the autosave delay, and the text is in the note's file after a restart.
// Text that cannot be written is dropped by no close, of the note, the library or the window,
// unless the user lets it go when asked.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  By, focusDialog, invoke, launchProgram, openSession, removeFolder, scratchFolder, sleep, stopProgram, until,
  waitUntil, xdotool,
} from './harness.mjs';

const TYPED = 'typed just before closing';
const ESCAPE = '\uE00C';
const QUESTION_TITLE = 'ノートの保存';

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

/**
 * Makes a note with Mod+N, types `text` and waits until its file holds it; then moves the
 * note's folder away, so that its writes fail, and types more. Resolves once the editor says
 * it could not save, with the note's file and the function that moves the folder back.
 */
async function noteWithUnwrittenText(session, library, text) {
  await session.findElement(By.css('body')).sendKeys('\uE009n');
  const editor = await session.wait(until.elementLocated(By.css('.cm-content')), 10000);
  await editor.click();
  await editor.sendKeys(text);
  const notes = await succeeded(invoke(session, 'items_query', { filter: { kinds: ['note'] } }));
  const fileOf = (note) => join(library, 'files', note.id, note.fileName);
  let note;
  const holds = (each) => existsSync(fileOf(each)) && readFileSync(fileOf(each), 'utf8') === text;
  await waitUntil(() => (note = notes.items.find(holds)), `the typed text ${text} in a file`);
  const noteFolder = join(library, 'files', note.id);
  const away = join(folder, `away-${note.id}`);
  renameSync(noteFolder, away);
  await editor.sendKeys(' unwritten');
  await session.wait(until.elementLocated(By.css('.save-error')), 10000);
  return { file: fileOf(note), moveBack: () => renameSync(away, noteFolder) };
}

/** Answers the question about unwritten text: Return for Yes (drop it), Escape for No (keep it). */
async function answerQuestion(environment, key) {
  await focusDialog(environment, QUESTION_TITLE);
  await xdotool(environment, 'key', key);
  await waitUntil(async () => !(await dialogShown(environment)), 'the question to close');
}

async function dialogShown(environment) {
  try {
    await xdotool(environment, 'search', '--onlyvisible', '--name', `^${QUESTION_TITLE}$`);
    return true;
  } catch {
    return false;
  }
}

const editorText = (session) =>
  session.executeScript("return document.querySelector('.cm-content')?.textContent ?? null");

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

test('text that cannot be written stays in the note on Escape and on closing the library until it is written', async () => {
  const { session, environment } = run;
  const library = join(folder, 'notes.vespolin');
  const { file, moveBack } = await noteWithUnwrittenText(session, library, 'kept');

  await session.actions().sendKeys(ESCAPE).perform();
  await answerQuestion(environment, 'Escape');
  assert.equal(await editorText(session), 'kept unwritten');

  await (await session.findElement(By.css('[title="ライブラリを閉じる"]'))).click();
  await answerQuestion(environment, 'Escape');
  assert.equal(await editorText(session), 'kept unwritten');

  moveBack();
  await (await session.findElement(By.css('[title="ライブラリを閉じる"]'))).click();
  await session.wait(until.elementLocated(By.css('.welcome')), 10000);
  assert.equal(readFileSync(file, 'utf8'), 'kept unwritten');
});

test('a close of the window while text cannot be written asks, however long, and closes when the user lets it go', async () => {
  const { session, environment } = run;
  const library = join(folder, 'notes.vespolin');
  await session.navigate().refresh();
  await session.wait(until.elementLocated(By.css('.main-layout')), 20000);
  const { file, moveBack } = await noteWithUnwrittenText(session, library, 'doomed');

  await requestClose(environment);
  await focusDialog(environment, QUESTION_TITLE);
  // Longer than the window waits for a page that does not answer.
  await sleep(3500);
  await answerQuestion(environment, 'Escape');
  assert.equal(await editorText(session), 'doomed unwritten');

  await requestClose(environment);
  await answerQuestion(environment, 'Return');
  await waitUntil(() => !existsSync(join(library, '.lock')), 'the window to close and the library with it');
  moveBack();
  assert.equal(readFileSync(file, 'utf8'), 'doomed');
});
