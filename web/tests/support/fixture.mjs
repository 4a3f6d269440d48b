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

const PAGE_CLOCK_START = Date.UTC(2026, 0, 15, 9, 0, 0);

function reportPlatform(platform) {
  Object.defineProperty(Navigator.prototype, 'platform', { get: () => platform, configurable: true });
}

/**
 * Serves the folder that `root()` names (called once the tests start) and returns
 * `open(options)`, which loads it in a new page with the fake host answering `replies` and
 * local storage holding `storage`; it resolves with {page, faults}. With `clock` on, the
 * page's timers and dates run on Playwright's clock (`page.clock.runFor`), installed before
 * any page script; `platform` replaces the platform text the page sees (say "MacIntel").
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

  return async function open(options = {}) {
    const { replies = {}, storage = {}, colorScheme, locale, timezoneId, clock = false, platform } = options;
    const { context, page, faults } = await newPage(browser, { colorScheme, locale, timezoneId });
    contexts.push(context);
    if (clock) {
      // Stopped: page timers fire only as the test moves the clock on.
      await page.clock.install({ time: PAGE_CLOCK_START });
      await page.clock.pauseAt(PAGE_CLOCK_START + 1000);
    }
    if (platform) await page.addInitScript(reportPlatform, platform);
    await page.addInitScript(seedStorage, storage);
    await addFakeHost(page, replies);
    await page.goto(server.url);
    return { page, faults };
  };
}
