// The map view in the main screen: pins from the located items, their colours and cards, the
// first fit, the pin and map menus, links of the map, and the queries behind it all. Tiles are
// answered inside the browser; nothing leaves the machine.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, hostCalls, release, setReply, waitForCalls, waitForParked } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { itemView, tag } from '../support/records.mjs';

const openMainScreen = mainScreenFixture();

const MAP_VIEW = '地図表示 (位置情報付きアイテム)';
const PNG_1x1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const LIGHT_ACCENT = 'rgb(150, 104, 42)';
const TOKYO = { latitude: 35.681, longitude: 139.767 };
const OSAKA = { latitude: 34.702, longitude: 135.496 };

/**
 * The main screen with the map shown; tile requests are answered in the browser and their
 * paths ("z/x/y") collected in `tiles`.
 */
async function openMap(replies = {}, options = {}) {
  const opened = await openMainScreen(replies, options);
  const tiles = [];
  await opened.page.context().route(/^https:/, (route) => {
    const match = route.request().url().match(/\/(\d+\/\d+\/\d+)\.png$/);
    if (match) tiles.push(match[1]);
    return match ? route.fulfill({ body: PNG_1x1, contentType: 'image/png' }) : route.abort();
  });
  await opened.page.getByTitle(MAP_VIEW).click();
  await opened.page.locator('.map-view .leaflet-container').waitFor();
  return { ...opened, tiles };
}

const nextFrames = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

/** The map's box in the window: {x, y, width, height, centre: [x, y]}. */
async function mapBox(page) {
  const box = await page.locator('.map-view .map').boundingBox();
  return { ...box, centre: [box.x + box.width / 2, box.y + box.height / 2] };
}

/**
 * Waits until the map is still (no zoom in progress) and drawn. A zoom that a click just asked
 * for starts only at the next frame, so the wait for its end begins a frame later.
 */
async function mapAtRest(page) {
  await nextFrames(page);
  await page.waitForFunction(() => !document.querySelector('.map-view .leaflet-zoom-anim'));
  await nextFrames(page);
}

/** The colour of the pin drawn at a window point, as "rgb(r, g, b)", or null where none is. */
async function pinColourAt(page, [x, y]) {
  await mapAtRest(page);
  return page.evaluate(([px, py]) => {
    const canvas = document.querySelector('.map-view .leaflet-overlay-pane canvas');
    if (!canvas) return null;
    const box = canvas.getBoundingClientRect();
    const [r, g, b, a] = canvas.getContext('2d').getImageData(px - box.left, py - box.top, 1, 1).data;
    return a < 128 ? null : `rgb(${r}, ${g}, ${b})`;
  }, [x, y]);
}

/** Web Mercator pixel coordinates of a point at a zoom, as the map projects it (256 px tiles). */
function project({ latitude, longitude }, zoom) {
  const scale = 256 * 2 ** zoom;
  const sin = Math.sin((latitude * Math.PI) / 180);
  return [((longitude + 180) / 360) * scale, (0.5 - Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI)) * scale];
}

function tileOf(point, zoom) {
  const [x, y] = project(point, zoom).map((pixel) => Math.floor(pixel / 256));
  return `${zoom}/${x}/${y}`;
}

const located = (id, point, overrides = {}) => itemView(id, { ...point, ...overrides });

