// The tag and smart-filter stores: loading, colours, suggestions, collapsed groups, and
// saved filters applied, toggled and recognised.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { hostCalls } from '../support/fake-host.mjs';
import { itemPage, tag } from '../support/records.mjs';
import { storesFixture } from '../support/stores.mjs';

const open = storesFixture();

const DAY = 86_400;
const TAGS = [
  tag('t1', 'data', { lastUsedAt: 10 * DAY, groupId: 'g1' }),
  tag('t2', 'tag', { lastUsedAt: 9 * DAY }),
  tag('t3', 'Tail', { lastUsedAt: 3 * DAY, groupId: 'gone' }),
];
const GROUPS = [{ id: 'g1', name: '色', color: '#112233', sortOrder: 0 }];

describe('tag store', () => {
  test('loads tags and groups together and answers colours and suggestions', async () => {
    const { page } = await open({ replies: { tags_list: { ok: TAGS }, tag_groups_list: { ok: GROUPS } } });
    const seen = await page.evaluate(async (tags) => {
      const { tagStore } = window.stores;
      await tagStore.load();
      return {
        colours: tags.map((t) => tagStore.colorOfTag(tagStore.byId(t.id))),
        suggested: tagStore.suggest('ta').map((t) => t.name),
      };
    }, TAGS);
    assert.deepEqual(seen, { colours: ['#112233', null, null], suggested: ['tag', 'Tail', 'data'] });
  });
});

describe('smart filter store', () => {
  test('a saved filter applies and then shows as active', async () => {
    const query = JSON.stringify({ text: '猫', tagIds: ['t2'], kinds: ['image'] });
    const { page } = await open({ replies: { items_query: { ok: itemPage(['a']) } } });
    const seen = await page.evaluate(async (q) => {
      const { itemStore, smartFilterStore } = window.stores;
      const saved = { id: 's1', name: '猫の画像', query: q, sortOrder: 0 };
      await smartFilterStore.apply(saved);
      return { active: smartFilterStore.isActive(saved), section: itemStore.section };
    }, query);
    assert.deepEqual(seen, { active: true, section: { type: 'kind', kind: 'image' } });
    const [sent] = await hostCalls(page, 'items_query');
    assert.deepEqual(sent.args.filter, { text: '猫', kinds: ['image'], tagIds: ['t2'], tagMode: 'and' });
  });
});
