// Journey: a user writes a note with Mod+N, links it to a photo from the inspector, leaves
// the editor, finds the note again by a word of its text and opens it from the result.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  end, gridCell, gridNames, invoke, Key, openNewLibrary, sampleFiles, screenshot, shown, startJourney, waitForGrid,
  waitForText, waitUntil,
} from './journey.mjs';

let journey;
before(async () => {
  journey = await startJourney('write');
});
after(() => end(journey));

const editorText = (session) =>
  session.executeScript("return document.querySelector('.note-editor .cm-content')?.innerText ?? null");

test('write a linked note, leave, search for it and open it from the result', async () => {
  const files = sampleFiles(journey.folder);
  const [photo] = await openNewLibrary(journey, [files.photo]);
  const { session } = journey;
  await waitForGrid(session, ['京都駅']);

  await session.actions().keyDown(Key.CONTROL).sendKeys('n').keyUp(Key.CONTROL).perform();
  const editor = await shown(session, '.note-editor .cm-content');
  await editor.click();
  await editor.sendKeys('# 嵐山の計画', Key.ENTER, Key.ENTER, 'トロッコ列車に乗る');
  const { value: notes } = await invoke(session, 'items_query', { filter: { kinds: ['note'] } });
  assert.equal(notes.total, 1);
  const [note] = notes.items;
  const onDisk = join(journey.library, 'files', note.id, note.fileName);
  await waitUntil(() => readFileSync(onDisk, 'utf8').includes('トロッコ列車に乗る'), 'the note text on disk');

  const linkField = await shown(session, 'input[placeholder="リンクを追加…"]');
  await linkField.sendKeys('京都');
  await shown(session, '.link-field .suggestions');
  await linkField.sendKeys(Key.ENTER);
  await waitUntil(async () => {
    const links = await invoke(session, 'item_links', { id: note.id });
    return links.value?.links?.some((linked) => linked.id === photo.id);
  }, 'the link from the note to the photo');
  await screenshot(journey, 'write');

  await (await shown(session, '.note-editor .cm-content')).sendKeys(Key.ESCAPE);
  await waitForGrid(session, ['京都駅', note.displayName]);
  const search = await shown(session, 'input[placeholder="検索 (名前・ノート本文)"]');
  await search.sendKeys('トロッコ');
  await waitUntil(async () => (await gridNames(session)).join('|') === note.displayName,
    'the note alone in the result');
  // On a loaded machine the two clicks of a driven double-click can reach the window further
  // apart than a double-click: they select the note instead, and the user double-clicks again.
  for (let attempt = 1; (await editorText(session)) === null; attempt += 1) {
    if (attempt > 3) throw new Error('three double-clicks on the result did not open the note');
    await session.actions().doubleClick(await gridCell(session, note.displayName)).perform();
    await waitUntil(async () => (await editorText(session)) !== null, 'the editor').catch(() => {});
  }
  await waitUntil(async () => (await editorText(session))?.includes('トロッコ列車に乗る'), 'the note open in the editor');
  await waitForText(session, '京都駅');
});
