// Preferences in local storage: how each stored value reads back (damaged ones included),
// what the setters store, and the small shared texts and key test.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from './support/dist.mjs';
import { pageFixture } from './support/fixture.mjs';

const open = pageFixture(harnessPage);

/** Reads one preference the way the page does at start, once for each stored text (null: absent). */
async function readWith(key, storedValues, reader) {
  const { page } = await open();
  return page.evaluate(
    ([k, values, readerName]) => {
      const { lib } = window;
      const read = {
        theme: () => new lib.ThemeState().mode,
        importDates: () => new lib.ImportDateOptions().options,
        openRules: () => [...lib.preferences.loadOpenRules()],
        collapsedGroups: () => lib.preferences.loadCollapsedGroups(),
      }[readerName];
      return values.map((value) => {
        if (value === null) localStorage.removeItem(k);
        else localStorage.setItem(k, value);
        return read();
      });
    },
    [key, storedValues, reader],
  );
}

describe('stored preferences', () => {
  test('theme: only light and dark are taken, anything else is system', async () => {
    const stored = [null, 'light', 'dark', 'system', 'Dark', '', '"dark"'];
    const modes = await readWith('vespolin-theme', stored, 'theme');
    assert.deepEqual(modes, ['system', 'light', 'dark', 'system', 'system', 'system', 'system']);
  });

  test('import dates: stored keys lie over the default, anything damaged gives the default', async () => {
    const cases = [
      [null, false, false],
      ['', false, false],
      ['{"exifToCreated":true}', false, true],
      ['{"exifToModified":true,"exifToCreated":true}', true, true],
      ['{"exifToModified":true', false, false],
      ['null', false, false],
      ['[true,true]', false, false],
      ['"yes"', false, false],
      ['{"exifToModified":"yes","exifToCreated":1}', false, false],
    ];
    const read = await readWith('vespolin-import-dates', cases.map(([stored]) => stored), 'importDates');
    cases.forEach(([stored, exifToModified, exifToCreated], index) => {
      assert.deepEqual(read[index], { exifToModified, exifToCreated }, `stored ${stored}`);
    });
  });

  test('open rules: a stored map replaces the default whole; damage falls back or drops the entry', async () => {
    const markdownInternal = [['md', { type: 'internal' }], ['markdown', { type: 'internal' }]];
    const app = { type: 'app', path: '/usr/bin/gimp', name: 'gimp' };
    const cases = [
      [null, markdownInternal],
      ['', markdownInternal],
      ['not json', markdownInternal],
      ['["md"]', markdownInternal],
      ['42', markdownInternal],
      ['{}', []],
      [JSON.stringify({ txt: { type: 'os-default' }, png: app }), [['txt', { type: 'os-default' }], ['png', app]]],
      [JSON.stringify({ md: null, txt: { type: 'editor' }, png: { type: 'app', path: 7 }, jpg: app }), [['jpg', app]]],
    ];
    const read = await readWith('vespolin-open-with', cases.map(([stored]) => stored), 'openRules');
    cases.forEach(([stored, expected], index) => assert.deepEqual(read[index], expected, `stored ${stored}`));
  });

  test('collapsed groups: an array of texts; anything else reads as empty', async () => {
    const cases = [
      [null, []],
      ['["g1","__ungrouped__"]', ['g1', '__ungrouped__']],
      ['[3,"g1",null,{"a":1}]', ['g1']],
      ['{"0":"g1"}', []],
      ['[oops', []],
    ];
    const read = await readWith('vespolin-collapsed-groups', cases.map(([stored]) => stored), 'collapsedGroups');
    cases.forEach(([stored, expected], index) => assert.deepEqual(read[index], expected, `stored ${stored}`));
  });
});

describe('writing preferences', () => {
  test('ThemeState.set stores the mode and writes it onto the document root', async () => {
    const { page } = await open();
    const steps = await page.evaluate(() => {
      const theme = new window.lib.ThemeState();
      return ['dark', 'light', 'system'].map((mode) => {
        theme.set(mode);
        return [theme.mode, localStorage.getItem('vespolin-theme'), document.documentElement.getAttribute('data-theme')];
      });
    });
    assert.deepEqual(steps, [
      ['dark', 'dark', 'dark'],
      ['light', 'light', 'light'],
      ['system', 'system', null],
    ]);
  });

  test('each import date setter replaces one key and stores the whole object', async () => {
    const { page } = await open({ storage: { 'vespolin-import-dates': '{"exifToCreated":true}' } });
    const steps = await page.evaluate(() => {
      const dates = new window.lib.ImportDateOptions();
      const before = dates.options;
      dates.setExifToModified(true);
      const replaced = dates.options !== before;
      const afterModified = localStorage.getItem('vespolin-import-dates');
      dates.setExifToCreated(false);
      return [replaced, afterModified, localStorage.getItem('vespolin-import-dates'), new window.lib.ImportDateOptions().options];
    });
    assert.deepEqual(steps, [
      true,
      '{"exifToModified":true,"exifToCreated":true}',
      '{"exifToModified":true,"exifToCreated":false}',
      { exifToModified: true, exifToCreated: false },
    ]);
  });

  test('open rules and collapsed groups are stored whole and read back', async () => {
    const { page } = await open();
    const readBack = await page.evaluate(() => {
      const { preferences } = window.lib;
      preferences.saveOpenRules(new Map([['txt', { type: 'internal' }], ['png', { type: 'app', path: '/a', name: 'a' }]]));
      preferences.saveCollapsedGroups(new Set(['g2', '__ungrouped__']));
      return [
        localStorage.getItem('vespolin-open-with'),
        [...preferences.loadOpenRules()],
        localStorage.getItem('vespolin-collapsed-groups'),
        preferences.loadCollapsedGroups(),
      ];
    });
    assert.deepEqual(readBack, [
      '{"txt":{"type":"internal"},"png":{"type":"app","path":"/a","name":"a"}}',
      [['txt', { type: 'internal' }], ['png', { type: 'app', path: '/a', name: 'a' }]],
      '["g2","__ungrouped__"]',
      ['g2', '__ungrouped__'],
    ]);
  });
});

describe('texts and keys', () => {
  test('kind labels', async () => {
    const { page } = await open();
    const labels = await page.evaluate(() => ['note', 'image', 'document', 'other'].map(window.lib.kindLabel));
    assert.deepEqual(labels, ['ノート', '画像', 'ドキュメント', 'その他']);
  });

  test('a key event counts as composing when isComposing is set or keyCode is 229', async () => {
    const { page } = await open();
    const verdicts = await page.evaluate(() =>
      [
        { key: 'Enter', keyCode: 13, isComposing: false },
        { key: 'Enter', keyCode: 13, isComposing: true },
        { key: 'Process', keyCode: 229, isComposing: false },
      ].map((init) => window.lib.isImeComposing(new KeyboardEvent('keydown', init))),
    );
    assert.deepEqual(verdicts, [false, true, true]);
  });
});
