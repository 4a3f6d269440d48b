// Journey: a user tidies up: trashes two items, finds them in the trash, restores one,
// deletes the other for good, and runs the integrity check after removing a file by hand.
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { focusDialog } from './harness.mjs';
import {
  By, clickButton, end, gridCell, invoke, Key, openNewLibrary, sampleFiles, screenshot, startJourney, waitForGrid,
  waitForText, xdotool,
} from './journey.mjs';

let journey;
before(async () => {
  journey = await startJourney('tidy');
});
after(() => end(journey));

async function selectCells(session, names) {
  await (await gridCell(session, names[0])).click();
  for (const name of names.slice(1)) {
    await session.actions().keyDown(Key.CONTROL).click(await gridCell(session, name)).keyUp(Key.CONTROL).perform();
  }
}

const sidebarRow = (session, label) =>
  session.findElement(By.xpath(`//*[contains(@class, 'sidebar')]//button[.//*[normalize-space(.)='${label}']]`));

test('trash, restore, delete for good, and check the library after a file went missing', async () => {
  const files = sampleFiles(journey.folder);
  const imported = await openNewLibrary(journey, [files.photo, files.picture, files.text, files.markdown]);
  const idOf = (name) => imported.find((item) => item.displayName === name).id;
  const { session, library } = journey;
  await waitForGrid(session, ['京都駅', 'diagram', 'readme', '旅程']);

  await selectCells(session, ['京都駅', 'diagram']);
  await session.actions().sendKeys(Key.DELETE).perform();
  await waitForText(session, '2 件をゴミ箱に移動しました');
  await waitForGrid(session, ['readme', '旅程']);

  await (await sidebarRow(session, 'ゴミ箱')).click();
  await waitForGrid(session, ['京都駅', 'diagram']);
  await selectCells(session, ['京都駅']);
  await clickButton(session, '復元');
  await waitForText(session, '1 件を復元しました');
  await waitForGrid(session, ['diagram']);

  await selectCells(session, ['diagram']);
  await clickButton(session, '完全削除');
  await focusDialog(journey.run.environment, '完全削除');
  await xdotool(journey.run.environment, 'key', 'Return');
  await waitForText(session, '1 件を完全に削除しました');
  await waitForGrid(session, []);
  assert.equal(existsSync(join(library, 'files', idOf('diagram'))), false);
  assert.equal(existsSync(join(library, 'trash', idOf('diagram'))), false);

  await (await sidebarRow(session, 'すべて')).click();
  await waitForGrid(session, ['京都駅', 'readme', '旅程']);
  const { value: page } = await invoke(session, 'items_query', { filter: {} });
  assert.equal(page.total, 3);

  rmSync(join(library, 'files', idOf('readme')), { recursive: true });
  await clickButton(session, '⚙ 設定…');
  await clickButton(session, 'メンテナンス');
  await clickButton(session, '整合性チェックを実行…');
  await waitForText(session, '実体ファイルが見つからない登録 (1 件)', 20000);
  const listed = await session.findElement(By.css('.framed.missing')).getText();
  assert.equal(listed, 'readme');
  await screenshot(journey, 'tidy');
});
