// Notes and the quick preview in the real window: a note made with Mod+N and typed into
// reaches its file through the autosave, a note opened again or handed to another program
// shows what another program wrote into its file meanwhile, and a picture is drawn large by
// Space, also one in the trash whose folder stayed in files/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  By, invoke, launchProgram, leaveWindowAndComeBack, openLibraryWithFiles, removeFolder, saveDrawnScreenshot,
  scratchFolder, stopProgram, until, waitUntil,
} from './harness.mjs';

// A 2 × 2 PNG to import.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP4z8Dwn4GBgYGJAQoAHvQB/ZSL0vUAAAAASUVORK5CYII=',
  'base64');

const CONTROL = '\uE009';
const ESCAPE = '\uE00C';
const ENTER = '\uE007';
const END = '\uE010';
const PREVIEW = '[aria-label="クイックプレビュー"]';
const INSPECTOR_OPEN = By.xpath('//aside[contains(@class, "inspector")]//button[text()="開く"]');

describe('notes and the quick preview in the real program', () => {
  let run;
  let session;
  let folder;
  let library;

  before(async () => {
    folder = scratchFolder('vespolin-e2e-editor-files-');
    library = join(folder, 'e2e.vespolin');
    writeFileSync(join(folder, 'photo.png'), PNG);
    run = await launchProgram('vespolin-e2e-editor-');
    ({ session } = run);
    await openLibraryWithFiles(session, library, [join(folder, 'photo.png')]);
  });

  after(async () => {
    await session?.quit().catch(() => {});
    stopProgram(run);
    if (folder) removeFolder(folder);
  });

  const press = (...keys) => session.actions().sendKeys(...keys).perform();
  const pressWithControl = (key) => session.actions().keyDown(CONTROL).sendKeys(key).keyUp(CONTROL).perform();
  const shown = (selector) => session.wait(until.elementLocated(By.css(selector)), 10000);
  const waitUntilGone = (selector, what) =>
    waitUntil(
      async () => (await session.executeScript('return document.querySelector(arguments[0]) === null', selector)),
      what,
    );
  const editorText = () => session.executeScript("return document.querySelector('.cm-content')?.textContent ?? null");

  /** A note made with Mod+N and `text` typed into it, once its file holds the text: {id, file}. */
  async function newNoteHolding(text) {
    await pressWithControl('n');
    await session.wait(until.elementLocated(By.css('.cm-content:focus')), 10000);
    await press(text);
    const notes = await invoke(session, 'items_query', { filter: { kinds: ['note'] } });
    const held = (note) => readFileSync(join(library, 'files', note.id, note.fileName), 'utf8') === text;
    let note;
    await waitUntil(() => (note = notes.value.items.find(held)), `the typed text ${text} in a file`);
    return { id: note.id, file: join(library, 'files', note.id, note.fileName) };
  }

  test('Space shows the picture itself, drawn from the library folder', async () => {
    await (await session.wait(until.elementLocated(By.css('.grid .cell')), 20000)).click();
    await press(' ');
    const image = await shown(`${PREVIEW} img`);
    // An image whose load has not started yet can read as complete, with no size.
    await waitUntil(
      () => session.executeScript('return arguments[0].complete && arguments[0].naturalWidth > 0', image),
      'the picture to load');
    const size = await session.executeScript('return [arguments[0].naturalWidth, arguments[0].naturalHeight]', image);
    assert.deepEqual(size, [2, 2]);
    assert.match(await image.getAttribute('src'), /^vespolin-file:\/\/localhost\/.*\/files\/[0-9a-z]{26}\/photo\.png$/);
    await press(ESCAPE);
    await waitUntilGone(PREVIEW, 'the preview to close');
  });

  test('Mod+N makes a note whose typed Markdown reaches its file after the autosave', async () => {
    await pressWithControl('n');
    await session.wait(until.elementLocated(By.css('.cm-content:focus')), 10000);
    await press('# Plan', ENTER, ENTER, '- first', ENTER, 'second');

    const notes = await invoke(session, 'items_query', { filter: { kinds: ['note'] } });
    const [note] = notes.value.items;
    const file = join(library, 'files', note.id, note.fileName);
    const typed = '# Plan\n\n- first\n- second';
    await waitUntil(() => readFileSync(file, 'utf8') === typed, `the typed text in ${file}`);

    await pressWithControl('e');
    assert.equal(await (await shown(`${PREVIEW} .markdown h1`)).getText(), 'Plan');
    await press(ESCAPE);
    await waitUntilGone(PREVIEW, 'the preview to close');
    await press(ESCAPE);
    await waitUntilGone('.cm-editor', 'the note to close');
  });

  test('a note opened again from the inspector edits what another program wrote, not the text shown before', async () => {
    const { file } = await newNoteHolding('mine');
    writeFileSync(file, 'theirs');
    await (await session.findElement(INSPECTOR_OPEN)).click();
    await waitUntil(async () => (await editorText()) === 'theirs', 'the editor to show the file as changed outside');
    await press(END, '!');
    await waitUntil(() => readFileSync(file, 'utf8') === 'theirs!', `the keystroke added to the outside edit in ${file}`);
    await press(ESCAPE);
    await waitUntilGone('.cm-editor', 'the note to close');
  });

  test('a note handed to another program shows what that program saved once the window has the focus again', async () => {
    const { id, file } = await newNoteHolding('handed over');
    const otherProgram = join(folder, 'other-editor.sh');
    writeFileSync(otherProgram, '#!/bin/sh\nprintf theirs > "$1"\n', { mode: 0o755 });
    assert.equal((await invoke(session, 'item_open_with', { id, appPath: otherProgram })).ok, true);
    await waitUntil(() => readFileSync(file, 'utf8') === 'theirs', 'the other program to save the note');

    await leaveWindowAndComeBack(run.environment, session, folder);
    await waitUntil(async () => (await editorText()) === 'theirs', 'the editor to show what the other program saved');
    await press(END, '!');
    await waitUntil(() => readFileSync(file, 'utf8') === 'theirs!', `the keystroke added to the outside edit in ${file}`);
    await press(ESCAPE);
    await waitUntilGone('.cm-editor', 'the note to close');
  });

  // The window losing the focus writes the pending text, as the autosave does, and 開く writes
  // it again before either write has ended; the note is read again once both have, and so it
  // is on a later 開く.
  test('a note opened again while its text is being written reads its file again', async () => {
    const { file } = await newNoteHolding('racing');
    await press('!');
    await session.executeScript(`
      document.querySelector('.cm-editor').dataset.former = '';
      window.dispatchEvent(new FocusEvent('blur'));
      [...document.querySelectorAll('aside.inspector button')].find((button) => button.textContent === '開く').click();`);
    const builtAgain = () => session.executeScript(
      "const editor = document.querySelector('.cm-editor'); return editor !== null && !('former' in editor.dataset)");
    await waitUntil(builtAgain, 'the editor to be built again from the file');
    assert.equal(readFileSync(file, 'utf8'), 'racing!');

    writeFileSync(file, 'theirs');
    await (await session.findElement(INSPECTOR_OPEN)).click();
    await waitUntil(async () => (await editorText()) === 'theirs', 'the editor to show the file as changed outside');
    await press(ESCAPE);
    await waitUntilGone('.cm-editor', 'the note to close');
  });

  // WebKitGTK reports the missing file of the folder the record names as a failed load, and the
  // preview finds the picture in the other folder.
  test('Space shows a trashed picture whose move into the trash failed', async () => {
    const pictures = await invoke(session, 'items_query', { filter: { kinds: ['image'] } });
    const [picture] = pictures.value.items;
    // A folder of that name in the trash makes the move fail: the row says trashed, the file stays.
    mkdirSync(join(library, 'trash', picture.id, 'in the way'), { recursive: true });
    assert.equal((await invoke(session, 'items_trash', { ids: [picture.id] })).ok, true);
    await (await session.findElement(
      By.xpath("//*[contains(@class, 'sidebar')]//button[.//*[normalize-space(.)='ゴミ箱']]"))).click();
    const trashShown = () => session.executeScript(
      "const cells = document.querySelectorAll('.grid .cell'); return cells.length === 1 && cells[0].textContent.includes(arguments[0])",
      picture.displayName);
    await waitUntil(trashShown, 'the trash to show the picture alone');
    await (await session.findElement(By.css('.grid .cell'))).click();
    await press(' ');
    const image = await shown(`${PREVIEW} img`);
    await waitUntil(
      () => session.executeScript('return arguments[0].complete && arguments[0].naturalWidth === 2', image),
      'the picture to load from files/');
    assert.match(await image.getAttribute('src'), new RegExp(`/files/${picture.id}/photo\\.png$`));
    const output = join(process.env.VESPOLIN_E2E_OUT ?? folder, 'editor');
    mkdirSync(output, { recursive: true });
    await saveDrawnScreenshot(session, run.environment, join(output, 'trashed-picture-preview.png'));
    await press(ESCAPE);
    await waitUntilGone(PREVIEW, 'the preview to close');
  });
});
