// The settings dialog: each change takes effect and is stored at once, and the dialog starts
// afresh on every opening.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { dialog, pressComposing } from '../support/dialogs.mjs';
import { emit, hostCalls, setReply } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';
import { LIBRARY } from '../support/records.mjs';

const openMainScreen = mainScreenFixture();

async function openSettings(replies = {}, options = {}) {
  const opened = await openMainScreen(replies, options);
  await opened.page.getByRole('button', { name: '⚙ 設定…' }).click();
  const box = dialog(opened.page, '設定');
  await box.waitFor();
  return { ...opened, box };
}

const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);

/** The open rules as the rows show them: extension and the marked choice's label. */
async function ruleRows(box) {
  return box.locator('.rule').evaluateAll((rows) =>
    rows.map((row) => [row.querySelector('.extension').textContent, row.querySelector('.marked')?.textContent]),
  );
}

describe('settings dialog', () => {
  test('opens on 外観 every time; the library page names the open library', async () => {
    const { page, box } = await openSettings();
    assert.deepEqual(await box.getByRole('tab').allTextContents(), ['外観', '取り込み', 'ファイルを開く', 'メンテナンス']);
    await box.getByRole('tab', { name: 'メンテナンス' }).click();
    assert.equal(await box.locator('dd').allTextContents().then((v) => v.join('|')), `${LIBRARY.name}|${LIBRARY.path}`);
    await box.getByRole('button', { name: '閉じる' }).click();
    await page.getByRole('button', { name: '⚙ 設定…' }).click();
    assert.equal(await box.getByRole('tab', { selected: true }).textContent(), '外観');
    assert.equal(await box.getByRole('radio', { name: 'OS に従う' }).isChecked(), true);
  });

  test('a theme choice shows at once in the page colours and is stored', async () => {
    const { page, box } = await openSettings({}, { colorScheme: 'light' });
    const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(await background(), 'rgb(247, 247, 248)');
    await box.getByRole('radio', { name: 'ダーク' }).check();
    assert.equal(await background(), 'rgb(27, 27, 31)');
    assert.equal(await page.evaluate(() => localStorage.getItem('vespolin-theme')), 'dark');
    await box.getByRole('radio', { name: 'ライト' }).check();
    assert.equal(await background(), 'rgb(247, 247, 248)');
  });

  test('the import date switches are stored and sent with the next drop', async () => {
    const { page, box } = await openSettings({ items_import: { ok: { imported: [], skipped: [] } } });
    await box.getByRole('tab', { name: '取り込み' }).click();
    await box.getByLabel('撮影日時を「更新日時」に反映する').setChecked(false);
    await box.getByLabel('撮影日時を「作成日時」に反映する').setChecked(true);
    assert.deepEqual(await stored(page, 'vespolin-import-dates'), { exifToModified: false, exifToCreated: true });
    await box.getByRole('button', { name: '閉じる' }).click();
    await emit(page, 'drag-drop', { type: 'drop', paths: ['/tmp/a.jpg'], position: { x: 10, y: 10 } });
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'items_import'));
    const [sent] = await hostCalls(page, 'items_import');
    assert.deepEqual(sent.args.options, { exifToModified: false, exifToCreated: true });
  });

  test('adding rules: the text is trimmed, lower-cased and stripped of dots; nothing else is added', async () => {
    const { page, box } = await openSettings({}, { storage: { 'vespolin-open-with': '{}' } });
    await box.getByRole('tab', { name: 'ファイルを開く' }).click();
    const field = box.getByPlaceholder('拡張子 (例: txt)');
    const add = box.getByRole('button', { name: '追加' });
    assert.equal(await add.isDisabled(), true);

    await field.fill(' .TXT ');
    await pressComposing(field, 'Enter');
    assert.deepEqual(await ruleRows(box), [], 'Enter that confirms a conversion adds nothing');
    await field.press('Enter');
    assert.equal(await field.inputValue(), '');
    await field.fill('...');
    await add.click();
    assert.equal(await field.inputValue(), '...', 'dots alone stay in the field');
    await field.fill('md');
    await add.click();
    assert.deepEqual(await ruleRows(box), [
      ['.md', '内部エディタ'],
      ['.txt', '内部エディタ'],
    ]);
    assert.deepEqual(await stored(page, 'vespolin-open-with'), { md: { type: 'internal' }, txt: { type: 'internal' } });
  });

  test('choosing an application, switching back by adding, and removing a rule', async () => {
    const storage = { 'vespolin-open-with': JSON.stringify({ md: { type: 'os-default' } }) };
    const { page, box } = await openSettings({}, { storage });
    await box.getByRole('tab', { name: 'ファイルを開く' }).click();
    const row = box.locator('.rule', { hasText: '.md' });

    await row.getByRole('button', { name: 'アプリを選択…' }).click();
    assert.deepEqual(await ruleRows(box), [['.md', 'OS 標準']], 'a cancelled choice changes nothing');
    const [picker] = await hostCalls(page, 'dialog:open');
    assert.equal(picker.args.defaultPath, '/usr/share/applications');

    await setReply(page, 'dialog:open', { ok: '/opt/Text Editor/bin/Text Editor.EXE' });
    await row.getByRole('button', { name: 'アプリを選択…' }).click();
    await row.getByRole('button', { name: 'アプリ: Text Editor' }).waitFor();
    assert.deepEqual((await stored(page, 'vespolin-open-with')).md, {
      type: 'app',
      path: '/opt/Text Editor/bin/Text Editor.EXE',
      name: 'Text Editor',
    });

    await box.getByPlaceholder('拡張子 (例: txt)').fill('md');
    await box.getByRole('button', { name: '追加' }).click();
    assert.deepEqual(await ruleRows(box), [['.md', '内部エディタ']]);

    await row.getByRole('button', { name: 'このルールを削除' }).click();
    assert.deepEqual(await ruleRows(box), []);
    assert.deepEqual(await stored(page, 'vespolin-open-with'), {});
  });
});
