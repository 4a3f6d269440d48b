// One server, one browser and one reused tab (tab.mjs) per test file. A test's page is the
// tab with a new document; a page with the page clock, another locale or time zone, and a
// test's second page get a context of their own.
import { after, afterEach, before } from 'node:test';
import { launchBrowser, newPage, PAGE_DEFAULTS } from './browser.mjs';
import { addFakeHost } from './fake-host.mjs';
import { serve } from './server.mjs';
import { reusedTab } from './tab.mjs';

function seedStorage({ entries, test }) {
  // At the test's first document only, so a reload sees what the page itself wrote meanwhile;
  // what an earlier test on the tab left goes first.
  if (sessionStorage.getItem('seeded') === test) return;
  localStorage.clear();
  sessionStorage.clear();
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  sessionStorage.setItem('seeded', test);
}

const PAGE_CLOCK_START = Date.UTC(2026, 0, 15, 9, 0, 0);

function reportPlatform(platform) {
  Object.defineProperty(Navigator.prototype, 'platform', { get: () => platform, configurable: true });
}

/**
 * Serves the folder that `root()` names (called once the tests start) and returns
 * `open(options)`, which loads it in a page with the fake host answering `replies` and
 * local storage holding `storage`; it resolves with {page, faults}. With `clock` on, the
 * page's timers and dates run on Playwright's clock (`page.clock.runFor`), installed before
 * any page script; `platform` replaces the platform text the page sees (say "MacIntel").
 */
export function pageFixture(root) {
  let server;
  let browser;
  let tab;
  let pagesThisTest = 0;
  let pagesOpened = 0;
  const contexts = [];

  before(async () => {
    server = await serve(await root());
    browser = await launchBrowser();
    tab = reusedTab(browser);
  });
  afterEach(async () => {
    pagesThisTest = 0;
    await Promise.all(contexts.splice(0).map((context) => context.close()));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function pageOfItsOwn(settings) {
    const { context, page, faults } = await newPage(browser, settings);
    contexts.push(context);
    return { page, faults, forThisTest: () => {} };
  }

  async function tabPage(colorScheme) {
    const { page, faults } = await tab.take(colorScheme);
    return { page, faults, forThisTest: (added) => tab.forThisTest(added) };
  }

  return async function open(options = {}) {
    const { replies = {}, storage = {}, colorScheme, locale, timezoneId, clock = false, platform } = options;
    pagesThisTest += 1;
    const ownContext =
      clock ||
      pagesThisTest > 1 ||
      (locale ?? PAGE_DEFAULTS.locale) !== PAGE_DEFAULTS.locale ||
      (timezoneId ?? PAGE_DEFAULTS.timezoneId) !== PAGE_DEFAULTS.timezoneId;
    const { page, faults, forThisTest } = ownContext
      ? await pageOfItsOwn({ colorScheme, locale, timezoneId })
      : await tabPage(colorScheme);
    if (clock) {
      // Stopped: page timers fire only as the test moves the clock on.
      await page.clock.install({ time: PAGE_CLOCK_START });
      await page.clock.pauseAt(PAGE_CLOCK_START + 1000);
    }
    if (platform) forThisTest(await page.addInitScript(reportPlatform, platform));
    pagesOpened += 1;
    forThisTest(await page.addInitScript(seedStorage, { entries: storage, test: String(pagesOpened) }));
    forThisTest(await addFakeHost(page, replies));
    await page.goto(server.url);
    return { page, faults };
  };
}
