// A test's page: a reused tab of the process's session (session.mjs) with a new document, a
// clocked tab for a page on the page clock, a further tab for each further page of a test; a
// page in another locale gets a context of its own.
import { after, afterEach, before } from 'node:test';
import { newPage, PAGE_DEFAULTS } from './browser.mjs';
import { addFakeHost } from './fake-host.mjs';
import { joinSession, leaveSession } from './session.mjs';

function seedStorage({ entries, test }) {
  // At the test's first document only, so a reload sees what the page itself wrote meanwhile;
  // what an earlier test on the tab left goes first.
  if (sessionStorage.getItem('seeded') === test) return;
  localStorage.clear();
  sessionStorage.clear();
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  sessionStorage.setItem('seeded', test);
}

// Counts the pages of the process, so that each test's first document knows it is the first.
let pagesOpened = 0;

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
  let session;
  const contexts = [];

  before(async () => {
    session = await joinSession(await root());
  });
  afterEach(async () => {
    session?.endTest();
    await Promise.all(contexts.splice(0).map((context) => context.close()));
  });
  after(async () => {
    if (session) await leaveSession();
  });

  async function pageOfItsOwn(settings) {
    const { context, page, faults } = await newPage(session.browser, settings);
    contexts.push(context);
    return { page, faults, forThisTest: () => {} };
  }

  async function tabPage(tab, settings) {
    const { page, faults } = await tab.take(settings);
    return { page, faults, forThisTest: (added) => tab.forThisTest(added) };
  }

  return async function open(options = {}) {
    const { replies = {}, storage = {}, colorScheme, locale, timezoneId, clock = false, platform } = options;
    const { page, faults, forThisTest } =
      (locale ?? PAGE_DEFAULTS.locale) !== PAGE_DEFAULTS.locale
        ? await pageOfItsOwn({ colorScheme, locale, timezoneId })
        : await tabPage(session.nextTab(clock), { colorScheme, timezoneId });
    if (clock) {
      // Stopped: page timers fire only as the test moves the clock on.
      await page.clock.install({ time: PAGE_CLOCK_START });
      await page.clock.pauseAt(PAGE_CLOCK_START + 1000);
    }
    if (platform) forThisTest(await page.addInitScript(reportPlatform, platform));
    pagesOpened += 1;
    forThisTest(await page.addInitScript(seedStorage, { entries: storage, test: String(pagesOpened) }));
    forThisTest(await addFakeHost(page, replies));
    await page.goto(session.url);
    return { page, faults };
  };
}
