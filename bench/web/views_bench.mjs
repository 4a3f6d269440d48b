// Benchmark of the calendar and map views in Debian's Chromium, run by hand after a build:
//
//   node bench/web/views_bench.mjs [build/web/dist]
//
// Prints the median of several runs of:
// - map: 10,000 pins drawn after the reply of `items_locations`; a second reply (as after a
//   search keystroke) that replaces all of them; frame times while the map is dragged
//   (95th percentile), beside the same drag over a map without pins;
// - calendar: the badges of a month of 5,000 items drawn after the replies of its five pages.
// "Drawn" is the second animation frame after the reply was handed to the page, when the
// pins or badges are on the screen.
import { resolve } from 'node:path';
import { launchBrowser, newPage } from '../../web/tests/support/browser.mjs';
import { addFakeHost } from '../../web/tests/support/fake-host.mjs';
import { libraryReplies } from '../../web/tests/support/main-screen.mjs';
import { serve } from '../../web/tests/support/server.mjs';

const RUNS = 7;
const PINS = 10_000;
const MONTH_ITEMS = 5_000;
const MONTH_PAGE = 1_000;
const PNG_1x1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * p)];

// In the page: items spread over Japan (map) or over May 2024 (calendar), and the timing of a
// release of a parked reply until the second frame after it.
function benchHelpers() {
  const item = (id, overrides) => ({
    id, displayName: `item ${id}`, fileName: `${id}.jpg`, ext: 'jpg', kind: 'image', size: 1000, excerpt: null,
    width: 10, height: 10, latitude: null, longitude: null, trashedAt: null, importedAt: 1_714_000_000,
    modifiedAt: 1_714_000_000, createdAt: 1_714_000_000, thumbPath: null, tagIds: [], ...overrides,
  });
  window.bench = {
    locatedItems(count, salt) {
      return Array.from({ length: count }, (_, index) => item(`p${salt}-${index}`, {
        latitude: 31 + ((index * 7919 + salt) % 10_000) / 10_000 * 12,
        longitude: 130 + ((index * 104_729 + salt) % 10_000) / 10_000 * 12,
      }));
    },
    monthPage(offset, count, total) {
      const may = Date.UTC(2024, 4, 1) / 1000;
      const items = Array.from({ length: count }, (_, index) => item(`c${offset + index}`, {
        modifiedAt: may + 31 * 86_400 - 1 - Math.floor(((offset + index) / total) * 31 * 86_400),
      }));
      return { items, total };
    },
    nextFrames: () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
    /** Milliseconds from handing the reply to the page until the second frame after it. */
    async timeRelease(name, reply, index = 0) {
      const start = performance.now();
      window.fakeHost.release(name, { ok: reply }, index);
      await window.bench.nextFrames();
      return performance.now() - start;
    },
  };
}

async function openMainScreen(browser, url, replies) {
  const { page, faults } = await newPage(browser);
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.context().route(/^https:/, (route) => route.fulfill({ body: PNG_1x1, contentType: 'image/png' }));
  await page.addInitScript(benchHelpers);
  await addFakeHost(page, libraryReplies(replies));
  await page.clock.setFixedTime(new Date('2024-05-20T12:00:00Z'));
  await page.goto(url);
  await page.locator('.main-layout').waitFor();
  return { page, faults };
}

const waitForParked = (page, name, count = 1) =>
  page.waitForFunction(([n, c]) => window.fakeHost.parkedCount(n) >= c, [name, count]);

async function mapRun(browser, url) {
  const { page, faults } = await openMainScreen(browser, url, { items_locations: { hold: true } });
  await page.getByTitle('地図表示 (位置情報付きアイテム)').click();
  await waitForParked(page, 'items_locations');
  const first = await page.evaluate((count) =>
    window.bench.timeRelease('items_locations', window.bench.locatedItems(count, 1)), PINS);

  // A keystroke in the search field queries at once and again after the item store's reload;
  // the reply of the latest replaces every pin.
  await page.getByPlaceholder('検索 (名前・ノート本文)').press('a');
  await waitForParked(page, 'items_locations', 2);
  const replaced = await page.evaluate((count) =>
    window.bench.timeRelease('items_locations', window.bench.locatedItems(count, 2), -1), PINS);

  const frames = await dragFrames(page);
  await page.context().close();
  if (faults.length > 0) throw new Error(faults.join('\n'));
  return { first, replaced, frames };
}

/** Frame times while the map is dragged across 600 px in 60 steps. */
async function dragFrames(page) {
  const box = await page.locator('.map-view').boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.evaluate(() => {
    window.bench.frames = [];
    let last = performance.now();
    const tick = (now) => {
      window.bench.frames.push(now - last);
      last = now;
      if (!window.bench.stopFrames) requestAnimationFrame(tick);
    };
    window.bench.stopFrames = false;
    requestAnimationFrame(tick);
  });
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let step = 1; step <= 60; step++) await page.mouse.move(x - step * 10, y - step * 4);
  await page.mouse.up();
  return page.evaluate(async () => {
    await window.bench.nextFrames();
    window.bench.stopFrames = true;
    return window.bench.frames.slice(1);
  });
}

/** Frame times of the same drag over a map without pins: what the browser itself costs. */
async function emptyMapDrag(browser, url) {
  const { page } = await openMainScreen(browser, url, { items_locations: { ok: [] } });
  await page.getByTitle('地図表示 (位置情報付きアイテム)').click();
  await page.locator('.map-view .hint').waitFor();
  const frames = await dragFrames(page);
  await page.context().close();
  return frames;
}

async function calendarRun(browser, url) {
  const { page, faults } = await openMainScreen(browser, url, {});
  await page.evaluate(() => window.fakeHost.setReply('items_query', { hold: true }));
  await page.getByTitle('カレンダー表示 (作成日時 / 更新日時)').click();
  let lastPage = 0;
  for (let offset = 0; offset < MONTH_ITEMS; offset += MONTH_PAGE) {
    await waitForParked(page, 'items_query');
    lastPage = await page.evaluate(([o, count, total]) =>
      window.bench.timeRelease('items_query', window.bench.monthPage(o, count, total)),
    [offset, MONTH_PAGE, MONTH_ITEMS]);
  }
  await page.locator('.badge').first().waitFor();
  await page.context().close();
  if (faults.length > 0) throw new Error(faults.join('\n'));
  return lastPage;
}

const dist = resolve(process.argv[2] ?? 'build/web/dist');
const server = await serve(dist);
const browser = await launchBrowser();
try {
  const map = [];
  const calendar = [];
  const emptyFrames = [];
  for (let run = 0; run < RUNS; run++) {
    map.push(await mapRun(browser, server.url));
    calendar.push(await calendarRun(browser, server.url));
    emptyFrames.push(...(await emptyMapDrag(browser, server.url)));
  }
  const allFrames = map.flatMap((run) => run.frames);
  console.log(`map, ${PINS} pins drawn after the reply: median ${median(map.map((run) => run.first)).toFixed(0)} ms`);
  console.log(`map, all pins replaced by a new reply: median ${median(map.map((run) => run.replaced)).toFixed(0)} ms`);
  console.log(`map, dragging: 95th percentile frame ${percentile(allFrames, 0.95).toFixed(1)} ms`
    + ` over ${allFrames.length} frames`
    + ` (without pins: ${percentile(emptyFrames, 0.95).toFixed(1)} ms)`);
  console.log(`calendar, ${MONTH_ITEMS} items: badges drawn after the last page:`
    + ` median ${median(calendar).toFixed(0)} ms`);
} finally {
  await browser.close();
  await server.close();
}
