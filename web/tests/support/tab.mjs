// A tab in which a process's tests load their pages, one test after another. Each test gets a
// new document, so the page's scripts start afresh, but in the same renderer: a new tab or
// context would start a renderer of its own and compile the page's script again, several times
// the cost of a test. What a test may have left on the tab is undone first: the init scripts
// handed to `forThisTest`, its routes and listeners, the viewport, colour scheme, time zone, held
// keys and mouse button. The storage is emptied by the first script of the page (fixture.mjs).
//
// A plain tab has the browser's own timers: after a test that installed the page clock, which
// stays in the context, the next test gets a new context. A clocked tab is for the tests that
// run on the page clock: its context keeps the clock, and each test starts on an empty document
// (so the last test's timers are gone) on which the fixture sets the clock back to its start.
import { PAGE_DEFAULTS, watchFaults } from './browser.mjs';

const VIEWPORT = { width: 1280, height: 720 };
const MODIFIERS = ['Alt', 'Control', 'Meta', 'Shift'];

function timersAreFaked(page) {
  return page.evaluate(() => !String(setTimeout).includes('[native code]'));
}

/** A reused tab of `browser`; `clocked` for the tests on the page clock. */
export function reusedTab(browser, { clocked = false } = {}) {
  let context = null;
  let page = null;
  let devtools = null;
  const scripts = [];

  async function openContext() {
    await context?.close();
    // The time zone is set for each test through the DevTools protocol: Playwright sets it
    // only for a whole context.
    context = await browser.newContext({ ...PAGE_DEFAULTS, timezoneId: undefined });
    page = await context.newPage();
    devtools = await context.newCDPSession(page);
  }

  async function undoLastTest() {
    await Promise.all(scripts.splice(0).map((script) => script.dispose()));
    // The context keeps its own listener for the page's close.
    for (const event of page.eventNames().filter((name) => name !== 'close')) page.removeAllListeners(event);
    await Promise.all([page.unrouteAll(), context.unrouteAll()]);
    await page.mouse.up();
    for (const key of MODIFIERS) await page.keyboard.up(key);
    await page.setViewportSize(VIEWPORT);
  }

  return {
    /** The tab, its last test undone, in `colorScheme` and `timezoneId`: {page, faults}. */
    async take({ colorScheme = PAGE_DEFAULTS.colorScheme, timezoneId = PAGE_DEFAULTS.timezoneId } = {}) {
      if (!page || page.isClosed() || (!clocked && (await timersAreFaked(page)))) await openContext();
      else await undoLastTest();
      if (clocked) await page.goto('about:blank');
      await devtools.send('Emulation.setTimezoneOverride', { timezoneId });
      await page.emulateMedia({ media: null, colorScheme, reducedMotion: null, forcedColors: null });
      return { page, faults: watchFaults(page) };
    },
    /** Undoes `added` (what `page.addInitScript` returns) before the next test. */
    forThisTest(added) {
      scripts.push(added);
    },
  };
}
