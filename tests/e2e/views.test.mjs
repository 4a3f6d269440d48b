// The grid and the list in the real window: imported pictures show their thumbnails in the
// grid (checked in the pixels of a screenshot), and the list shows their names and sizes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import {
  By, launchProgram, openLibraryWithFiles, removeFolder, saveDrawnScreenshot, scratchFolder, stopProgram, until,
  waitUntil,
} from './harness.mjs';

const COLOURS = { rot: [255, 0, 0], gruen: [0, 160, 0], blau: [0, 0, 255] };

/** The colour of one pixel of a PNG file as [r, g, b]. */
function pixel(file, x, y) {
  const channel = (name) => `%[fx:int(255*p{${x},${y}}.${name})]`;
  const format = ['r', 'g', 'b'].map(channel).join(',');
  return execFileSync('convert', [file, '-format', format, 'info:']).toString().split(',').map(Number);
}

describe('the item views of the real program', () => {
  let run;
  let session;
  let folder;
  const sizes = {};
  const outputFolder = process.env.VESPOLIN_E2E_OUT ?? scratchFolder('vespolin-e2e-out-');

  before(async () => {
    folder = scratchFolder('vespolin-e2e-views-files-');
    const pictures = Object.entries(COLOURS).map(([name, [r, g, b]]) => {
      const path = join(folder, `${name}.png`);
      execFileSync('convert', ['-size', '320x240', `xc:rgb(${r},${g},${b})`, path]);
      sizes[name] = statSync(path).size;
      return path;
    });
    run = await launchProgram('vespolin-e2e-views-');
    ({ session } = run);
    await openLibraryWithFiles(session, join(folder, 'views.vespolin'), pictures, { thumbnails: true });
  });

  after(async () => {
    await session?.quit().catch(() => {});
    stopProgram(run);
    if (folder) removeFolder(folder);
  });

  test('the grid shows the thumbnail of each picture', async () => {
    await session.wait(until.elementLocated(By.css('[role=gridcell] img')), 20000);
    const loaded = () => session.executeScript(`
      const images = [...document.querySelectorAll('[role=gridcell] img')];
      return images.length === 3 && images.every((image) => image.complete && image.naturalWidth > 0);`);
    await waitUntil(loaded, 'three loaded thumbnails', 20000);
    const centres = await session.executeScript(`
      return [...document.querySelectorAll('[role=gridcell] img')].map((image) => {
        const box = image.getBoundingClientRect();
        return [image.alt, Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
      });`);
    const shot = join(outputFolder, 'views-grid.png');
    await saveDrawnScreenshot(session, run.environment, shot);
    assert.deepEqual(centres.map(([name]) => name).sort(), Object.keys(COLOURS).sort());
    for (const [name, x, y] of centres) {
      const drawn = pixel(shot, x, y);
      const close = drawn.every((channel, index) => Math.abs(channel - COLOURS[name][index]) <= 24);
      assert.ok(close, `${name} drawn as ${drawn} at ${x},${y}`);
    }
  });

  test('the list shows the name and the size of each picture', async () => {
    const listButton = await session.findElement(By.css('[title="リスト表示"]'));
    await listButton.click();
    await session.wait(until.elementLocated(By.css('[role=option]')), 10000);
    const rows = await session.executeScript(`
      return [...document.querySelectorAll('[role=option]')].map((row) =>
        [row.querySelector('.name-text').textContent, row.children[3].textContent]);`);
    // The pictures are far below a megabyte.
    const sizeText = (bytes) => (bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`);
    const expected = Object.keys(COLOURS).map((name) => [name, sizeText(sizes[name])]);
    assert.deepEqual(rows.sort(), expected.sort());
  });
});
