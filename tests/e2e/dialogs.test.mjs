// The integrity check in the real window: a file removed by hand shows as a missing
// registration, and removing the registration through the desktop's yes/no dialog takes
// its row out of the catalogue.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  focusDialog, invoke, launchProgram, openLibraryWithFiles, saveDrawnScreenshot, scratchFolder, stopProgram, xdotool,
} from './harness.mjs';
import { clickButton, shown, waitForText } from './journey.mjs';

const outputFolder = join(process.env.VESPOLIN_E2E_OUT ?? '.', 'dialogs');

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
    const imported = await openLibraryWithFiles(session, library, [join(sources, '残る.txt'), join(sources, '消える.txt')]);
    await shown(session, '.main-layout');
    const gone = imported.find((item) => item.fileName === '消える.txt');
    rmSync(join(library, 'files', gone.id), { recursive: true });

    await clickButton(session, '⚙ 設定…');
    await clickButton(session, 'メンテナンス');
    await clickButton(session, '整合性チェックを実行…');
    await waitForText(session, '実体ファイルが見つからない登録 (1 件)');
    assert.equal(await (await shown(session, '.framed.missing')).getText(), '消える');
    const colours = await saveDrawnScreenshot(session, run.environment, join(outputFolder, 'integrity-check.png'));
    assert.ok(colours > 1, `the screenshot has ${colours} colour(s)`);

    await clickButton(session, '登録を削除…');
    await focusDialog(run.environment, '欠落した登録の削除');
    await xdotool(run.environment, 'key', 'Return');
    await waitForText(session, '1 件の欠落した登録を削除しました');

    const remaining = await invoke(session, 'items_query', { filter: {} });
    const trashed = await invoke(session, 'items_query', { filter: { inTrash: true } });
    assert.deepEqual(remaining.value.items.map((item) => item.fileName), ['残る.txt']);
    assert.equal(trashed.value.total, 0);
  });
});
