// Position texts: how a typed position reads, and how stored positions are written.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from '../support/dist.mjs';
import { pageFixture } from '../support/fixture.mjs';

const open = pageFixture(harnessPage);

/** Runs `lib.position[name]` over each argument list in the page. */
async function runAll(name, argumentLists) {
  const { page } = await open();
  return page.evaluate(([fn, lists]) => lists.map((args) => window.lib.position[fn](...args)), [name, argumentLists]);
}

describe('reading a typed position', () => {
  // typed text, [latitude, longitude] or null when it does not read
  const cases = [
    ['35.6812, 139.7671', [35.6812, 139.7671]],
    ['35.6812,139.7671', [35.6812, 139.7671]],
    ['35.6812 139.7671', [35.6812, 139.7671]],
    ['35.6812、139.7671', [35.6812, 139.7671]],
    ['35.6812 、 139.7671', [35.6812, 139.7671]],
    ['35.6812\u3000139.7671', [35.6812, 139.7671]],
    ['35.6812\t139.7671', [35.6812, 139.7671]],
    ['  -33.8688 ,151.2093  ', [-33.8688, 151.2093]],
    ['91, 0', [91, 0]],
    ['0, -200.5', [0, -200.5]],
    ['35.6812;139.7671', null],
    ['35.6812, 139.7671, 10', null],
    ['35.6812,, 139.7671', null],
    ['35.6812', null],
    ['+35.6812, 139.7671', null],
    ['1e2, 3', null],
    ['.5, 3', null],
    ['5., 3', null],
    ['３５, 139', null],
    ['北緯35, 139', null],
    ['', null],
  ];
  test('two plain decimals around one comma, ideographic comma or white space', async () => {
    const read = await runAll('parsePosition', cases.map(([text]) => [text]));
    const expected = cases.map(([, parsed]) => (parsed ? { latitude: parsed[0], longitude: parsed[1] } : null));
    assert.deepEqual(
      read.map((position, index) => [cases[index][0], position]),
      expected.map((position, index) => [cases[index][0], position]),
    );
  });
});

describe('writing positions', () => {
  test('six decimals each; empty without a position', async () => {
    const texts = await runAll('positionText', [
      [{ latitude: 35.6812, longitude: 139.7671 }],
      [{ latitude: -0.5, longitude: 0 }],
      [{ latitude: null, longitude: 139.7671 }],
      [{ latitude: 35.6812, longitude: null }],
    ]);
    assert.deepEqual(texts, ['35.681200, 139.767100', '-0.500000, 0.000000', '', '']);
  });

  test('several items share a text only when all stand exactly at the first one', async () => {
    const here = { latitude: 35.6812, longitude: 139.7671 };
    const nowhere = { latitude: null, longitude: null };
    const texts = await runAll('sharedPositionText', [
      [[here, { ...here }, { ...here }]],
      [[here, { ...here, longitude: 139.76710001 }]],
      [[nowhere, nowhere]],
      [[here, nowhere]],
      [[]],
    ]);
    assert.deepEqual(texts, ['35.681200, 139.767100', '', '', '', '']);
  });
});