describe('pins and the view of the map', () => {
  test('without located items the hint shows over the map at its starting place', async () => {
    const { page, tiles, faults } = await openMap({ items_locations: { ok: [] } });
    const hint = page.locator('.map-view .hint');
    assert.deepEqual(await hint.locator('p').allTextContents(), [
      '位置情報付きのアイテムがありません。',
      'GPS 付き写真を取り込むか、アイテムを選択して Inspector の「位置情報」欄 または地図の右クリックで付与できます。',
    ]);
    await page.locator('.map-view .leaflet-tile').first().waitFor({ state: 'attached' });
    assert.ok(tiles.includes(tileOf({ latitude: 36.5, longitude: 137.8 }, 5)), tiles.join(' '));
    assert.ok(tiles.every((tile) => tile.startsWith('5/')));
    assert.deepEqual(faults, []);
  });

  test('one located item is centred at zoom 13, filled with the colour of its first coloured group', async () => {
    const groups = [{ id: 'g1', name: '季節', color: '#8FC96D', sortOrder: 0 }];
    const tags = [tag('plain', '東京'), tag('green', '春', { groupId: 'g1' })];
    const { page, tiles } = await openMap({
      items_locations: { ok: [located('a', TOKYO, { tagIds: ['plain', 'green'] })] },
      tags_list: { ok: tags },
      tag_groups_list: { ok: groups },
    });
    const { centre } = await mapBox(page);
    await page.locator('.map-view .hint').waitFor({ state: 'detached' });
    assert.equal(await pinColourAt(page, centre), 'rgb(143, 201, 109)');
    await page.locator('.map-view .leaflet-tile[src*="/13/"]').first().waitFor({ state: 'attached' });
    assert.ok(tiles.includes(tileOf(TOKYO, 13)));

    // Colours are taken at each drawing: without a coloured group the pin takes the theme's accent.
    await setReply(page, 'items_locations', { ok: [located('a', TOKYO, { tagIds: ['plain'] })] });
    await emit(page, 'items:refreshed', 1);
    await waitForCalls(page, 'items_locations', 2);
    assert.equal(await pinColourAt(page, centre), LIGHT_ACCENT);
  });

  test('the first reply is fitted with a fifth of the span on each side; later ones keep the view', async () => {
    const { page } = await openMap({ items_locations: { ok: [located('t', TOKYO), located('o', OSAKA)] } });
    const box = await mapBox(page);
    // The bounds of both pins, extended by 0.2 of their span on each side, at the deepest zoom that holds them.
    const span = { latitude: TOKYO.latitude - OSAKA.latitude, longitude: TOKYO.longitude - OSAKA.longitude };
    const north = { latitude: TOKYO.latitude + span.latitude * 0.2, longitude: OSAKA.longitude - span.longitude * 0.2 };
    const south = { latitude: OSAKA.latitude - span.latitude * 0.2, longitude: TOKYO.longitude + span.longitude * 0.2 };
    const [width, height] = [0, 1].map((axis) => Math.abs(project(south, 0)[axis] - project(north, 0)[axis]));
    const zoom = Math.min(13, Math.floor(Math.log2(Math.min(box.width / width, box.height / height))));
    const middle = [0, 1].map((axis) => (project(north, zoom)[axis] + project(south, zoom)[axis]) / 2);
    const onScreen = (point) =>
      project(point, zoom).map((pixel, axis) => Math.round(box.centre[axis] + pixel - middle[axis]));
    await page.locator('.map-view .hint').waitFor({ state: 'detached' });
    assert.equal(await pinColourAt(page, onScreen(TOKYO)), LIGHT_ACCENT);
    assert.equal(await pinColourAt(page, onScreen(OSAKA)), LIGHT_ACCENT);

    // The user drags the map; a reload draws the pins again where the user left them.
    const [fromX, fromY] = box.centre;
    await page.mouse.move(fromX, fromY);
    await page.mouse.down();
    for (let step = 1; step <= 10; step++) await page.mouse.move(fromX - step * 6, fromY + step * 4);
    // Held still before release, the drag ends where it is instead of gliding on.
    await page.waitForTimeout(100);
    await page.mouse.up();
    await emit(page, 'items:refreshed', 1);
    await waitForCalls(page, 'items_locations', 2);
    const moved = (point) => onScreen(point).map((pixel, axis) => pixel + [-60, 40][axis]);
    assert.equal(await pinColourAt(page, moved(TOKYO)), LIGHT_ACCENT);
    assert.equal(await pinColourAt(page, moved(OSAKA)), LIGHT_ACCENT);
    assert.equal(await pinColourAt(page, onScreen(TOKYO)), null);
  });
});

