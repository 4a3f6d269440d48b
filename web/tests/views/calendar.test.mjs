// The calendar view in the main screen: its month grid and header, the queries it sends for
// a month and their replies, the day list and the hand-over of a day to the grid.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { emit, hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { itemView, tag } from '../support/records.mjs';

const openMainScreen = mainScreenFixture();

const CALENDAR_VIEW = 'カレンダー表示 (作成日時 / 更新日時)';

/** The queries of the calendar: those for pages of 1000 (the item store asks for 200). */
async function calendarQueries(page) {
  return (await hostCalls(page, 'items_query')).filter((call) => call.args.limit === 1000).map((call) => call.args);
}

/**
 * The main screen in `timezoneId` with the clock fixed at `now` (a local date-time text), the
 * calendar shown; `replies` as for the main screen.
 */
async function openCalendar({ timezoneId = 'Asia/Tokyo', now = '2024-05-15T10:00:00+09:00', replies = {} } = {}) {
  const opened = await openMainScreen(replies, { timezoneId });
  await opened.page.clock.setFixedTime(new Date(now));
  await opened.page.getByTitle(CALENDAR_VIEW).click();
  await opened.page.locator('.calendar').waitFor();
  return opened;
}

/** Month label, empty cells, day numbers and the day marked as today, as shown. */
function shownMonth(page) {
  return page.evaluate(() => ({
    label: document.querySelector('.month-label').textContent,
    blanks: document.querySelectorAll('.days .blank').length,
    days: document.querySelectorAll('.days .day').length,
    today: [...document.querySelectorAll('.days .day.today .day-number')].map((cell) => Number(cell.textContent)),
  }));
}

/** Badge text by day number, for the days that have one. */
function badges(page) {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.days .day')]
    .filter((cell) => cell.querySelector('.badge'))
    .map((cell) => [cell.querySelector('.day-number').textContent, cell.querySelector('.badge').textContent])));
}

const tokyo = (text) => Date.parse(`${text}+09:00`) / 1000;
const may3 = (time) => tokyo(`2024-05-03T${time}`);

describe('month grid and header', () => {
  test('◀ ▶ walk across years, 今日 comes back, and only today\'s month marks today', async () => {
    const { page, faults } = await openCalendar({ now: '2024-12-20T08:00:00+09:00' });
    assert.deepEqual(await shownMonth(page), { label: '2024年12月', blanks: 0, days: 31, today: [20] });

    await page.getByTitle('次の月').click();
    assert.deepEqual(await shownMonth(page), { label: '2025年1月', blanks: 3, days: 31, today: [] });
    await page.getByTitle('前の月').click();
    await page.getByTitle('前の月').click();
    assert.deepEqual(await shownMonth(page), { label: '2024年11月', blanks: 5, days: 30, today: [] });
    await page.getByRole('button', { name: '今日' }).click();
    assert.deepEqual(await shownMonth(page), { label: '2024年12月', blanks: 0, days: 31, today: [20] });

    // Each month shown was asked for once, by its own local range.
    const ranges = (await calendarQueries(page)).map(({ filter }) => [filter.modifiedFrom, filter.modifiedTo]);
    assert.deepEqual(ranges, [
      [tokyo('2024-12-01T00:00:00'), tokyo('2025-01-01T00:00:00')],
      [tokyo('2025-01-01T00:00:00'), tokyo('2025-02-01T00:00:00')],
      [tokyo('2024-12-01T00:00:00'), tokyo('2025-01-01T00:00:00')],
      [tokyo('2024-11-01T00:00:00'), tokyo('2024-12-01T00:00:00')],
      [tokyo('2024-12-01T00:00:00'), tokyo('2025-01-01T00:00:00')],
    ]);
    assert.deepEqual(faults, []);
  });

  test('a day without items is drawn like the others, with a plain cursor and no hover look', async () => {
    const photo = itemView('p1', { modifiedAt: may3('09:05:00') });
    const { page } = await openCalendar({ replies: { items_query: { ok: { items: [photo], total: 1 } } } });
    const look = (cell) =>
      cell.evaluate((button) => {
        const style = getComputedStyle(button);
        return { opacity: style.opacity, cursor: style.cursor, background: style.backgroundColor,
          border: style.borderTopColor };
      });
    const empty = page.getByRole('button', { name: '4', exact: true });
    const busy = page.getByRole('button', { name: '3 1' });
    const plain = await look(empty);
    assert.deepEqual({ opacity: plain.opacity, cursor: plain.cursor }, { opacity: '1', cursor: 'default' });
    await empty.hover();
    assert.deepEqual(await look(empty), plain);

    const resting = await look(busy);
    assert.equal(resting.cursor, 'pointer');
    await busy.hover();
    const hovered = await look(busy);
    assert.notEqual(hovered.background, resting.background);
    assert.notEqual(hovered.border, resting.border);

    await busy.click();
    const heading = page.getByRole('dialog', { name: 'この日のアイテム' }).getByRole('heading');
    const font = await heading.evaluate((title) => [getComputedStyle(title).fontSize, getComputedStyle(title).fontWeight]);
    assert.deepEqual(font, ['13px', '400']);
  });
});

