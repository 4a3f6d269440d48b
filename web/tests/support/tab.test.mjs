// The reused tab: a test's page starts as clean as a page of its own, whatever the test
// before it left behind. The tests run in order; each later one checks what the first left.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { harnessPage } from './dist.mjs';
import { hostCalls } from './fake-host.mjs';
import { pageFixture } from './fixture.mjs';

const open = pageFixture(harnessPage);

/** What a test can leave on a page, as the page sees it. */
function pageState(page) {
  return page.evaluate(() => ({
    local: { ...localStorage },
    session: Object.keys(sessionStorage).filter((key) => key !== 'seeded'),
    dark: matchMedia('(prefers-color-scheme: dark)').matches,
    viewport: [innerWidth, innerHeight],
    nativeTimers: String(setTimeout).includes('[native code]'),
    zone: Intl.DateTimeFormat().resolvedOptions().timeZone,
    platform: navigator.platform,
  }));
}

/** The modifier keys a key press carries and the buttons a mouse move carries. */
async function heldInput(page) {
  await page.evaluate(() => {
    window.held = {};
    addEventListener('keydown', (event) => (window.held.keys = [event.shiftKey, event.ctrlKey]), { once: true });
    addEventListener('mousemove', (event) => (window.held.buttons = event.buttons), { once: true });
  });
  await page.keyboard.press('a');
  await page.mouse.move(20, 20);
  return page.evaluate(() => window.held);
}

describe('a page after a test that changed all it could', () => {
  let clean;

  test('a page in a context of its own (for another locale) is what a clean page looks like', async () => {
    const { page } = await open({ locale: 'en-US' });
    clean = { state: await pageState(page), input: await heldInput(page) };
    assert.deepEqual(clean.input, { keys: [false, false], buttons: 0 });
  });

  test('a test changes storage, scheme, viewport, routes, listeners, keys and the platform', async () => {
    const { page } = await open({
      storage: { seededKey: 'x' }, colorScheme: 'dark', platform: 'MacIntel', timezoneId: 'Asia/Tokyo',
    });
    await page.evaluate(() => {
      localStorage.setItem('written', '1');
      sessionStorage.setItem('written', '1');
      void window.vespolin.invoke('tags_list');
    });
    await page.route('**/routed', (route) => route.fulfill({ body: 'routed' }));
    await page.context().route('**/routed-too', (route) => route.fulfill({ body: 'routed' }));
    page.on('dialog', (dialog) => dialog.accept());
    await page.setViewportSize({ width: 500, height: 400 });
    await page.keyboard.down('Shift');
    await page.keyboard.down('Control');
    await page.mouse.down();
    const changed = await pageState(page);
    assert.deepEqual(
      [changed.local.written, changed.dark, changed.viewport, changed.platform, changed.zone],
      ['1', true, [500, 400], 'MacIntel', 'Asia/Tokyo'],
    );
    assert.equal(changed.local.seededKey, 'x');
  });

  test('the next test sees none of it', async () => {
    const { page } = await open();
    assert.deepEqual(await pageState(page), clean.state);
    assert.deepEqual(await hostCalls(page), []);
    assert.deepEqual(await heldInput(page), clean.input);
    assert.equal(page.listenerCount('dialog'), 0);
    const bodies = await page.evaluate(() =>
      Promise.all(['/routed', '/routed-too'].map(async (path) => (await fetch(path)).text())));
    assert.ok(bodies.every((body) => body.includes('<html')), 'unknown paths get the page shell, not a route');
  });

  test('a test fixes the page clock', async () => {
    const { page } = await open();
    await page.clock.setFixedTime(new Date('2024-05-20T00:00:00Z'));
    assert.equal(await page.evaluate(() => new Date().getUTCFullYear()), 2024);
  });

  test('the next test has the real clock', async () => {
    const { page } = await open();
    assert.deepEqual(await pageState(page), clean.state);
  });
});

describe('a page on the page clock after another', () => {
  /** The page's time, and whether a timer set now fires before the clock moves on. */
  async function clockState(page) {
    return page.evaluate(() => {
      window.fired = false;
      setTimeout(() => (window.fired = true), 0);
      return { now: new Date().toISOString(), nativeTimers: String(setTimeout).includes('[native code]') };
    });
  }

  let start;

  test('a test on the clock finds it stopped at its start, and moves it on and fixes it', async () => {
    const { page } = await open({ clock: true });
    start = await clockState(page);
    assert.equal(start.nativeTimers, false);
    await page.evaluate(() => {
      setTimeout(() => localStorage.setItem('late', '1'), 5000);
      setTimeout(() => {
        throw new Error('a timer of the last test');
      }, 1500);
    });
    await page.clock.runFor(1000);
    assert.equal(await page.evaluate(() => window.fired), true);
    await page.clock.setFixedTime(new Date('2024-05-20T00:00:00Z'));
  });

  test('the next test on the clock finds it as the first did, and none of the timers before', async () => {
    const { page, faults } = await open({ clock: true });
    assert.deepEqual(await clockState(page), start);
    await page.clock.runFor(10_000);
    assert.deepEqual(await page.evaluate(() => [window.fired, localStorage.getItem('late')]), [true, null]);
    assert.deepEqual(faults, []);
  });
});
