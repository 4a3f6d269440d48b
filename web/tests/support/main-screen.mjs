// Pages for the main screen's tests: the whole page mounted in the harness, with a library
// opened at start-up, so the main layout is there, its first loads answered and its
// listeners registered, and the stores are at hand on `window.stores`.
import { harnessPage } from './dist.mjs';
import { pageFixture } from './fixture.mjs';
import { LIBRARY } from './records.mjs';

/** The replies a freshly opened library needs: no items, tags, groups or smart filters; notes read empty. */
export function libraryReplies(replies = {}) {
  return {
    library_recent: { ok: [{ path: LIBRARY.path, name: LIBRARY.name, lastOpenedAt: 1 }] },
    library_open: { ok: LIBRARY },
    items_query: { ok: { items: [], total: 0 } },
    tags_list: { ok: [] },
    tag_groups_list: { ok: [] },
    smart_filters_list: { ok: [] },
    // The note editor reads the text of every note it shows; one it cannot read it closes.
    note_read: { ok: '' },
    ...replies,
  };
}

/**
 * Returns `open(replies, options)`: the main screen of LIBRARY with `replies` laid over
 * those of an empty library, once it hears dropped files and its first page has loaded.
 */
export function mainScreenFixture() {
  const open = pageFixture(harnessPage);
  return async function openMainScreen(replies = {}, options = {}) {
    const opened = await open({ ...options, replies: libraryReplies(replies) });
    await opened.page.evaluate(() => window.mountPage());
    await opened.page.locator('.main-layout').waitFor();
    await opened.page.waitForFunction(
      () => window.fakeHost.listenerCount('drag-drop') === 1 && !window.stores.itemStore.loading,
    );
    return opened;
  };
}