describe('month queries', () => {
  test('March in Berlin is asked for by local midnights 743 hours apart, by either date field', async () => {
    const { page } = await openCalendar({ timezoneId: 'Europe/Berlin', now: '2024-03-20T12:00:00+01:00' });
    const from = Date.parse('2024-03-01T00:00:00+01:00') / 1000;
    const to = Date.parse('2024-04-01T00:00:00+02:00') / 1000;
    assert.equal(to - from, 743 * 3600);

    await page.getByRole('button', { name: '作成日時' }).click();
    await page.waitForFunction(() => window.fakeHost.calls.filter((call) => call.args.limit === 1000).length === 2);
    assert.deepEqual(await calendarQueries(page), [
      { filter: { modifiedFrom: from, modifiedTo: to }, sort: 'modifiedDesc', limit: 1000, offset: 0 },
      { filter: { createdFrom: from, createdTo: to }, sort: 'createdDesc', limit: 1000, offset: 0 },
    ]);
  });

  test('the section, search text and tag filter narrow the calendar; a focus overlay does not', async () => {
    const item = itemView('a', { modifiedAt: may3('09:05:00') });
    const { page } = await openCalendar({
      replies: { items_query: { ok: { items: [item], total: 1 } }, tags_list: { ok: [tag('t1', '旅行')] } },
    });
    await page.getByRole('button', { name: '旅行' }).click();
    await page.getByPlaceholder('検索 (名前・ノート本文)').fill('京都');
    await page.getByRole('button', { name: 'ゴミ箱' }).click();
    await page.waitForFunction(() =>
      window.fakeHost.calls.some((call) => call.args.limit === 1000 && call.args.filter.inTrash));
    const filters = (await calendarQueries(page)).map(({ filter }) => {
      const { modifiedFrom, modifiedTo, ...rest } = filter;
      return rest;
    });
    assert.deepEqual(filters.at(-1), { text: '京都', inTrash: true });
    assert.ok(filters.some(({ tagIds, tagMode, text }) => tagIds?.[0] === 't1' && tagMode === 'and' && text === '京都'));

    // A day handed to the grid sets the focus; back in the calendar, the month is asked for without it.
    await page.getByRole('button', { name: 'すべて' }).click();
    await page.locator('.days .day .badge').first().click();
    await page.getByRole('button', { name: 'この 1 件を選択してタグ付け' }).click();
    await page.getByTitle('この絞り込みを解除').waitFor();
    const before = (await calendarQueries(page)).length;
    await page.getByTitle(CALENDAR_VIEW).click();
    await page.waitForFunction((count) =>
      window.fakeHost.calls.filter((call) => call.args.limit === 1000).length > count, before);
    const { filter } = (await calendarQueries(page)).at(-1);
    assert.deepEqual(filter,
      { text: '京都', modifiedFrom: tokyo('2024-05-01T00:00:00'), modifiedTo: tokyo('2024-06-01T00:00:00') });
  });

  test('only the reply to the latest query is shown, whatever order the replies come in', async () => {
    const { page } = await openCalendar();
    await setReply(page, 'items_query', { hold: true });
    await page.getByTitle('次の月').click();
    await page.getByTitle('前の月').click();
    await waitForParked(page, 'items_query', 2);
    const newest = [itemView('new', { modifiedAt: may3('10:00:00') })];
    const older = [itemView('old1', { modifiedAt: tokyo('2024-05-20T10:00:00') }), itemView('old2')];
    await release(page, 'items_query', { ok: { items: newest, total: 1 } }, -1);
    await page.locator('.days .badge').waitFor();
    await release(page, 'items_query', { ok: { items: older, total: 2 } }, 0);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.deepEqual(await badges(page), { 3: '1' });
  });

  test('a busy month is fetched page after page up to its total, so every item is counted', async () => {
    const { page } = await openCalendar();
    await setReply(page, 'items_query', { hold: true });
    await page.getByRole('button', { name: '作成日時' }).click();
    const spread = (from, count) => Array.from({ length: count }, (_, index) =>
      itemView(`i${from + index}`, { createdAt: may3('12:00:00') + (from + index < 1000 ? 86_400 : 0) }));
    await waitForParked(page, 'items_query');
    await release(page, 'items_query', { ok: { items: spread(0, 1000), total: 1200 } });
    await waitForParked(page, 'items_query');
    assert.equal(await page.locator('.days .badge').count(), 0);
    await release(page, 'items_query', { ok: { items: spread(1000, 200), total: 1200 } });
    await page.locator('.days .badge').nth(1).waitFor();
    assert.deepEqual(await badges(page), { 3: '200', 4: '1000' });
    assert.deepEqual((await calendarQueries(page)).slice(1).map(({ sort, offset }) => [sort, offset]),
      [['createdDesc', 0], ['createdDesc', 1000]]);
  });

  test('a new item list queries again; a thumbnail being made does not', async () => {
    const item = itemView('a', { modifiedAt: may3('09:05:00') });
    const { page } = await openCalendar({ replies: { items_query: { ok: { items: [item], total: 1 } } } });
    await page.locator('.days .badge').waitFor();
    for (let index = 0; index < 3; index++) await emit(page, 'thumbnail:ready', { itemId: 'a' });
    await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
    assert.equal((await calendarQueries(page)).length, 1);

    await emit(page, 'items:refreshed', 1);
    await page.waitForFunction(() => window.fakeHost.calls.filter((call) => call.args.limit === 1000).length === 2);
  });

  test('a failed query shows its message and keeps the month as it was', async () => {
    const item = itemView('a', { modifiedAt: may3('09:05:00') });
    const { page } = await openCalendar({ replies: { items_query: { ok: { items: [item], total: 1 } } } });
    await page.locator('.days .badge').waitFor();
    await setReply(page, 'items_query', { error: { code: 'db', message: 'データベースを読めません' } });
    await page.getByRole('button', { name: '作成日時' }).click();
    await page.getByRole('status').filter({ hasText: 'データベースを読めません' }).waitFor();
    await page.getByRole('button', { name: '更新日時' }).click();
    assert.deepEqual(await badges(page), { 3: '1' });
  });
});

