// The note store's autosave and the open operations' routing by rule.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls } from '../support/fake-host.mjs';
import { itemView } from '../support/records.mjs';
import { storesFixture } from '../support/stores.mjs';

const open = storesFixture();

const NOTE = itemView('n1', { ext: 'md', kind: 'note', fileName: 'n1.md' });

describe('note store', () => {
  test('a stream of changes writes once, a second after the last', async () => {
    const { page } = await open({ clock: true, replies: { note_write: { ok: null } } });
    await page.evaluate(async (note) => {
      const { noteStore } = window.stores;
      await noteStore.open(note);
      for (const text of ['a', 'ab', 'abc']) noteStore.onChange(text);
    }, NOTE);
    await page.clock.runFor(999);
    assert.deepEqual(await hostCalls(page, 'note_write'), []);
    await page.clock.runFor(1);
    const writes = await hostCalls(page, 'note_write');
    assert.deepEqual(writes.map((call) => call.args), [{ id: 'n1', content: 'abc' }]);
    assert.equal(await page.evaluate(() => window.stores.noteStore.saveState), 'saved');
  });
});

describe('open operations', () => {
  test('markdown opens in the editor, other files with the default application', async () => {
    const { page } = await open({ replies: { item_open_external: { ok: null } } });
    const opened = await page.evaluate(async ([note, picture]) => {
      const { noteStore, openItem } = window.stores;
      await openItem(note);
      await openItem(picture);
      return noteStore.note?.id;
    }, [NOTE, itemView('p1')]);
    assert.equal(opened, 'n1');
    assert.deepEqual((await hostCalls(page, 'item_open_external')).map((call) => call.args), [{ id: 'p1' }]);
  });
});
