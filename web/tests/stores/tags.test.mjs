// The tag and smart-filter stores: loading, colours, search, suggestions, collapsed groups,
// and saved filters saved, applied, toggled and recognised.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls, release, setReply, waitForParked } from '../support/fake-host.mjs';
import { itemPage, tag } from '../support/records.mjs';
import { storesFixture } from '../support/stores.mjs';

const open = storesFixture();

const DAY = 86_400;
const TAGS = [
  tag('t1', 'data', { lastUsedAt: 10 * DAY, groupId: 'g1' }),
  tag('t2', 'tag', { lastUsedAt: 9 * DAY, groupId: 'g2' }),
  tag('t3', 'Tail', { lastUsedAt: 3 * DAY, groupId: 'gone' }),
];
const GROUPS = [
  { id: 'g1', name: '色', color: '#112233', sortOrder: 0 },
  { id: 'g2', name: '無色', color: null, sortOrder: 1 },
];
const LOADED = { tags_list: { ok: TAGS }, tag_groups_list: { ok: GROUPS } };

describe('tag store', () => {
  test('loads tags and groups together and answers look-ups and colours', async () => {
    const { page } = await open({ replies: LOADED });
    const seen = await page.evaluate(async () => {
      const { tagStore } = window.stores;
      await tagStore.load();
      return {
        byId: tagStore.byId('t2')?.name,
        missing: tagStore.byId('nope') ?? null,
        group: tagStore.groupById('g1')?.name,
        colours: ['t1', 't2', 't3'].map((id) => tagStore.colorOfTag(tagStore.byId(id))),
        noTag: tagStore.colorOfTag(null),
        noGroup: tagStore.colorOfTag({ groupId: null }),
      };
    });
    assert.deepEqual(seen, {
      byId: 'tag', missing: null, group: '色', colours: ['#112233', null, null], noTag: null, noGroup: null,
    });
  });

  for (const failing of ['tags_list', 'tag_groups_list']) {
    test(`a failed ${failing} leaves both lists as they were`, async () => {
      const { page, faults } = await open({ replies: LOADED });
      await page.evaluate(() => window.stores.tagStore.load());
      await setReply(page, 'tags_list', { ok: [] });
      await setReply(page, 'tag_groups_list', { ok: [] });
      await setReply(page, failing, { error: { code: 'db', message: '読めません' } });
      const lengths = await page.evaluate(async () => {
        const { tagStore } = window.stores;
        await tagStore.load();
        return [tagStore.tags.length, tagStore.groups.length];
      });
      assert.deepEqual(lengths, [3, 2]);
      assert.deepEqual(faults, []);
    });
  }

  test('the two lists are asked for at once and applied together', async () => {
    const { page } = await open({ replies: { tags_list: { hold: true }, tag_groups_list: { hold: true } } });
    await page.evaluate(() => void window.stores.tagStore.load());
    await waitForParked(page, 'tags_list');
    await waitForParked(page, 'tag_groups_list');
    await release(page, 'tags_list', { ok: TAGS });
    assert.equal(await page.evaluate(() => window.stores.tagStore.tags.length), 0, 'not before the groups');
    await release(page, 'tag_groups_list', { ok: GROUPS });
    await page.waitForFunction(() => window.stores.tagStore.groups.length === 2);
    assert.equal(await page.evaluate(() => window.stores.tagStore.tags.length), 3);
  });

  test('the tag search is trimmed and ignores letter case', async () => {
    const { page } = await open();
    const passing = await page.evaluate((tags) => {
      const { tagStore } = window.stores;
      return ['', '  ', ' TAG ', 'aT', 'x'].map((text) => {
        tagStore.filterText = text;
        return tags.filter((t) => tagStore.matchesFilter(t)).map((t) => t.name);
      });
    }, TAGS);
    assert.deepEqual(passing, [['data', 'tag', 'Tail'], ['data', 'tag', 'Tail'], ['tag'], ['data'], []]);
  });

  test('suggestions: prefix matches first, then by last use, ties in Japanese order, at most the limit', async () => {
    const many = [
      ...TAGS,
      ...['さくら', 'あおい', 'いちご', 'うみ', 'えき', 'おと', 'かさ'].map((name, index) =>
        tag(`j${index}`, name, { lastUsedAt: 20 * DAY })),
    ];
    const { page } = await open({ replies: { tags_list: { ok: many }, tag_groups_list: { ok: [] } } });
    const suggested = await page.evaluate(async () => {
      const { tagStore } = window.stores;
      await tagStore.load();
      const names = (list) => list.map((t) => t.name);
      return {
        prefixFirst: names(tagStore.suggest(' TA ')),
        empty: names(tagStore.suggest('')),
        limited: names(tagStore.suggest('', 2)),
        none: names(tagStore.suggest('zz')),
      };
    });
    assert.deepEqual(suggested, {
      prefixFirst: ['tag', 'Tail', 'data'],
      empty: ['あおい', 'いちご', 'うみ', 'えき', 'おと', 'かさ', 'さくら', 'data'],
      limited: ['あおい', 'いちご'],
      none: [],
    });
  });

  test('collapsed sections are stored in order and survive clear', async () => {
    const { page } = await open({ storage: { 'vespolin-collapsed-groups': '["g1", 5, "__ungrouped__"]' } });
    const state = await page.evaluate(() => {
      const { tagStore, UNGROUPED_KEY } = window.stores;
      const read = [...tagStore.collapsed];
      tagStore.toggleCollapsed('g1');
      tagStore.toggleCollapsed('g9');
      tagStore.toggleCollapsed(UNGROUPED_KEY);
      tagStore.clear();
      return { read, kept: [...tagStore.collapsed], stored: localStorage.getItem('vespolin-collapsed-groups') };
    });
    assert.deepEqual(state, { read: ['g1', '__ungrouped__'], kept: ['g9'], stored: '["g9"]' });
  });
});

