// The one tab in which a test file's tests load their pages, one test after another. Each test
// gets a new document, so the page's scripts start afresh, but in the same renderer: a new tab or
// context would start a renderer of its own and compile the page's script again, several times
// the cost of the test itself. What a test may have left on the tab is undone first: the init
// scripts handed to `forThisTest`, its routes and listeners, the viewport, colour
// scheme, held keys and mouse button. The storage is emptied by the first script of the page
// (see fixture.mjs). After a test that installed a page clock, whose timers stay in the
// context, the next test gets a new context.
import { PAGE_DEFAULTS, watchFaults } from './browser.mjs';

const VIEWPORT = { width: 1280, height: 720 };
const MODIFIERS = ['Alt', 'Control', 'Meta', 'Shift'];

function timersAreFaked(page) {
  return page.evaluate(() => !String(setTimeout).includes('[native code]'));
}

/** The reused tab of `browser`. */
export function reusedTab(browser) {
  let context = null;
  let page = null;
  const scripts = [];

  async function openContext() {
    await context?.close();
    context = await browser.newContext(PAGE_DEFAULTS);
    page = await context.newPage();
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
    /** The tab, its last test undone, in `colorScheme`: {page, faults}. */
    async take(colorScheme = PAGE_DEFAULTS.colorScheme) {
      if (!page || page.isClosed() || (await timersAreFaked(page))) await openContext();
      else await undoLastTest();
      await page.emulateMedia({ media: null, colorScheme, reducedMotion: null, forcedColors: null });
      return { page, faults: watchFaults(page) };
    },
    /** Undoes `added` (what `page.addInitScript` returns) before the next test. */
    forThisTest(added) {
      scripts.push(added);
    },
    close: () => context?.close(),
  };
}
