// Month arithmetic of the calendar: the grid of a month, moving between months, the local
// month and day ranges of a query, and the placing of items on days.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from '../support/dist.mjs';
import { pageFixture } from '../support/fixture.mjs';
import { itemView } from '../support/records.mjs';

const open = pageFixture(harnessPage);

const HOUR = 3600;

/**
 * Calls `calendarMonth[name]` once per argument list of `calls` in a page of the given time
 * zone and returns the results.
 */
async function callInZone(timezoneId, name, calls) {
  const { page } = await open({ timezoneId });
  return page.evaluate(([fn, list]) => list.map((args) => window.lib.calendarMonth[fn](...args)), [name, calls]);
}

describe('month grid', () => {
  // year, month (from 0), empty cells before day 1, days
  const cases = [
    [2024, 4, 3, 31], // May 2024 starts on a Wednesday
    [2024, 1, 4, 29], // leap February
    [2023, 1, 3, 28],
    [2023, 9, 0, 31], // October 2023 starts on a Sunday
    [2022, 9, 6, 31], // October 2022 starts on a Saturday
    [1900, 1, 4, 28], // a century that is no leap year
  ];

  test('leading cells are the weekday of day 1, and the month has its length', async () => {
    const grids = await callInZone('Pacific/Kiritimati', 'monthGrid', cases.map(([year, month]) => [{ year, month }]));
    cases.forEach(([year, month, leadingBlanks, days], index) => {
      assert.deepEqual(grids[index], { leadingBlanks, days }, `${year}-${month + 1}`);
    });
  });

  test('moving a month wraps across years', async () => {
    // from, delta, month after the move
    const moves = [
      [{ year: 2024, month: 0 }, -1, { year: 2023, month: 11 }],
      [{ year: 2024, month: 11 }, 1, { year: 2025, month: 0 }],
      [{ year: 2024, month: 5 }, 1, { year: 2024, month: 6 }],
      [{ year: 2024, month: 0 }, -13, { year: 2022, month: 11 }],
    ];
    const moved = await callInZone('UTC', 'shiftMonth', moves.map(([from, delta]) => [from, delta]));
    assert.deepEqual(moved, moves.map(([, , to]) => to));
  });
});

describe('ranges at local midnight', () => {
  const berlin = (text) => Date.parse(text) / 1000;

  test('March 2024 in Berlin runs 743 hours, from 1 March 00:00 +01:00 to 1 April 00:00 +02:00', async () => {
    const [range] = await callInZone('Europe/Berlin', 'monthRange', [[{ year: 2024, month: 2 }]]);
    assert.deepEqual(range, { from: berlin('2024-03-01T00:00:00+01:00'), to: berlin('2024-04-01T00:00:00+02:00') });
    assert.equal(range.to - range.from, 743 * HOUR);
  });

  test('a day is 23 or 25 hours on a change of clocks, and the last day of a year ends at the next', async () => {
    const ranges = await callInZone('Europe/Berlin', 'dayRange', [
      [{ year: 2024, month: 2 }, 31],
      [{ year: 2024, month: 9 }, 27],
      [{ year: 2024, month: 11 }, 31],
    ]);
    assert.deepEqual(ranges.map(({ from, to }) => (to - from) / HOUR), [23, 25, 24]);
    assert.equal(ranges[2].to, berlin('2025-01-01T00:00:00+01:00'));
  });

  test('where midnight is skipped, the day starts at the first moment it has', async () => {
    // Santiago moved its clocks from 00:00 to 01:00 on 8 September 2024.
    const [range] = await callInZone('America/Santiago', 'dayRange', [[{ year: 2024, month: 8 }, 8]]);
    assert.equal(range.from, Date.parse('2024-09-08T01:00:00-03:00') / 1000);
    assert.equal(range.to - range.from, 23 * HOUR);
  });
});

describe('placing items on days', () => {
  // Tokyo has no daylight saving: local times are UTC + 9 hours.
  const tokyo = (text) => Date.parse(`${text}+09:00`) / 1000;
  const MAY_2024 = { from: tokyo('2024-05-01T00:00:00'), to: tokyo('2024-06-01T00:00:00') };
  const items = [
    itemView('last-second', { modifiedAt: tokyo('2024-05-31T23:59:59'), createdAt: tokyo('2024-04-30T10:00:00') }),
    itemView('next-month', { modifiedAt: tokyo('2024-06-01T00:00:00'), createdAt: tokyo('2024-05-03T09:05:00') }),
    itemView('first-second', { modifiedAt: tokyo('2024-05-01T00:00:00'), createdAt: tokyo('2024-05-03T08:00:00') }),
    itemView('late', { modifiedAt: tokyo('2024-05-31T12:00:00'), createdAt: tokyo('2024-05-31T12:00:00') }),
  ];

  /** Day → ids of May 2024 in Tokyo by the given date field. */
  async function daysOfMay(field) {
    const { page } = await open({ timezoneId: 'Asia/Tokyo' });
    return page.evaluate(([list, dateField, may]) => {
      const days = window.lib.calendarMonth.itemsByDay(list, dateField, may);
      return [...days].map(([day, dayItems]) => [day, dayItems.map((item) => item.id)]);
    }, [items, field, MAY_2024]);
  }

  test('by modification: 23:59:59 on the last day counts there, 00:00:00 of the next month not at all', async () => {
    assert.deepEqual(await daysOfMay('modified'), [[31, ['last-second', 'late']], [1, ['first-second']]]);
  });

  test('by creation: each day keeps the order of the reply, and times of other months are left out', async () => {
    assert.deepEqual(await daysOfMay('created'), [[3, ['next-month', 'first-second']], [31, ['late']]]);
  });
});
