import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

/** The built page under test: the build folder's output, as CMake hands it to the tests. */
export function builtPage() {
  const dist = process.env.VESPOLIN_WEB_DIST ?? fileURLToPath(new URL('../../../build/web/dist', import.meta.url));
  if (!existsSync(`${dist}/index.html`)) {
    throw new Error(`no built page in ${dist}: build first (ninja -C build vespolin_web)`);
  }
  return dist;
}
