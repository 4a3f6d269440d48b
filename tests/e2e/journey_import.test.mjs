// Journey: a user drops a selection of real files on a new library and sees every one of them
// in the grid, pictures and the PDF's first page as thumbnails; dropping them again only
// tells that they were skipped.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  dragOntoWindow, end, gridCell, invoke, openNewLibrary, sampleFiles, screenshot, shown, startJourney, waitForGrid,
  waitForText, waitUntil,
} from './journey.mjs';

const NAMES = ['京都駅', 'diagram', 'report', '旅程', 'readme', 'data'];

/** Mean red of the upper and the lower half of an image file, from 0 to 1. */
function halvesRed(file) {
  const out = execFileSync('convert', [file, '-resize', '1x2!', '-format', '%[fx:p{0,0}.r] %[fx:p{0,1}.r]', 'info:']);
  return out.toString().trim().split(' ').map(Number);
}

let journey;
before(async () => {
  journey = await startJourney('import');
});
after(() => end(journey));

test('dropping files imports them with thumbnails; dropping it again skips them', async () => {
  const { session, library, folder } = journey;
  const files = sampleFiles(folder);
  await openNewLibrary(journey);

  await dragOntoWindow(journey, files.all);
  await waitForText(session, '6 件を取り込みました', 20000);
  await waitForGrid(session, NAMES);

  const { value: page } = await invoke(session, 'items_query', { filter: {} });
  const byName = new Map(page.items.map((item) => [item.displayName, item]));
  for (const name of ['京都駅', 'diagram', 'report']) {
    const thumb = join(library, 'thumbs', `${byName.get(name).id}.webp`);
    await waitUntil(() => existsSync(thumb), `the thumbnail of ${name}`, 20000);
  }
  // The cards draw the thumbnails once they are announced.
  await waitUntil(() => session.executeScript(`
    const images = [...document.querySelectorAll('.grid .cell img')];
    return images.length === 3 && images.every((image) => image.complete && image.naturalWidth > 0);`),
  'three thumbnails drawn in the grid', 20000);
  const [top, bottom] = halvesRed(join(library, 'thumbs', `${byName.get('report').id}.webp`));
  assert.ok(top < 0.2 && bottom > 0.8, `the PDF's first page: upper half ${top}, lower half ${bottom}`);
  assert.equal(byName.get('京都駅').kind, 'image');
  assert.equal(byName.get('旅程').kind, 'note');
  assert.equal(byName.get('data').kind, 'other');
  assert.ok(Math.abs(byName.get('京都駅').latitude - 34.985) < 1e-4);
  // The main screen as the README shows it: the photo chosen, its details in the inspector.
  await (await gridCell(session, '京都駅')).click();
  await shown(session, 'input[aria-label="名前"]');
  await screenshot(journey, 'main-screen');

  await dragOntoWindow(journey, files.all);
  await waitForText(session, '0 件を取り込み、6 件をスキップしました', 20000);
  await waitForGrid(session, NAMES);
  const { value: again } = await invoke(session, 'items_query', { filter: {} });
  assert.equal(again.total, 6);
});
