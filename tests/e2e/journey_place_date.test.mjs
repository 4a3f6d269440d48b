// Journey: a user sees where and when: the map shows the photo's pin at the place its GPS
// data names, the calendar shows the items on their days, and a day's items are handed to
// the grid selected.
import assert from 'node:assert/strict';
import { utimesSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startTileServer, tileShown } from './tile_server.mjs';
import {
  By, clickButton, end, openNewLibrary, sampleFiles, screenshot, shown, startJourney, waitForGrid, waitUntil,
} from './journey.mjs';

let journey;
let tiles;
before(async () => {
  const certificateFolder = join(process.env.TMPDIR ?? '/tmp');
  tiles = await startTileServer(Number(process.env.VESPOLIN_E2E_TILE_PORT), certificateFolder);
  journey = await startJourney('place_date', {
    certificates: [{ host: '127.0.0.1', certificateFile: tiles.certificateFile }],
  });
});
after(async () => {
  await end(journey);
  await tiles?.close();
});

/** Local noon of a day, in seconds, as a file time. */
const noon = (year, month, day) => new Date(year, month - 1, day, 12).getTime() / 1000;

/** How many pixels of the pins' layer are drawn (the map draws its pins on one canvas). */
function drawnPinPixels(session) {
  return session.executeScript(`
    const canvas = document.querySelector('.map-view .leaflet-overlay-pane canvas');
    if (!canvas || canvas.width === 0) return 0;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let drawn = 0;
    for (let index = 3; index < pixels.length; index += 4) if (pixels[index] > 0) drawn += 1;
    return drawn;`);
}

/** The badge of each day of the shown month that has one: {day: count}. */
function dayBadges(session) {
  return session.executeScript(`
    const badges = {};
    for (const day of document.querySelectorAll('.calendar .day')) {
      const badge = day.querySelector('.badge');
      if (badge) badges[day.querySelector('.day-number').textContent] = badge.textContent;
    }
    return badges;`);
}

test('the map shows the photo at its place; the calendar hands a day to the grid', async () => {
  const files = sampleFiles(journey.folder);
  utimesSync(files.photo, noon(2026, 11, 3), noon(2026, 11, 3));
  utimesSync(files.picture, noon(2026, 11, 3), noon(2026, 11, 3));
  utimesSync(files.text, noon(2026, 11, 20), noon(2026, 11, 20));
  await openNewLibrary(journey, [files.photo, files.picture, files.text]);
  const { session } = journey;
  await waitForGrid(session, ['京都駅', 'diagram', 'readme']);

  await clickButton(session, '地図表示 (位置情報付きアイテム)');
  await waitUntil(() => tiles.requestedTiles.length > 0, 'tiles from the loopback server', 20000);
  await waitUntil(() => tileShown(session), 'a tile drawn from the loopback server', 20000);
  await waitUntil(async () => (await drawnPinPixels(session)) > 0, "the photo's pin drawn on the map", 20000);
  await screenshot(journey, 'place');

  await clickButton(session, 'カレンダー表示 (作成日時 / 更新日時)');
  await clickButton(session, '更新日時');
  // The calendar opens on this month; the items are dated November 2026, months away.
  const shownMonth = async () => {
    const [, year, month] = (await (await shown(session, '.calendar .month-label')).getText()).match(/(\d+)年(\d+)月/);
    return Number(year) * 12 + Number(month) - 1;
  };
  const november2026 = 2026 * 12 + 10;
  for (let months = await shownMonth(); months !== november2026; months = await shownMonth()) {
    await clickButton(session, months > november2026 ? '前の月' : '次の月');
  }
  await waitUntil(async () => JSON.stringify(await dayBadges(session)) === JSON.stringify({ 3: '2', 20: '1' }),
    'the badges of 3 and 20 November', 15000);
  await screenshot(journey, 'date');

  await session.findElement(By.xpath("//button[contains(concat(' ', @class, ' '), ' day ')][.//*[normalize-space(.)='3']]")).click();
  await clickButton(session, 'この 2 件を選択してタグ付け');
  await waitForGrid(session, ['京都駅', 'diagram']);
  const selected = await session.executeScript(
    "return [...document.querySelectorAll('.grid .card.selected .name')].map((name) => name.textContent.trim())");
  selected.sort();
  assert.deepEqual(selected, ['diagram', '京都駅']);
});
