// The welcome screen: its texts, the create and open flows through the host's dialogs, the
// busy state, failures, and the recent list.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, libraryCalls, release, setReply, waitForParked } from './support/fake-host.mjs';
import { pageFixture } from './support/fixture.mjs';
import { builtPage } from './support/dist.mjs';

const open = pageFixture(builtPage);

const RECENTS = [
  { path: '/home/u/写真.vespolin', name: '写真', lastOpenedAt: 1741529107 },
  { path: '/home/u/Work.vespolin', name: 'Work', lastOpenedAt: 1735689599 },
];

function libraryInfo(path) {
  return { path, name: path.split('/').pop().replace(/\.[^.]*$/, ''), formatVersion: 1 };
}

/** The welcome screen after a start whose recent library failed to open (so no library is open). */
async function welcome(replies = {}, recents = []) {
  const opened = await open({
    replies: {
      library_recent: { ok: recents },
      library_open: { error: { code: 'library', message: '開けません' } },
      ...replies,
    },
  });
  await opened.page.getByRole('heading', { name: 'Vespolin' }).waitFor();
  if (recents.length > 0) await opened.page.getByRole('alert').waitFor();
  return opened;
}

const createButton = (page) => page.getByRole('button', { name: '新規ライブラリを作成…' });
const openButton = (page) => page.getByRole('button', { name: 'ライブラリを開く…' });
const calledNames = async (page) => (await libraryCalls(page)).map((call) => call.name);

describe('what the screen shows', () => {
  test('title, tagline, actions and the recent list with path and local date', async () => {
    const { page, faults } = await welcome({}, RECENTS);
    assert.equal(await page.locator('.tagline').textContent(), 'タグで束ねる、リンクで繋げる、ファイルとノート。');
    assert.equal(await createButton(page).getAttribute('class'), 'primary');
    assert.equal(await openButton(page).isVisible(), true);
    assert.equal(await page.getByRole('heading', { name: '最近使ったライブラリ' }).isVisible(), true);
    assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['写真', 'Work']);
    assert.deepEqual(await page.locator('.recent-detail').allTextContents(), [
      '/home/u/写真.vespolin — 2025/3/9 14:05:07',
      '/home/u/Work.vespolin — 2024/12/31 23:59:59',
    ]);
    const remove = page.getByRole('button', { name: '一覧から削除' });
    assert.equal(await remove.count(), 2);
    assert.equal(await remove.first().getAttribute('title'), '一覧から削除（ライブラリ自体は消えません）');
    assert.equal(await remove.first().textContent(), '×');
    assert.deepEqual(faults, []);
  });

  test('a path listed twice in a hand-edited recent list shows once, as its first entry', async () => {
    const again = { ...RECENTS[0], name: '写真 (古い)', lastOpenedAt: 1 };
    const { page, faults } = await welcome({}, [RECENTS[0], RECENTS[1], again]);
    assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['写真', 'Work']);
    assert.deepEqual(faults, []);
  });

  test('an empty recent list shows no heading and no list', async () => {
    const { page } = await welcome();
    assert.equal(await page.getByText('最近使ったライブラリ').count(), 0);
    assert.equal(await page.locator('.recent').count(), 0);
  });
});

describe('creating a library', () => {
  const CHOSEN = [
    ['/home/u/Projekt', '/home/u/Projekt.vespolin'],
    ['/home/u/Projekt.vespolin', '/home/u/Projekt.vespolin'],
    ['/home/u/Projekt.VESPOLIN', '/home/u/Projekt.VESPOLIN.vespolin'],
  ];
  for (const [chosen, created] of CHOSEN) {
    test(`the save dialog's ${chosen} creates ${created}`, async () => {
      const { page, faults } = await welcome({
        'dialog:save': { ok: chosen },
        library_create: { ok: libraryInfo(created) },
      });
      await setReply(page, 'library_recent', { ok: [{ path: created, name: 'Projekt', lastOpenedAt: 1 }] });
      await createButton(page).click();
      await page.locator('.main-layout').waitFor();
      assert.equal(await page.locator('.library-name').textContent(), libraryInfo(created).name);
      const calls = await libraryCalls(page);
      assert.deepEqual(calls.slice(-3).map((call) => [call.name, call.args]), [
        ['dialog:save', { title: '新規ライブラリを作成', defaultPath: 'マイライブラリ.vespolin' }],
        ['library_create', { path: created }],
        ['library_recent', {}],
      ]);
      assert.deepEqual(faults, []);
    });
  }

  test('cancelling the save dialog changes nothing', async () => {
    const { page } = await welcome({ 'dialog:save': { ok: null } });
    await createButton(page).click();
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'dialog:save'));
    assert.deepEqual(await calledNames(page), ['library_recent', 'dialog:save']);
    assert.equal(await createButton(page).isEnabled(), true);
  });

  test('a failed create shows its message, keeps the screen and enables the buttons again', async () => {
    const message = '同名のフォルダが既に存在します: /home/u/Projekt.vespolin';
    const { page } = await welcome({ 'dialog:save': { ok: '/home/u/Projekt' }, library_create: { hold: true } }, RECENTS);
    await createButton(page).click();
    await waitForParked(page, 'library_create');

    // While it runs every button is disabled and the last error is gone.
    const buttons = page.getByRole('button');
    assert.equal(await buttons.count(), 6);
    for (const button of await buttons.all()) assert.equal(await button.isDisabled(), true);
    assert.equal(await page.getByRole('alert').count(), 0);

    await release(page, 'library_create', { error: { code: 'library', message } });
    await page.getByRole('alert').waitFor();
    assert.equal(await page.getByRole('alert').textContent(), message);
    for (const button of await buttons.all()) assert.equal(await button.isEnabled(), true);
    assert.equal(await page.locator('.main-layout').count(), 0);
    // The recent list is not reloaded after a failure.
    assert.deepEqual(await calledNames(page), ['library_recent', 'library_open', 'dialog:save', 'library_create']);
  });
});

