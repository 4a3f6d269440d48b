// The arithmetic of the virtualised views: grid layout, rendered rows, paging distance,
// scrolling a moved-to item into view, and keyboard move targets.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from '../support/dist.mjs';
import { pageFixture } from '../support/fixture.mjs';

const open = pageFixture(harnessPage);

/** Calls `window.lib[module][name]` (or `window.lib[module]` itself) with each argument list. */
async function callAll(module, name, argumentLists) {
  const { page } = await open();
  return page.evaluate(
    ([m, n, lists]) => lists.map((args) => (n ? window.lib[m][n] : window.lib[m])(...args)),
    [module, name, argumentLists],
  );
}

const close = (actual, expected, message) => assert.ok(Math.abs(actual - expected) < 1e-9, `${message}: ${actual}`);

describe('grid layout', () => {
  test('columns from the target size, unrounded widths that fill the row, square pictures', async () => {
    // width, cell size, items → columns, cell width, cell height, row pitch, rows, grid height
    const cases = [
      [[1000, 160, 200], [5, 185.6, 213.6, 225.6, 40, 9036]],
      [[300, 320, 3], [1, 276, 304, 316, 3, 960]],
      [[1000, 96, 10], [9, 880 / 9, 880 / 9 + 28, 880 / 9 + 40, 2, 2 * (880 / 9 + 40) + 12]],
      [[1000, 160, 0], [5, 185.6, 213.6, 225.6, 0, 12]],
      [[1000, 160, 201], [5, 185.6, 213.6, 225.6, 41, 41 * 225.6 + 12]],
    ];
    const layouts = await callAll('gridLayout', 'gridLayout', cases.map(([args]) => args));
    cases.forEach(([args, expected], index) => {
      const got = layouts[index];
      const actual = [got.columns, got.cellWidth, got.cellHeight, got.rowPitch, got.rows, got.height];
      assert.equal(actual[0], expected[0], `columns of ${args}`);
      assert.equal(actual[4], expected[4], `rows of ${args}`);
      for (const field of [1, 2, 3, 5]) close(actual[field], expected[field], `field ${field} of ${args}`);
    });
  });

  test('cell positions run left to right, then row by row, from the gap', async () => {
    const { page } = await open();
    const positions = await page.evaluate(() => {
      const { gridLayout, cellPosition } = window.lib.gridLayout;
      const layout = gridLayout(1000, 160, 200);
      return [0, 4, 5, 199].map((index) => cellPosition(layout, index));
    });
    const expected = [[12, 12], [12 + 4 * 197.6, 12], [12, 12 + 225.6], [12 + 4 * 197.6, 12 + 39 * 225.6]];
    positions.forEach(({ left, top }, index) => {
      close(left, expected[index][0], `left ${index}`);
      close(top, expected[index][1], `top ${index}`);
    });
  });
});

describe('rendered rows', () => {
  test('the rows in view and the overscan each way, clipped to the rows there are', async () => {
    // scroll offset, view height, pitch, rows, overscan → start, end
    const cases = [
      [[0, 800, 225.6, 40, 2], { start: 0, end: 6 }],
      [[2000, 800, 225.6, 40, 2], { start: 6, end: 15 }],
      [[8236, 800, 225.6, 40, 2], { start: 34, end: 40 }],
      [[0, 600, 34, 1000, 8], { start: 0, end: 26 }],
      [[3400, 600, 34, 1000, 8], { start: 92, end: 126 }],
      [[0, 600, 34, 0, 8], { start: 0, end: 0 }],
      [[0, 0, 34, 5, 8], { start: 0, end: 5 }],
      // A scroll offset left past the end by a shorter list draws nothing, never a reversed range.
      [[10000, 600, 34, 3, 8], { start: 286, end: 286 }],
    ];
    const ranges = await callAll('virtualWindow', 'renderedRows', cases.map(([args]) => args));
    cases.forEach(([args, expected], index) => assert.deepEqual(ranges[index], expected, `rows for ${args}`));
  });

  test('more is wanted once the view comes within the distance of the end', async () => {
    // The grid of 200 items at 1000 px: height 9036, three rows of 225.6 px from the end.
    const cases = [
      [[7559, 800, 9036, 676.8], false],
      [[7560, 800, 9036, 676.8], true],
      [[0, 800, 12, 676.8], true],
      // The list: 50 rows of 34 px, ten rows from the end.
      [[760, 600, 1700, 340], false],
      [[761, 600, 1700, 340], true],
    ];
    const answers = await callAll('virtualWindow', 'isNearEnd', cases.map(([args]) => args));
    cases.forEach(([args, expected], index) => assert.equal(answers[index], expected, `near end for ${args}`));
  });
});

describe('scrolling a moved-to item into view', () => {
  test('above the view it comes to the top, below it to the bottom, each with its margin', async () => {
    // box, scroll offset, view height → new scroll offset or null
    const cases = [
      [[{ top: 237.6, height: 213.6, margin: 12 }, 300, 800], 225.6],
      [[{ top: 914.4, height: 213.6, margin: 12 }, 0, 800], 340],
      [[{ top: 463.2, height: 213.6, margin: 12 }, 0, 800], null],
      [[{ top: 340, height: 34, margin: 0 }, 400, 600], 340],
      [[{ top: 680, height: 34, margin: 0 }, 100, 600], 114],
      [[{ top: 666, height: 34, margin: 0 }, 100, 600], null],
    ];
    const offsets = await callAll('virtualWindow', 'scrollToShow', cases.map(([args]) => args));
    cases.forEach(([args, expected], index) => assert.equal(offsets[index], expected, `scroll for ${JSON.stringify(args)}`));
  });
});

describe('keyboard move targets', () => {
  test('one item or one row either way, clamped at both ends; the first item when nothing is focused', async () => {
    // loaded items, focused position (-1: none loaded), step → target
    const cases = [
      [[0, -1, 1], null],
      [[0, 3, 1], null],
      [[10, -1, 1], 0],
      [[10, -1, -5], 0],
      [[10, 0, -1], 0],
      [[10, 2, 1], 3],
      [[10, 9, 1], 9],
      [[12, 8, 5], 11],
      [[12, 3, -5], 0],
      [[12, 7, -5], 2],
    ];
    const targets = await callAll('keyMoveTarget', null, cases.map(([args]) => args));
    cases.forEach(([args, expected], index) => assert.equal(targets[index], expected, `target for ${args}`));
  });
});

describe('kind icons', () => {
  test('one emoji per kind, the picture frame without a variation selector', async () => {
    const { page } = await open();
    const icons = await page.evaluate(() => window.lib.kindIcons);
    const codePoints = Object.fromEntries(
      Object.entries(icons).map(([kind, icon]) => [kind, [...icon].map((c) => c.codePointAt(0).toString(16))]),
    );
    assert.deepEqual(codePoints, { note: ['1f4dd'], image: ['1f5bc'], document: ['1f4c4'], other: ['1f4e6'] });
  });
});
