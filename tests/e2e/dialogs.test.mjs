// The integrity check in the real window: a file removed by hand shows as a missing
// registration, and removing the registration through the desktop's yes/no dialog takes
// its row out of the catalogue.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  By, focusDialog, invoke, launchProgram, saveDrawnScreenshot, scratchFolder, stopProgram, until, xdotool,
} from './harness.mjs';

const outputFolder = join(process.env.VESPOLIN_E2E_OUT ?? '.', 'dialogs');

// Clicks the button whose whole text is `text`, once it is shown.
async function clickButton(session, text) {
  const button = await session.wait(until.elementLocated(By.xpath(`//button[normalize-space(.)='${text}']`)), 10000);
  await session.wait(until.elementIsVisible(button), 10000);
  await button.click();
}

async function textOf(session, css) {
  return (await session.wait(until.elementLocated(By.css(css)), 15000)).getText();
}

describe('integrity check dialog in the real window', () => {
  let run;
  let session;
  let scratch;
  let library;

  before(async () => {
    run = await launchProgram('vespolin-e2e-dialogs-');
    session = run.session;
    scratch = scratchFolder('vespolin-e2e-dialogs-lib-');
    library = join(scratch, '点検.vespolin');
  });
  after(async () => {
    await session?.quit();
    stopProgram(run);
    rmSync(scratch, { recursive: true, force: true });
  });

  test('lists a registration whose file was removed by hand and removes it on Yes', async () => {
    const sources = join(scratch, 'sources');
    mkdirSync(sources);
    writeFileSync(join(sources, '残る.txt'), '残るメモ');
    writeFileSync(join(sources, '消える.txt'), '消えるメモ');
    assert.equal((await invoke(session, 'library_create', { path: library })).ok, true);
    const imported = await invoke(session, 'items_import', { paths: [join(sources, '残る.txt'), join(sources, '消える.txt')] });
    assert.equal(imported.value?.imported?.length, 2, JSON.stringify(imported));
    const gone = imported.value.imported.find((item) => item.fileName === '消える.txt');
    rmSync(join(library, 'files', gone.id), { recursive: true });
    // Reopened at start-up as the most recent library, the way a user meets it.
    assert.equal((await invoke(session, 'library_close')).ok, true);
    await session.navigate().refresh();
    await session.wait(until.elementLocated(By.css('.main-layout')), 15000);

    await clickButton(session, '⚙ 設定…');
    await clickButton(session, 'メンテナンス');
    await clickButton(session, '整合性チェックを実行…');
    await session.wait(until.elementLocated(By.xpath("//h3[contains(., '実体ファイルが見つからない登録 (1 件)')]")), 20000);
    assert.equal(await textOf(session, '.framed.missing'), '消える');
    const colours = await saveDrawnScreenshot(session, join(outputFolder, 'integrity-check.png'));
    assert.ok(colours > 1, `the screenshot has ${colours} colour(s)`);

    await clickButton(session, '登録を削除…');
    await focusDialog(run.environment, '欠落した登録の削除');
    await xdotool(run.environment, 'key', 'Return');
    await session.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='1 件の欠落した登録を削除しました']")), 10000);

    const remaining = await invoke(session, 'items_query', { filter: {} });
    const trashed = await invoke(session, 'items_query', { filter: { inTrash: true } });
    assert.deepEqual(remaining.value.items.map((item) => item.fileName), ['残る.txt']);
    assert.equal(trashed.value.total, 0);
  });
});