describe('opening a library', () => {
  test('the folder dialog opens the chosen folder', async () => {
    const path = '/home/u/Archiv.vespolin';
    const { page } = await welcome({ 'dialog:open': { ok: path } });
    await setReply(page, 'library_open', { ok: libraryInfo(path) });
    await openButton(page).click();
    await page.locator('.main-layout').getByText('Archiv').waitFor();
    assert.deepEqual((await libraryCalls(page)).slice(-3).map((call) => [call.name, call.args]), [
      ['dialog:open', { directory: true, title: 'ライブラリを開く' }],
      ['library_open', { path }],
      ['library_recent', {}],
    ]);
  });

  test('a folder that is no library shows the reason; cancelling shows nothing', async () => {
    const message = 'Vespolin のライブラリではありません (vespolin.json が見つかりません): /tmp';
    const { page } = await welcome({ 'dialog:open': { ok: null } });
    await openButton(page).click();
    await page.waitForFunction(() => window.fakeHost.calls.some((call) => call.name === 'dialog:open'));
    assert.equal(await page.getByRole('alert').count(), 0);

    await setReply(page, 'dialog:open', { ok: '/tmp' });
    await setReply(page, 'library_open', { error: { code: 'library', message } });
    await openButton(page).click();
    await page.getByRole('alert').waitFor();
    assert.equal(await page.getByRole('alert').textContent(), message);
  });

  test('a refused dialog shows the refusal instead of doing nothing', async () => {
    const { page } = await welcome({ 'dialog:open': { error: 'operation not allowed: dialog:open' } });
    await openButton(page).click();
    await page.getByRole('alert').waitFor();
    assert.equal(await page.getByRole('alert').textContent(), 'operation not allowed: dialog:open');
    assert.deepEqual(await calledNames(page), ['library_recent', 'dialog:open']);
  });

  test('a recent row opens its library and clears the earlier error', async () => {
    const { page } = await welcome({}, RECENTS);
    await setReply(page, 'library_open', { hold: true });
    await page.getByRole('button', { name: /^Work/ }).click();
    await waitForParked(page, 'library_open');
    assert.equal(await page.getByRole('alert').count(), 0);
    await release(page, 'library_open', { ok: libraryInfo('/home/u/Work.vespolin') });
    await page.locator('.main-layout').getByText('Work').waitFor();
    const calls = await hostCalls(page, 'library_open');
    assert.deepEqual(calls.at(-1).args, { path: '/home/u/Work.vespolin' });
  });
});

describe('removing a recent entry', () => {
  test('the list becomes the reply; the earlier error stays; the last removal drops the heading', async () => {
    const { page } = await welcome({ library_recent_remove: { ok: [RECENTS[1]] } }, RECENTS);
    const earlierError = await page.getByRole('alert').textContent();
    const remove = page.getByRole('button', { name: '一覧から削除' });

    await remove.first().click();
    await page.waitForFunction(() => document.querySelectorAll('.recent').length === 1);
    assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['Work']);
    assert.equal(await page.getByRole('alert').textContent(), earlierError);

    await setReply(page, 'library_recent_remove', { ok: [] });
    await remove.first().click();
    await page.getByText('最近使ったライブラリ').waitFor({ state: 'detached' });
    assert.deepEqual((await hostCalls(page, 'library_recent_remove')).map((call) => call.args), [
      { path: '/home/u/写真.vespolin' },
      { path: '/home/u/Work.vespolin' },
    ]);
  });

  test('a removal by the keyboard leaves the next row alone: Enter again removes nothing more', async () => {
    const { page } = await welcome({ library_recent_remove: { ok: [RECENTS[1]] } }, RECENTS);
    await page.getByRole('button', { name: '一覧から削除' }).first().focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('.recent').length === 1);
    await page.keyboard.press('Enter');
    assert.deepEqual((await hostCalls(page, 'library_recent_remove')).map((call) => call.args), [
      { path: '/home/u/写真.vespolin' },
    ]);
    assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['Work']);
  });

  test('a failed removal shows its message and keeps the list', async () => {
    const message = '設定ディレクトリを解決できません: HOME';
    const { page } = await welcome({ library_recent_remove: { error: { code: 'library', message } } }, RECENTS);
    await page.getByRole('button', { name: '一覧から削除' }).last().click();
    await page.getByRole('alert').getByText(message).waitFor();
    assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['写真', 'Work']);
  });
});