/** Icon, name and time of each item of the day list. */
function listedItems(list) {
  return list.locator('.item').evaluateAll((rows) =>
    rows.map((row) => [...row.children].map((part) => part.textContent)));
}

describe('day list', () => {
  const dayItems = [
    itemView('n1', {
      displayName: '旅のメモ', kind: 'note', ext: 'md', modifiedAt: may3('21:30:00'),
      createdAt: tokyo('2024-04-01T07:00:00'),
    }),
    itemView('p1', { displayName: '金閣寺.jpg', modifiedAt: may3('09:05:00'), createdAt: may3('08:00:00') }),
    itemView('p2', { displayName: '銀閣寺.jpg', modifiedAt: may3('00:00:00'), createdAt: may3('07:59:00') }),
  ];

  test('lists the day with its texts and hands it to the grid as a selection under a focus label', async () => {
    const { page, faults } = await openCalendar({ replies: { items_query: { ok: { items: dayItems, total: 3 } } } });
    await page.getByRole('button', { name: '3 3' }).click();
    const list = page.getByRole('dialog', { name: 'この日のアイテム' });
    assert.equal(await list.getByRole('heading').textContent(), '2024年5月3日更新 (3 件)');
    assert.deepEqual(await listedItems(list),
      [['📝', '旅のメモ', '21:30'], ['🖼', '金閣寺.jpg', '09:05'], ['🖼', '銀閣寺.jpg', '00:00']]);

    // A new reply while the list is open: the list follows it.
    await setReply(page, 'items_query', { ok: { items: dayItems.slice(1), total: 2 } });
    await emit(page, 'items:refreshed', 2);
    await list.getByRole('heading').filter({ hasText: '2024年5月3日更新 (2 件)' }).waitFor();
    await list.getByRole('button', { name: '閉じる' }).click();

    // By creation the note belongs to April.
    await setReply(page, 'items_query', { ok: { items: dayItems, total: 3 } });
    await page.getByRole('button', { name: '作成日時' }).click();
    await page.getByRole('button', { name: '3 2' }).click();
    assert.equal(await list.getByRole('heading').textContent(), '2024年5月3日作成 (2 件)');
    assert.deepEqual(await listedItems(list), [['🖼', '金閣寺.jpg', '08:00'], ['🖼', '銀閣寺.jpg', '07:59']]);
    await list.getByRole('button', { name: '閉じる' }).click();
    await page.getByRole('button', { name: '更新日時' }).click();
    await page.getByRole('button', { name: '3 3' }).click();

    await list.getByRole('button', { name: 'この 3 件を選択してタグ付け' }).click();
    await page.getByTitle('この絞り込みを解除').filter({ hasText: '2024年5月3日 (更新)で選択中 ×' }).waitFor();
    assert.equal(await list.count(), 0);
    const focused = (await hostCalls(page, 'items_query')).filter((call) => call.args.limit === 200).at(-1).args;
    assert.deepEqual(focused, {
      filter: { modifiedFrom: may3('00:00:00'), modifiedTo: tokyo('2024-05-04T00:00:00') },
      sort: 'importedDesc', limit: 200, offset: 0,
    });
    assert.equal(await page.getByTitle('グリッド表示').getAttribute('aria-pressed'), 'true');
    assert.deepEqual(faults, []);
  });

  test('closes by its button and a press on the backdrop, never by Escape, and keeps the page keys away', async () => {
    const { page } = await openCalendar({ replies: { items_query: { ok: { items: dayItems, total: 3 } } } });
    const list = page.getByRole('dialog', { name: 'この日のアイテム' });
    await page.getByRole('button', { name: '3 3' }).click();
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+n');
    assert.equal(await list.count(), 1);
    assert.deepEqual(await hostCalls(page, 'note_create'), []);
    await list.getByRole('heading').click();
    assert.equal(await list.count(), 1);

    await page.mouse.click(5, 5);
    assert.equal(await list.count(), 0);
    await page.getByRole('button', { name: '3 3' }).click();
    await list.getByRole('button', { name: '閉じる' }).click();
    assert.equal(await list.count(), 0);
  });

  test('an item of the trash is shown in the trash grid, the list closed', async () => {
    const trashed = itemView('t1', {
      displayName: '古い写真.jpg', trashedAt: tokyo('2024-05-10T00:00:00'), modifiedAt: may3('12:00:00'),
    });
    const { page } = await openCalendar({ replies: { items_query: { ok: { items: [trashed], total: 1 } } } });
    await page.getByRole('button', { name: 'ゴミ箱' }).click();
    await page.getByRole('button', { name: '3 1' }).click();
    const pagesBefore = (await hostCalls(page, 'items_query')).filter((call) => call.args.limit === 200).length;
    await page.getByRole('button', { name: '古い写真.jpg' }).click();
    await page.waitForFunction((count) => window.fakeHost.calls
      .filter((call) => call.name === 'items_query' && call.args.limit === 200).length > count, pagesBefore);
    assert.equal(await page.getByRole('dialog', { name: 'この日のアイテム' }).count(), 0);
    const storePages = (await hostCalls(page, 'items_query')).filter((call) => call.args.limit === 200);
    assert.deepEqual(storePages.at(-1).args.filter, { inTrash: true });
    assert.equal(await page.getByTitle('グリッド表示').getAttribute('aria-pressed'), 'true');
  });
});
