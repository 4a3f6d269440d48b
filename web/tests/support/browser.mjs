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

/** Launches headless Chromium with a fresh profile of its own. */
export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: QUIET_FLAGS });
}

/**
 * A fresh page with its own local storage, Japanese locale and UTC clock (unless `locale` or
 * `timezoneId` say otherwise), and the list of script errors and policy violations seen on it:
 * any of these would break the page in the desktop host as well.
 */
export async function newPage(browser, { colorScheme = 'light', locale = 'ja-JP', timezoneId = 'UTC' } = {}) {
  const context = await browser.newContext({ locale, timezoneId, colorScheme });
  const page = await context.newPage();
  const faults = [];
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console error: ${message.text()}`);
  });
  return { context, page, faults };
}
