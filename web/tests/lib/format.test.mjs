// Size and date texts of items, as the list and the inspector show them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from '../support/dist.mjs';
import { pageFixture } from '../support/fixture.mjs';

const open = pageFixture(harnessPage);

/** Runs one formatter of `lib.format` over `inputs` in a page opened with `options`. */
async function formatAll(formatter, inputs, options = {}) {
  const { page } = await open(options);
  return page.evaluate(([name, values]) => values.map((value) => window.lib.format[name](value)), [formatter, inputs]);
}

describe('size texts', () => {
  const KIB = 1024;
  const MIB = 1024 * KIB;
  const GIB = 1024 * MIB;
  // bytes, up to megabytes, up to gigabytes
  const cases = [
    [0, '0 B', '0 B'],
    [512, '512 B', '512 B'],
    [1023, '1023 B', '1023 B'],
    [1024, '1.0 KB', '1.0 KB'],
    [1536, '1.5 KB', '1.5 KB'],
    [MIB - 1, '1024.0 KB', '1024.0 KB'],
    [MIB, '1.0 MB', '1.0 MB'],
    [3.2 * MIB, '3.2 MB', '3.2 MB'],
    [GIB - 1, '1024.0 MB', '1024.0 MB'],
    [GIB, '1024.0 MB', '1.00 GB'],
    [5 * GIB, '5120.0 MB', '5.00 GB'],
  ];

  test('up to megabytes (list) and up to gigabytes (details), in units of 1024', async () => {
    const bytes = cases.map(([size]) => size);
    const [toMegabytes, toGigabytes] = [await formatAll('formatSize', bytes), await formatAll('formatSizeWithGigabytes', bytes)];
    cases.forEach(([size, megabytes, gigabytes], index) => {
      assert.equal(toMegabytes[index], megabytes, `formatSize(${size})`);
      assert.equal(toGigabytes[index], gigabytes, `formatSizeWithGigabytes(${size})`);
    });
  });
});

describe('date texts', () => {
  // Unix seconds, and the local time in Tokyo to the minute and in the Japanese default form
  const cases = [
    [1714694700, '2024/05/03 09:05', '2024/5/3 9:05:00'],
    [1735657200, '2025/01/01 00:00', '2025/1/1 0:00:00'],
    [1704121140, '2024/01/01 23:59', '2024/1/1 23:59:00'],
    [0, '1970/01/01 09:00', '1970/1/1 9:00:00'],
  ];

  // An English page shows that the Japanese form does not come from the browser's locale.
  for (const locale of ['ja-JP', 'en-US']) {
    test(`local time of the page's zone in the Japanese forms, on a ${locale} page`, async () => {
      const seconds = cases.map(([unix]) => unix);
      const options = { locale, timezoneId: 'Asia/Tokyo' };
      const toMinute = await formatAll('formatDateTimeToMinute', seconds, options);
      const full = await formatAll('formatDateTime', seconds, options);
      cases.forEach(([unix, minute, whole], index) => {
        assert.equal(toMinute[index], minute, `formatDateTimeToMinute(${unix})`);
        assert.equal(full[index], whole, `formatDateTime(${unix})`);
      });
    });
  }
});