describe('pin cards and selection', () => {
  // name, extension, kind, trashed, open button
  const cards = [
    ['<b>京都</b>.jpg', 'jpg', 'image', false, '開く'],
    ['旅のメモ', 'md', 'note', false, 'エディタで開く'],
    ['古いメモ', 'md', 'note', true, '開く'],
  ];

  test('a click selects the item, loaded or not, and opens its card built as text', async () => {
    const { page } = await openMap({ items_locations: { ok: [] }, item_set_location: { ok: null } });
    const { centre } = await mapBox(page);
    for (const [index, [name, ext, kind, trashed, button]] of cards.entries()) {
      const item = located(`c${index}`, TOKYO, {
        displayName: name,
        ext,
        kind,
        trashedAt: trashed ? 1_700_000_000 : null,
        thumbPath: `/lib/thumbs/c${index}.webp`,
      });
      await setReply(page, 'items_locations', { ok: [item] });
      await emit(page, 'items:refreshed', 1);
      await waitForCalls(page, 'items_locations', index + 2);
      await pinColourAt(page, centre);
      await page.mouse.click(...centre);
      const card = page.locator('.leaflet-popup .pin-popup').filter({ hasText: name });
      await card.waitFor();
      assert.equal(await card.locator('.pin-popup-name').textContent(), name);
      assert.equal(await card.locator('b').count(), 0);
      assert.equal(await card.locator('img').getAttribute('alt'), name);
      assert.match(await card.locator('img').getAttribute('src'), new RegExp(`/lib/thumbs/c${index}\\.webp$`));
      assert.equal(await card.getByRole('button').textContent(), button);
    }

    // None of these items is among the store's loaded items, yet the last click selected it.
    await page.mouse.click(centre[0] + 150, centre[1] + 100, { button: 'right' });
    await page.getByRole('menuitem', { name: '選択中の 1 件をここに配置' }).click();
    await waitForCalls(page, 'item_set_location');
    assert.equal((await hostCalls(page, 'item_set_location'))[0].args.id, 'c2');
  });

  test('the card\'s button opens a note in the editor in place of the map', async () => {
    const note = located('n1', TOKYO, { displayName: '旅のメモ', ext: 'md', kind: 'note', fileName: '旅のメモ.md' });
    const { page } = await openMap({ items_locations: { ok: [note] }, note_read: { ok: '# 旅' } });
    const { centre } = await mapBox(page);
    await pinColourAt(page, centre);
    await page.mouse.click(...centre);
    await page.locator('.pin-popup').getByRole('button', { name: 'エディタで開く' }).click();
    await page.locator('.map-view').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.leaflet-container').count(), 0);
  });
});

