// Journey: a user opens an imported text file in their text editor, changes it there, and
// comes back: when the window gets the focus again, the card's excerpt and the search follow
// the file.
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { leaveWindowAndComeBack } from './harness.mjs';
import {
  clickButton, end, gridCell, gridNames, openNewLibrary, sampleFiles, shown, startJourney, waitForGrid, waitUntil,
} from './journey.mjs';

let journey;
before(async () => {
  journey = await startJourney('edit_outside');
});
after(() => end(journey));

const EDITED = '嵐山の紅葉は見頃でした';

/**
 * Makes a text editor the default application for text files in the program's home: a desktop
 * entry whose program writes the edited text into the file it is given, as a user would.
 */
function installTextEditor(home) {
  const editor = join(home, 'journey-editor.sh');
  writeFileSync(editor, `#!/bin/sh\nprintf '%s\\n' '${EDITED}' > "$1"\n`);
  chmodSync(editor, 0o755);
  mkdirSync(join(home, 'data', 'applications'), { recursive: true });
  writeFileSync(join(home, 'data', 'applications', 'journey-editor.desktop'),
    `[Desktop Entry]\nType=Application\nName=Journey Editor\nExec=${editor} %f\nMimeType=text/plain;\n`);
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(join(home, 'config', 'mimeapps.list'), '[Default Applications]\ntext/plain=journey-editor.desktop\n');
}

/** The excerpt the card of `name` shows, or null without one. */
const excerptOf = (session, name) => session.executeScript(`
  const card = [...document.querySelectorAll('.grid .cell')]
    .find((cell) => cell.querySelector('.name')?.textContent.trim() === arguments[0]);
  return card?.querySelector('.excerpt')?.textContent.trim() ?? null;`, name);

test('a text file edited in another program shows its new text after the window regains the focus', async () => {
  installTextEditor(journey.run.home);
  const files = sampleFiles(journey.folder);
  const [text] = await openNewLibrary(journey, [files.text]);
  const { session, library } = journey;
  await waitForGrid(session, ['readme']);
  await waitUntil(async () => (await excerptOf(session, 'readme')) === 'Vespolin sample text file', 'the excerpt');

  await (await gridCell(session, 'readme')).click();
  await clickButton(session, '開く');
  const stored = join(library, 'files', text.id, text.fileName);
  await waitUntil(() => readFileSync(stored, 'utf8').startsWith(EDITED), 'the editor to save the file', 15000);
  await leaveWindowAndComeBack(journey.run.environment, session, journey.folder);
  await waitUntil(async () => (await excerptOf(session, 'readme')) === EDITED, 'the new excerpt on the card', 15000);

  const search = await shown(session, 'input[placeholder="検索 (名前・ノート本文)"]');
  await search.sendKeys('紅葉は見頃');
  await waitUntil(async () => (await gridNames(session)).join('|') === 'readme',
    'the changed file found by its new text');
});
