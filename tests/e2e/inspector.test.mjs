// The inspector in the real window: renaming an item renames its file in the library, and a
// tag added there shows in the sidebar with its count.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, invoke, launchProgram, removeFolder, scratchFolder, stopProgram, until, waitUntil } from './harness.mjs';

// A 2 × 2 PNG to import.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR4nGP4z8Dwn4GBgYGJAQoAHvQB/ZSL0vUAAAAASUVORK5CYII=',
  'base64');

async function succeeded(reply) {
  const settled = await reply;
  assert.equal(settled.ok, true, JSON.stringify(settled.error));
  return settled.value;
}

describe('the inspector of the real program', () => {
  let run;
  let session;
  let folder;
  let library;
  let itemId;

  before(async () => {
    folder = scratchFolder('vespolin-e2e-inspector-files-');
    library = join(folder, 'e2e.vespolin');
    const photo = join(folder, 'photo.png');
    writeFileSync(photo, PNG);
    run = await launchProgram('vespolin-e2e-inspector-');
    ({ session } = run);
    // A library with one picture, closed again: the page opens it as the latest library.
    await succeeded(invoke(session, 'library_create', { path: library }));
    const imported = await succeeded(invoke(session, 'items_import', {
      paths: [photo],
      options: { exifToModified: false, exifToCreated: false },
    }));
    itemId = imported.imported[0].id;
    await succeeded(invoke(session, 'library_close'));
    await session.navigate().refresh();
    const cell = await session.wait(until.elementLocated(By.css('.grid .cell')), 20000);
    await cell.click();
  });

  after(async () => {
    await session?.quit().catch(() => {});
    stopProgram(run);
    if (folder) removeFolder(folder);
  });

  test('a new name typed in the name field renames the file on disk', async () => {
    const nameField = await session.wait(until.elementLocated(By.css('input[aria-label="名前"]')), 10000);
    assert.equal(await nameField.getAttribute('value'), 'photo');
    await nameField.clear();
    await nameField.sendKeys('夕焼け', '\uE007');
    const renamed = join(library, 'files', itemId, '夕焼け.png');
    await waitUntil(() => existsSync(renamed), `the file ${renamed}`);
    assert.equal(existsSync(join(library, 'files', itemId, 'photo.png')), false);
    await waitUntil(async () => (await nameField.getAttribute('value')) === '夕焼け', 'the new name in the field');
  });

  test('a tag added in the tag input shows in the sidebar with its count', async () => {
    const tagField = await session.findElement(By.css('input[placeholder="タグを追加…"]'));
    await tagField.sendKeys('e2e-tag', '\uE007');
    const sidebarCount = () =>
      session.executeScript(`
        const row = [...document.querySelectorAll('.tag-tree .row')]
          .find((candidate) => candidate.querySelector('.label')?.textContent === 'e2e-tag');
        return row?.querySelector('.count')?.textContent ?? null;`);
    const chips = () => session.executeScript(
      "return [...document.querySelectorAll('.chip')].map((chip) => chip.firstChild.textContent.trim())");
    await waitUntil(async () => (await sidebarCount()) === '1', 'the tag in the sidebar with the count 1');
    // The sidebar and the inspector each reload their tags after the change: either may be first.
    await waitUntil(async () => (await chips()).length > 0, 'a chip in the tag input');
    assert.deepEqual(await chips(), ['e2e-tag']);
  });
});