describe('menus of the pins and the map', () => {
  test('a pin\'s menu removes its position, with a notice and a reload, and never offers placing', async () => {
    const item = located('a', TOKYO, { displayName: '金閣寺.jpg' });
    const { page } = await openMap({ items_locations: { ok: [item] }, item_set_location: { ok: null } });
    const { centre } = await mapBox(page);
    await pinColourAt(page, centre);
    await page.mouse.click(...centre);
    await page.mouse.click(...centre, { button: 'right' });
    const menu = page.getByRole('menu');
    assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), ['位置情報を削除']);

    const queriesBefore = (await hostCalls(page, 'items_query')).length;
    await setReply(page, 'items_locations', { ok: [] });
    await menu.getByRole('menuitem', { name: '位置情報を削除' }).click();
    await page.getByRole('status').filter({ hasText: '「金閣寺.jpg」の位置情報を削除しました' }).waitFor();
    assert.deepEqual((await hostCalls(page, 'item_set_location')).map((call) => call.args),
      [{ id: 'a', latitude: null, longitude: null }]);
    await page.locator('.map-view .hint').waitFor();
    assert.equal((await hostCalls(page, 'items_query')).length, queriesBefore + 1);
    assert.equal(await pinColourAt(page, centre), null);

    // A failed removal says why and reloads all the same.
    await setReply(page, 'items_locations', { ok: [item] });
    await emit(page, 'items:refreshed', 1);
    await page.locator('.map-view .hint').waitFor({ state: 'detached' });
    await page.locator('.leaflet-popup').waitFor({ state: 'detached' });
    await setReply(page, 'item_set_location', { error: { code: 'invalid_input', message: 'アイテムが見つかりません: a' } });
    await page.mouse.click(...centre, { button: 'right' });
    await page.getByRole('menuitem', { name: '位置情報を削除' }).click();
    await page.getByRole('status').filter({ hasText: 'アイテムが見つかりません: a' }).waitFor();
    await waitForCalls(page, 'items_query', queriesBefore + 3);
  });

  test('right-clicking the map with nothing selected opens no menu', async () => {
    const { page } = await openMap({ items_locations: { ok: [] } });
    const { centre } = await mapBox(page);
    await page.mouse.click(...centre, { button: 'right' });
    await nextFrames(page);
    assert.equal(await page.getByRole('menu').count(), 0);
  });

  test('the selected items of a calendar day are placed one after another, then reloaded', async () => {
    const day = Date.parse('2024-05-03T12:00:00Z') / 1000;
    const dayItems = ['x', 'y', 'z'].map((id) => itemView(id, { modifiedAt: day }));
    const { page } = await openMap({
      items_query: { ok: { items: dayItems, total: 3 } },
      items_locations: { ok: [] },
      item_set_location: { hold: true },
    }, { timezoneId: 'UTC' });
    await page.clock.setFixedTime(new Date('2024-05-20T00:00:00Z'));
    // The calendar hands the day to the grid: its three items are selected under a focus overlay.
    await page.getByTitle('カレンダー表示 (作成日時 / 更新日時)').click();
    await page.getByRole('button', { name: '3 3' }).click();
    await page.getByRole('button', { name: 'この 3 件を選択してタグ付け' }).click();
    await page.getByTitle('この絞り込みを解除').waitFor();
    await page.getByTitle(MAP_VIEW).click();
    await waitForCalls(page, 'items_locations', 2);
    const utc = (text) => Date.parse(`${text}T00:00:00Z`) / 1000;
    assert.deepEqual((await hostCalls(page, 'items_locations'))[1].args.filter,
      { modifiedFrom: utc('2024-05-03'), modifiedTo: utc('2024-05-04') });

    const { centre } = await mapBox(page);
    await page.mouse.click(...centre, { button: 'right' });
    await page.getByRole('menuitem', { name: '選択中の 3 件をここに配置' }).click();
    for (const [index, id] of ['x', 'y', 'z'].entries()) {
      await waitForParked(page, 'item_set_location');
      const calls = await hostCalls(page, 'item_set_location');
      assert.equal(calls.length, index + 1, 'each call waits for the one before');
      assert.equal(calls[index].args.id, id);
      await release(page, 'item_set_location', { ok: null });
    }
    await page.getByRole('status').filter({ hasText: '3 件に位置情報を設定しました' }).waitFor();
    const points = (await hostCalls(page, 'item_set_location')).map(({ args }) => [args.latitude, args.longitude]);
    assert.ok(points.every(([latitude, longitude]) =>
      Math.abs(latitude - 36.5) < 0.05 && Math.abs(longitude - 137.8) < 0.05 && points[0][0] === latitude),
    String(points));
    // The reload drops the focus overlay; the map asks again.
    await page.getByTitle('この絞り込みを解除').waitFor({ state: 'detached' });
    await waitForCalls(page, 'items_locations', 3);

    // The three stay selected (they are loaded). When the second is refused, the third is not
    // sent; the refusal is told and the list reloaded all the same.
    const queriesBefore = (await hostCalls(page, 'items_query')).length;
    await page.mouse.click(...centre, { button: 'right' });
    await page.getByRole('menuitem', { name: '選択中の 3 件をここに配置' }).click();
    await waitForParked(page, 'item_set_location');
    await release(page, 'item_set_location', { ok: null });
    await waitForParked(page, 'item_set_location');
    await release(page, 'item_set_location', { error: { code: 'invalid_input', message: 'アイテムが見つかりません: y' } });
    await page.getByRole('status').filter({ hasText: 'アイテムが見つかりません: y' }).waitFor();
    await waitForCalls(page, 'items_query', queriesBefore + 1);
    assert.deepEqual((await hostCalls(page, 'item_set_location')).slice(3).map(({ args }) => args.id), ['x', 'y']);
  });

  test('a place taken on a repeated copy of the world is sent as the same place within ±180°', async () => {
    const { page, tiles } = await openMap({
      items_locations: { ok: [located('a', TOKYO)] },
      item_set_location: { ok: null },
    });
    const { centre } = await mapBox(page);
    await pinColourAt(page, centre);
    await page.mouse.click(...centre);
    await page.locator('.leaflet-popup-close-button').click();
    const zoomOut = page.getByRole('button', { name: 'Zoom out' });
    while (!(await zoomOut.getAttribute('class')).includes('leaflet-disabled')) {
      await zoomOut.click();
      await mapAtRest(page);
    }
    // The one tile of zoom 0 repeats across the map.
    await page.locator('.map-view .leaflet-tile[src$="/0/0/0.png"]').nth(1).waitFor({ state: 'attached' });
    assert.ok(tiles.includes('0/0/0'));
    // At zoom 0 the world is 256 px wide: one world further east is the same place.
    await page.mouse.click(centre[0] + 256, centre[1], { button: 'right' });
    await page.getByRole('menuitem', { name: '選択中の 1 件をここに配置' }).click();
    await waitForCalls(page, 'item_set_location');
    const { latitude, longitude } = (await hostCalls(page, 'item_set_location'))[0].args;
    // A few pixels at this zoom are several degrees.
    assert.ok(Math.abs(longitude - TOKYO.longitude) < 8, `longitude ${longitude}`);
    assert.ok(Math.abs(latitude - TOKYO.latitude) < 8, `latitude ${latitude}`);
  });
});

