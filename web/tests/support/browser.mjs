// Debian's Chromium driven by playwright-core; never a downloaded browser. The flags keep
// it from reaching for outside hosts, which the test machines cannot reach anyway.
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.VESPOLIN_CHROMIUM ?? '/usr/bin/chromium';

const QUIET_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** The settings of a page unless a test asks for others. */
export const PAGE_DEFAULTS = { colorScheme: 'light', locale: 'ja-JP', timezoneId: 'UTC' };

/** Launches headless Chromium with a fresh profile of its own. */
export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: QUIET_FLAGS });
}

/**
 * Collects the script errors and policy violations seen on `page` from now on: any of these
 * would break the page in the desktop host as well.
 */
export function watchFaults(page) {
  const faults = [];
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console error: ${message.text()}`);
  });
  return faults;
}

/**
 * A fresh page in a context of its own, with its own storage, the PAGE_DEFAULTS unless
 * `settings` say otherwise, and the list of faults seen on it.
 */
export async function newPage(browser, settings = {}) {
  const given = Object.entries(settings).filter(([, value]) => value !== undefined);
  const context = await browser.newContext({ ...PAGE_DEFAULTS, ...Object.fromEntries(given) });
  const page = await context.newPage();
  return { context, page, faults: watchFaults(page) };
}
