// The map view in the real window: a photo with a GPS position, imported from disk, shows as
// one pin at its place over tiles from the tests' own HTTPS server on loopback.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import {
  By, launchProgram, openLibraryWithFiles, removeFolder, saveDrawnScreenshot, scratchFolder, stopProgram, until,
  waitUntil,
} from './harness.mjs';
import { startTileServer, tileShown } from './tile_server.mjs';

const KYOTO_STATION = { latitude: 34.985, longitude: 135.7588 };

/** A small JPEG carrying a GPS position in its EXIF data. */
function photoWithPosition(path, { latitude, longitude }) {
  execFileSync('convert', ['-size', '64x48', 'xc:#3a7755', path]);
  execFileSync('exiftool', [
    '-q', '-overwrite_original', `-GPSLatitude=${latitude}`, '-GPSLatitudeRef=N',
    `-GPSLongitude=${longitude}`, '-GPSLongitudeRef=E', path,
  ]);
}

/** The tile "z/x/y" holding a point at a zoom (Web Mercator, 256 px tiles). */
function tileOf({ latitude, longitude }, zoom) {
  const scale = 2 ** zoom;
  const sin = Math.sin((latitude * Math.PI) / 180);
  const x = Math.floor(((longitude + 180) / 360) * scale);
  const y = Math.floor((0.5 - Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI)) * scale);
  return `${zoom}/${x}/${y}`;
}

// The pins' canvas: how many of its pixels are drawn, and the colour at the map's centre.
const PINS_DRAWN = `
  const canvas = document.querySelector('.map-view .leaflet-overlay-pane canvas');
  if (!canvas) return null;
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let drawn = 0;
  for (let index = 3; index < pixels.length; index += 4) if (pixels[index] > 0) drawn += 1;
  const map = document.querySelector('.map-view .map').getBoundingClientRect();
  const box = canvas.getBoundingClientRect();
  const scale = canvas.width / box.width;
  const x = Math.round((map.left + map.width / 2 - box.left) * scale);
  const y = Math.round((map.top + map.height / 2 - box.top) * scale);
  const [r, g, b] = canvas.getContext('2d').getImageData(x, y, 1, 1).data;
  return { drawn: drawn / (scale * scale), centre: [r, g, b] };`;

describe('the map of the real program', () => {
  let run;
  let session;
  let folder;
  let tiles;

  before(async () => {
    folder = scratchFolder('vespolin-e2e-map-');
    tiles = await startTileServer(Number(process.env.VESPOLIN_E2E_TILE_PORT), folder);
    const photo = join(folder, 'kyoto.jpg');
    photoWithPosition(photo, KYOTO_STATION);
    run = await launchProgram('vespolin-e2e-map-home-', {
      certificates: [{ host: '127.0.0.1', certificateFile: tiles.certificateFile }],
    });
    ({ session } = run);
    const [item] = await openLibraryWithFiles(session, join(folder, 'map.vespolin'), [photo]);
    assert.ok(Math.abs(item.latitude - KYOTO_STATION.latitude) < 1e-4, JSON.stringify(item));
  });

  after(async () => {
    await session?.quit().catch(() => {});
    stopProgram(run);
    await tiles?.close();
    if (folder) removeFolder(folder);
  });

  test('a photo with a GPS position shows as one pin at its place over the loopback tiles', async () => {
    const mapButton = await session.wait(until.elementLocated(By.css('button[title="地図表示 (位置情報付きアイテム)"]')), 20000);
    await mapButton.click();
    // One item alone is centred at zoom 13, so its tile there is asked for and drawn.
    const placeTile = tileOf(KYOTO_STATION, 13);
    await waitUntil(() => tiles.requestedTiles.includes(placeTile), `the tile ${placeTile} from the loopback server`,
      20000);
    await waitUntil(() => tileShown(session), 'a tile drawn from the loopback server');
    let pins = null;
    await waitUntil(async () => (pins = await session.executeScript(PINS_DRAWN))?.drawn > 0, 'the pin on the map');
    // One circle of radius 9 with its 2 px outline, no second one; the theme's accent in the middle.
    assert.ok(pins.drawn > 200 && pins.drawn < 450, `drawn pixels: ${pins.drawn}`);
    assert.deepEqual(pins.centre, await session.executeScript(`
      const probe = document.createElement('span');
      probe.style.color = 'var(--c-accent)';
      document.body.append(probe);
      const colour = getComputedStyle(probe).color.match(/\\d+/g).map(Number);
      probe.remove();
      return colour;`));
    assert.equal(await session.executeScript("return document.querySelector('.map-view .hint')"), null);
    const out = process.env.VESPOLIN_E2E_OUT ?? folder;
    assert.ok(await saveDrawnScreenshot(session, run.environment, join(out, 'map.png')) > 1);
  });
});