describe('location queries', () => {
  test('the latest query wins; a failure is told and leaves the pins', async () => {
    const { page } = await openMap({ items_locations: { ok: [located('a', TOKYO)] } });
    const { centre } = await mapBox(page);
    assert.equal(await pinColourAt(page, centre), LIGHT_ACCENT);

    await setReply(page, 'items_locations', { hold: true });
    await page.getByPlaceholder('検索 (名前・ノート本文)').fill('京');
    await waitForParked(page, 'items_locations', 2);
    await release(page, 'items_locations', { ok: [] }, -1);
    await page.locator('.map-view .hint').waitFor();
    await release(page, 'items_locations', { ok: [located('b', TOKYO)] }, 0);
    await nextFrames(page);
    assert.equal(await page.locator('.map-view .hint').count(), 1);
    assert.equal(await pinColourAt(page, centre), null);
    assert.deepEqual((await hostCalls(page, 'items_locations')).at(-1).args, { filter: { text: '京' } });

    await setReply(page, 'items_locations', { ok: [located('a', TOKYO)] });
    await emit(page, 'items:refreshed', 1);
    await page.locator('.map-view .hint').waitFor({ state: 'detached' });
    await setReply(page, 'items_locations', { error: { code: 'db', message: 'データベースを読めません' } });
    await page.getByRole('button', { name: '画像' }).click();
    await page.getByRole('status').filter({ hasText: 'データベースを読めません' }).waitFor();
    assert.deepEqual((await hostCalls(page, 'items_locations')).at(-1).args,
      { filter: { text: '京', kinds: ['image'] } });
    // The toolbar grew meanwhile (its save button came); the map keeps its centre in the smaller area.
    assert.equal(await pinColourAt(page, (await mapBox(page)).centre), LIGHT_ACCENT);
  });

  test('a new item list queries again; a thumbnail being made does not', async () => {
    const { page } = await openMap({
      items_query: { ok: { items: [itemView('a')], total: 1 } },
      items_locations: { ok: [located('a', TOKYO)] },
    });
    await page.locator('.map-view .hint').waitFor({ state: 'detached' });
    for (let index = 0; index < 3; index++) await emit(page, 'thumbnail:ready', { itemId: 'a' });
    await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
    assert.equal((await hostCalls(page, 'items_locations')).length, 1);
    await emit(page, 'items:refreshed', 1);
    await waitForCalls(page, 'items_locations', 2);
  });
});

describe('links of the map', () => {
  test('the attribution opens in the browser and the page stays', async () => {
    const { page } = await openMap({ items_locations: { ok: [] }, 'opener:open_url': { ok: null } });
    const pageUrl = page.url();
    await page.locator('.leaflet-control-attribution').getByRole('link', { name: 'OpenStreetMap' }).click();
    await waitForCalls(page, 'opener:open_url');
    assert.deepEqual((await hostCalls(page, 'opener:open_url'))[0].args,
      { url: 'https://www.openstreetmap.org/copyright' });
    await nextFrames(page);
    assert.equal(page.url(), pageUrl);
    await page.locator('.map-view .leaflet-container').waitFor();
  });
});
