// The integrity check dialog, opened from the settings' maintenance page: the check runs at
// once, its report reads as the user needs it, and missing registrations can be removed.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { dialog } from '../support/dialogs.mjs';
import { hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { mainScreenFixture } from '../support/main-screen.mjs';

const openMainScreen = mainScreenFixture();

const report = (overrides = {}) => ({ missing: [], orphanDirs: [], thumbsQueued: 0, ftsRebuilt: 0, refreshed: 0, ...overrides });
const MISSING = [
  { id: 'm1', displayName: '<i>旅行</i>.jpg' },
  { id: 'm2', displayName: 'メモ.md' },
];
const ORPHAN = '/home/u/写真.vespolin/files/01jzorphan';

async function openCheck(replies = {}) {
  const opened = await openMainScreen({ library_check: { hold: true }, ...replies });
  const { page } = opened;
  await page.getByRole('button', { name: '⚙ 設定…' }).click();
  await page.getByRole('tab', { name: 'メンテナンス' }).click();
  await page.getByRole('button', { name: '整合性チェックを実行…' }).click();
  const box = dialog(page, '整合性チェック');
  await box.waitFor();
  return { ...opened, box };
}

/** The lines of the dialog's body, as the user reads them. */
async function bodyLines(box) {
  return box.locator('.body li, .body p, .body h3').allTextContents();
}

describe('integrity check dialog', () => {
  const reports = [
    {
      what: 'a sound library with repairs on the way',
      reply: report({ thumbsQueued: 3, ftsRebuilt: 12, refreshed: 2 }),
      lines: [
        '✅ ライブラリは健全です',
        '検索インデックスを再構築しました (12 件)',
        '外部での変更を 2 件反映しました',
        'サムネイル 3 件をバックグラウンドで再生成中',
      ],
    },
    {
      what: 'stray folders only',
      reply: report({ orphanDirs: [ORPHAN] }),
      lines: [
        '⚠️ 要確認の項目があります',
        '検索インデックスを再構築しました (0 件)',
        'DB に登録がないフォルダ (1 件)',
        'ライブラリ内に残っているファイルです。必要ならフォルダ内のファイルを ドラッグ&ドロップで再取り込みしてください。',
        ORPHAN,
      ],
    },
    {
      what: 'missing registrations, names shown as text',
      reply: report({ missing: MISSING, ftsRebuilt: 5 }),
      lines: [
        '⚠️ 要確認の項目があります',
        '検索インデックスを再構築しました (5 件)',
        '実体ファイルが見つからない登録 (2 件)',
        '<i>旅行</i>.jpg',
        'メモ.md',
      ],
    },
  ];

  for (const { what, reply, lines } of reports) {
    test(`shows "チェック中…" until the report of ${what}`, async () => {
      const { page, box } = await openCheck();
      await waitForParked(page, 'library_check');
      assert.deepEqual(await bodyLines(box), ['チェック中…']);
      await release(page, 'library_check', { ok: reply });
      await box.getByText(lines[0]).waitFor();
      assert.deepEqual((await bodyLines(box)).map((line) => line.trim().replace(/\s+/g, ' ')), lines);
      assert.equal(await box.getByRole('button', { name: '登録を削除…' }).count(), reply.missing.length > 0 ? 1 : 0);
      assert.equal(await box.locator('i').count(), 0);
    });
  }

  test('removing the missing registrations asks, deletes them, tells and reloads', async () => {
    const { page, box } = await openCheck({ items_delete_permanently: { ok: null } });
    await release(page, 'library_check', { ok: report({ missing: MISSING, orphanDirs: [ORPHAN] }) });
    const remove = box.getByRole('button', { name: '登録を削除…' });
    await remove.click();
    assert.equal((await hostCalls(page, 'items_delete_permanently')).length, 0, 'No changes nothing');

    await setReply(page, 'dialog:ask', { ok: true });
    const queriesBefore = (await hostCalls(page, 'items_query')).length;
    await remove.click();
    await box.getByText('実体ファイルが見つからない登録').waitFor({ state: 'detached' });
    const [question] = await hostCalls(page, 'dialog:ask');
    assert.deepEqual(question.args, {
      message: '実体ファイルが見つからない 2 件の登録を削除しますか?\nファイル自体は既に存在しないため、DB 上の行だけが消えます。',
      title: '欠落した登録の削除',
      kind: 'warning',
    });
    assert.deepEqual((await hostCalls(page, 'items_delete_permanently')).map((c) => c.args), [{ ids: ['m1', 'm2'] }]);
    await page.getByText('2 件の欠落した登録を削除しました').waitFor();
    assert.equal((await hostCalls(page, 'items_query')).length, queriesBefore + 1);
    assert.equal(await box.getByText('⚠️ 要確認の項目があります').count(), 1, 'the stray folder still needs a look');
  });

  test('failures show only their line: of the check, and of the removal (no reload then)', async () => {
    const refusal = { code: 'no_library_open', message: 'ライブラリが開かれていません' };
    const { page, box } = await openCheck();
    await release(page, 'library_check', { error: refusal });
    await box.getByText(refusal.message).waitFor();
    assert.deepEqual(await bodyLines(box), [refusal.message]);
    await box.getByRole('button', { name: '閉じる' }).click();
    await box.waitFor({ state: 'detached' });

    await setReply(page, 'items_delete_permanently', { error: { code: 'io', message: '削除できません' } });
    await setReply(page, 'dialog:ask', { ok: true });
    await page.getByRole('button', { name: '整合性チェックを実行…' }).click();
    await release(page, 'library_check', { ok: report({ missing: MISSING }) }, -1);
    const queriesBefore = (await hostCalls(page, 'items_query')).length;
    await box.getByRole('button', { name: '登録を削除…' }).click();
    await box.getByText('削除できません').waitFor();
    assert.deepEqual(await bodyLines(box), ['削除できません']);
    assert.equal((await hostCalls(page, 'items_query')).length, queriesBefore);
  });

  test('lies above the settings; a press on its box keeps it, one on its backdrop closes only it', async () => {
    const { page, box } = await openCheck();
    await box.click({ position: { x: 5, y: 5 } });
    assert.equal(await box.count(), 1);
    await page.mouse.click(3, 3);
    await box.waitFor({ state: 'detached' });
    assert.equal(await dialog(page, '設定').count(), 1);
  });
});
