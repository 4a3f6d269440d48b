// Pages for the store tests: the harness with the page's stores on `window.stores` and a
// library open, so tests drive the stores as the views do.
import { harnessPage } from './dist.mjs';
import { pageFixture } from './fixture.mjs';
import { LIBRARY } from './records.mjs';

/** Like `pageFixture`'s open, with `libraryStore.current` set to LIBRARY. */
export function storesFixture() {
  const open = pageFixture(harnessPage);
  return async function openStores(options = {}) {
    const opened = await open(options);
    await opened.page.evaluate((library) => {
      window.lib.libraryStore.current = library;
    }, LIBRARY);
    return opened;
  };
}
