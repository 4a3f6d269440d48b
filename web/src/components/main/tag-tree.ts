// The sidebar's tag tree: which group headers and tag rows are shown for the tag search and
// the collapsed groups.
import type { TagGroup, TagWithCount } from '../../lib/types';
import { UNGROUPED_KEY } from '../../stores/tags.svelte';

/** The pseudo group of the tags without a group is collapsed like a real one, under this key. */
const UNGROUPED_NAME = '未分類';

export interface TreeGroup {
  id: string;
  name: string;
  color: string | null;
  expanded: boolean;
  /** The matching tags shown under the header; empty while collapsed. */
  tags: TagWithCount[];
  /** True for the pseudo group of ungrouped tags, which has no menu. */
  pseudo: boolean;
}

export type TagTree = { kind: 'flat'; tags: TagWithCount[] } | { kind: 'grouped'; groups: TreeGroup[] };

export interface TagTreeInput {
  tags: readonly TagWithCount[];
  groups: readonly TagGroup[];
  matches: (tag: TagWithCount) => boolean;
  /** The tag search is active: empty groups disappear and every group is expanded. */
  searching: boolean;
  collapsed: ReadonlySet<string>;
}

export function buildTagTree({ tags, groups, matches, searching, collapsed }: TagTreeInput): TagTree {
  const matching = tags.filter(matches);
  if (groups.length === 0) return { kind: 'flat', tags: matching };

  const treeGroup = (id: string, name: string, color: string | null, members: TagWithCount[], pseudo: boolean) => {
    const expanded = searching || !collapsed.has(id);
    return { id, name, color, expanded, tags: expanded ? members : [], pseudo };
  };
  const shown: TreeGroup[] = [];
  for (const group of groups) {
    const members = matching.filter((tag) => tag.groupId === group.id);
    if (searching && members.length === 0) continue;
    shown.push(treeGroup(group.id, group.name, group.color, members, false));
  }
  const ungrouped = matching.filter((tag) => tag.groupId === null);
  if (ungrouped.length > 0) shown.push(treeGroup(UNGROUPED_KEY, UNGROUPED_NAME, null, ungrouped, true));
  return { kind: 'grouped', groups: shown };
}