describe('smart filter store', () => {
  test('saving stores the current filter with its focus; applying restores search, tags and section only', async () => {
    const { page } = await open({
      replies: {
        items_query: { ok: itemPage(['a']) },
        smart_filter_create: { ok: { id: 's1', name: '猫', query: '', sortOrder: 0 } },
        smart_filters_list: { ok: [] },
      },
    });
    await page.evaluate(async () => {
      const { itemStore, smartFilterStore } = window.stores;
      itemStore.searchText = '猫';
      itemStore.section = { type: 'kind', kind: 'image' };
      itemStore.filterTagIds.add('t2');
      itemStore.filterTagIds.add('t1');
      itemStore.focus = { label: '1月5日', overlay: { createdFrom: 100, createdTo: 200 } };
      await smartFilterStore.saveCurrent('猫の画像');
    });
    const [created] = await hostCalls(page, 'smart_filter_create');
    const query = JSON.stringify({
      text: '猫', kinds: ['image'], tagIds: ['t2', 't1'], tagMode: 'and', createdFrom: 100, createdTo: 200,
    });
    assert.deepEqual(created.args, { name: '猫の画像', query });
    assert.equal((await hostCalls(page, 'smart_filters_list')).length, 1, 'the list is loaded again');

    const applied = await page.evaluate(async (q) => {
      const { itemStore, smartFilterStore } = window.stores;
      const saved = { id: 's1', name: '猫の画像', query: q, sortOrder: 0 };
      itemStore.searchText = '';
      itemStore.filterTagIds.clear();
      itemStore.section = { type: 'trash' };
      itemStore.selectOnly('a');
      await smartFilterStore.apply(saved);
      const active = smartFilterStore.isActive(saved);
      itemStore.searchText += 'x';
      return {
        active,
        afterTyping: smartFilterStore.isActive(saved),
        section: itemStore.section,
        focus: itemStore.focus,
        selected: itemStore.selected.size,
      };
    }, query);
    assert.deepEqual(applied, {
      active: true, afterTyping: false, section: { type: 'kind', kind: 'image' }, focus: null, selected: 0,
    });
    const [, sent] = await hostCalls(page, 'items_query').then((calls) => [calls[0], calls.at(-1)]);
    assert.deepEqual(sent.args.filter, { text: '猫', kinds: ['image'], tagIds: ['t2', 't1'], tagMode: 'and' });
  });

  // [saved query, section it applies as]
  const SECTIONS = [
    ['{"inTrash":true,"untaggedOnly":true}', { type: 'trash' }],
    ['{"untaggedOnly":true,"kinds":["note"]}', { type: 'untagged' }],
    ['{"kinds":["note"]}', { type: 'kind', kind: 'note' }],
    ['{"kinds":["note","image"]}', { type: 'all' }],
    ['{"text":"a"}', { type: 'all' }],
  ];

  test('the section of an applied filter', async () => {
    const { page } = await open({ replies: { items_query: { ok: itemPage([]) } } });
    const sections = await page.evaluate(async (queries) => {
      const { itemStore, smartFilterStore } = window.stores;
      const result = [];
      for (const query of queries) {
        await smartFilterStore.apply({ id: 's', name: 'n', query, sortOrder: 0 });
        result.push(itemStore.section);
      }
      return result;
    }, SECTIONS.map(([query]) => query));
    assert.deepEqual(sections, SECTIONS.map(([, section]) => section));
  });

  test('a query that is no JSON object cannot be applied and is never active', async () => {
    const { page, faults } = await open({ replies: { items_query: { ok: itemPage([]) } } });
    const results = await page.evaluate(async () => {
      const { itemStore, smartFilterStore } = window.stores;
      return Promise.all(['{"text":', '[]', 'null', '"猫"', '5'].map(async (query) => {
        const saved = { id: 's', name: '壊れた条件', query, sortOrder: 0 };
        itemStore.notice = null;
        await smartFilterStore.apply(saved);
        return [itemStore.notice, smartFilterStore.isActive(saved)];
      }));
    });
    for (const result of results) assert.deepEqual(result, ['「壊れた条件」の条件を読み取れません', false]);
    assert.deepEqual(await hostCalls(page, 'items_query'), []);
    assert.deepEqual(faults, []);
  });

  test('activity compares text, tags in any order, untagged, kinds and trash only', async () => {
    const { page } = await open();
    const active = await page.evaluate(() => {
      const { itemStore, smartFilterStore } = window.stores;
      itemStore.filterTagIds.add('b');
      itemStore.filterTagIds.add('a');
      const is = (query) =>
        smartFilterStore.isActive({ id: 's', name: 'n', query: JSON.stringify(query), sortOrder: 0 });
      return [
        is({ tagIds: ['a', 'b'], tagMode: 'or', hasLocation: true, modifiedFrom: 5 }),
        is({ tagIds: ['a', 'b'], text: '' }),
        is({ tagIds: ['a'] }),
        is({ tagIds: ['a', 'b'], untaggedOnly: true }),
        is({ tagIds: ['a', 'b'], inTrash: false }),
      ];
    });
    assert.deepEqual(active, [true, true, false, false, true]);
  });

  test('toggling an active filter goes back to all items; an inactive one is applied', async () => {
    const { page } = await open({ replies: { items_query: { ok: itemPage([]) } } });
    const states = await page.evaluate(async () => {
      const { itemStore, smartFilterStore } = window.stores;
      const saved = { id: 's', name: 'n', query: '{"text":"猫","untaggedOnly":true}', sortOrder: 0 };
      await smartFilterStore.toggle(saved);
      const on = [itemStore.searchText, itemStore.section.type];
      await smartFilterStore.toggle(saved);
      return [on, [itemStore.searchText, itemStore.section.type, itemStore.filterTagIds.size]];
    });
    assert.deepEqual(states, [['猫', 'untagged'], ['', 'all', 0]]);
  });

  test('worth saving: a search, tags, a kind or untagged; not the trash or a focus alone', async () => {
    const { page } = await open();
    const cases = await page.evaluate(() => {
      const { itemStore, smartFilterStore } = window.stores;
      const check = (change) => {
        itemStore.searchText = '';
        itemStore.filterTagIds.clear();
        itemStore.section = { type: 'all' };
        itemStore.focus = null;
        change(itemStore);
        return smartFilterStore.canSaveCurrent;
      };
      return [
        check(() => {}),
        check((s) => { s.searchText = '  '; }),
        check((s) => { s.searchText = ' a'; }),
        check((s) => { s.filterTagIds.add('t'); }),
        check((s) => { s.section = { type: 'kind', kind: 'other' }; }),
        check((s) => { s.section = { type: 'untagged' }; }),
        check((s) => { s.section = { type: 'trash' }; }),
        check((s) => { s.focus = { label: 'x', overlay: { ids: ['a'] } }; }),
      ];
    });
    assert.deepEqual(cases, [false, false, true, true, true, true, false, false]);
  });

  test('saving, renaming and removing pass their failure to the caller and do not reload', async () => {
    const failure = { error: { code: 'invalid_input', message: '名前が空です' } };
    const { page } = await open({
      replies: { smart_filter_create: failure, smart_filter_rename: failure, smart_filter_delete: failure },
    });
    const messages = await page.evaluate(async () => {
      const { smartFilterStore } = window.stores;
      const attempts = [() => smartFilterStore.saveCurrent(''), () => smartFilterStore.rename('s', ''),
        () => smartFilterStore.remove('s')];
      return Promise.all(attempts.map((attempt) => attempt().then(() => 'resolved', (error) => error.message)));
    });
    assert.deepEqual(messages, ['名前が空です', '名前が空です', '名前が空です']);
    assert.deepEqual(await hostCalls(page, 'smart_filters_list'), []);
  });
});
