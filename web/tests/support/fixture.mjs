// One server and one browser per test file; one fresh page per test.
import { after, afterEach, before } from 'node:test';
import { launchBrowser, newPage } from './browser.mjs';
import { addFakeHost } from './fake-host.mjs';
import { serve } from './server.mjs';

function seedStorage(entries) {
  // Seed once per tab, so a reload sees what the page itself wrote meanwhile.
  if (sessionStorage.getItem('seeded')) return;
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  sessionStorage.setItem('seeded', 'yes');
}

/**
 * Serves the folder that `root()` names (called once the tests start) and returns
 * `open(options)`, which loads it in a new page with the fake host answering `replies` and
 * local storage holding `storage`; it resolves with {page, faults}.
 */
export function pageFixture(root) {
  let server;
  let browser;
  const contexts = [];

  before(async () => {
    server = await serve(await root());
    browser = await launchBrowser();
  });
  afterEach(async () => {
    await Promise.all(contexts.splice(0).map((context) => context.close()));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  return async function open({ replies = {}, storage = {}, colorScheme, locale, timezoneId } = {}) {
    const { context, page, faults } = await newPage(browser, { colorScheme, locale, timezoneId });
    contexts.push(context);
    await page.addInitScript(seedStorage, storage);
    await addFakeHost(page, replies);
    await page.goto(server.url);
    return { page, faults };
  };
}
