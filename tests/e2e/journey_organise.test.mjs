// Journey: a user tags several items from the inspector, filters by the tag in the sidebar,
// saves that filter, and applies it again after restarting the program.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openSession } from './harness.mjs';
import {
  By, clickButton, end, gridCell, Key, openNewLibrary, sampleFiles, screenshot, shown, startJourney, until, waitForGrid,
  waitForText, waitUntil,
} from './journey.mjs';

let journey;
before(async () => {
  journey = await startJourney('organise');
});
after(() => end(journey));

/** The count the sidebar shows beside the tag named `name`, or null without such a row. */
function sidebarCount(session, name) {
  return session.executeScript(`
    const row = [...document.querySelectorAll('.tag-tree .row')]
      .find((candidate) => candidate.querySelector('.label')?.textContent === arguments[0]);
    return row?.querySelector('.count')?.textContent ?? null;`, name);
}

test('tag several items, filter by the tag, save the filter, restart and apply it', async () => {
  const files = sampleFiles(journey.folder);
  await openNewLibrary(journey, [files.photo, files.picture, files.text]);
  let { session } = journey;
  await waitForGrid(session, ['京都駅', 'diagram', 'readme']);

  await (await gridCell(session, '京都駅')).click();
  await session.actions().keyDown(Key.CONTROL).click(await gridCell(session, 'diagram')).keyUp(Key.CONTROL).perform();
  const tagField = await shown(session, 'input[placeholder="タグを追加…"]');
  await tagField.sendKeys('旅行', Key.ENTER);
  await waitUntil(async () => (await sidebarCount(session, '旅行')) === '2', 'the tag 旅行 in the sidebar with 2 items');

  await session.findElement(By.xpath("//*[contains(@class, 'tag-tree')]//button[.//*[normalize-space(.)='旅行']]"))
    .click();
  await waitForGrid(session, ['京都駅', 'diagram']);
  await clickButton(session, '☆ 保存');
  const nameField = await shown(session, 'input[placeholder="フィルタ名"]');
  await nameField.sendKeys('旅行の写真', Key.ENTER);
  await waitForText(session, '旅行の写真');
  await screenshot(journey, 'organise');

  // Restart: the window closes the library; the next start reopens it without the filter.
  const lock = join(journey.library, '.lock');
  await session.quit();
  journey.session = null;
  await waitUntil(() => !existsSync(lock), 'the library to close with the window');
  session = await openSession(journey.run.driver.url);
  journey.session = session;
  await session.wait(until.elementLocated(By.css('.main-layout')), 20000);
  await waitForGrid(session, ['京都駅', 'diagram', 'readme']);

  await session.findElement(By.xpath("//*[contains(@class, 'sidebar')]//button[.//*[normalize-space(.)='旅行の写真']]"))
    .click();
  await waitForGrid(session, ['京都駅', 'diagram']);
  assert.equal(await sidebarCount(session, '旅行'), '2');
});
