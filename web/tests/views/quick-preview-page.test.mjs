// The quick preview within the whole page: opened and closed by Space over the grid without
// flickering while Space is held, and showing the open note when the editor asks for it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { itemPage, itemView } from '../support/records.mjs';

const openMainScreen = mainScreenFixture();

const preview = (page) => page.getByRole('dialog', { name: 'クイックプレビュー' });
const NOTE = itemView('note', {
  displayName: '無題',
  fileName: '無題.md',
  ext: 'md',
  kind: 'note',
  width: null,
  height: null,
});

describe('the quick preview in the page', () => {
  test('Space opens and closes it; a held Space neither closes nor reopens it', async () => {
    const { page } = await openMainScreen({ items_query: { ok: itemPage(['a', 'b']) } });
    await page.locator('.grid .cell').first().click();
    await page.keyboard.press('Space');
    await preview(page).waitFor();

    await page.keyboard.down(' ');
    await page.keyboard.down(' ');
    await page.keyboard.down(' ');
    assert.equal(await preview(page).count(), 0, 'the repeats after the closing press do not reopen it');
    await page.keyboard.up(' ');

    await page.keyboard.down(' ');
    await preview(page).waitFor();
    await page.keyboard.down(' ');
    await page.keyboard.up(' ');
    assert.equal(await preview(page).count(), 1, 'the repeats after the opening press do not close it');
  });

  test('the editor preview key writes the note and shows it rendered, whatever the grid selects', async () => {
    const { page, faults } = await openMainScreen({
      items_query: { ok: itemPage(['a']) },
      note_create: { ok: NOTE },
      note_read: { ok: '' },
      note_write: { ok: null },
    });
    await page.locator('.grid .cell').first().click();
    await page.keyboard.press('Control+n');
    await page.locator('.cm-content:focus').waitFor();
    await page.keyboard.type('# 計画');
    await page.evaluate(() => window.fakeHost.setReply('note_read', { ok: '# 計画' }));
    await page.keyboard.press('Control+e');
    await preview(page).locator('.markdown h1', { hasText: '計画' }).waitFor();
    const written = (await hostCalls(page, 'note_write')).map((call) => call.args);
    assert.deepEqual(written, [{ id: 'note', content: '# 計画' }]);
    assert.equal(await preview(page).locator('.footer .name').textContent(), '無題');
    assert.deepEqual(faults, []);
  });
});
