// Pages for the main screen's tests: the built page with a library opened at start-up, so
// the main layout is mounted, its first loads answered and its listeners registered.
import { builtPage } from './dist.mjs';
import { pageFixture } from './fixture.mjs';
import { LIBRARY } from './records.mjs';

/** The replies a freshly opened library needs: no items, tags, groups or smart filters. */
export function libraryReplies(replies = {}) {
  return {
    library_recent: { ok: [{ path: LIBRARY.path, name: LIBRARY.name, lastOpenedAt: 1 }] },
    library_open: { ok: LIBRARY },
    items_query: { ok: { items: [], total: 0 } },
    tags_list: { ok: [] },
    tag_groups_list: { ok: [] },
    smart_filters_list: { ok: [] },
    ...replies,
  };
}

/** Returns `open(replies, options)`: the main screen of LIBRARY, once it hears dropped files. */
export function mainScreenFixture() {
  const open = pageFixture(builtPage);
  return async function openMainScreen(replies = {}, options = {}) {
    const opened = await open({ ...options, replies: libraryReplies(replies) });
    await opened.page.locator('.main-layout').waitFor();
    await opened.page.waitForFunction(() => window.fakeHost.listenerCount('drag-drop') === 1);
    return opened;
  };
}
