import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

/** A page the build made, from where CMake tells the tests (`variable`) or the build folder. */
function builtFolder(variable, folder, target) {
  const dist = process.env[variable] ?? fileURLToPath(new URL(`../../../build/web/${folder}`, import.meta.url));
  if (!existsSync(`${dist}/index.html`)) {
    throw new Error(`no built page in ${dist}: build first (ninja -C build ${target})`);
  }
  return dist;
}

/** The built page under test: the front end as the desktop program embeds it. */
export const builtPage = () => builtFolder('VESPOLIN_WEB_DIST', 'dist', 'vespolin_web');

/** The test harness (tests/harness): a page that puts the front end's modules on `window.lib`. */
export const harnessPage = () => builtFolder('VESPOLIN_WEB_HARNESS', 'harness', 'vespolin_web_harness');
