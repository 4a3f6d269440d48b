/*
 * Reads and writes tags, tag groups and the item_tags pairs that join tags to items. Each function
 * taking a Connection runs at most one statement on it and opens no transaction, so a caller that
 * combines several, such as copying assignments and then removing a tag, must group them itself.
 * Queries hand their rows to the row_to_ mappers, which read columns by position: a SELECT list
 * and its mapper have to change together. Writes either report through changed_a_row whether a row
 * matched or drop the count.
 */
#include "repository/tags.h"

namespace vespolin::repository::tags {
namespace {

// True when the statement changed (or deleted) a row.
Result<bool> changed_a_row(Result<int64_t> changed) {
  // Takes the Result of execute directly, so a database error passes through and is not mistaken
  // for false. SQLite counts a matched row even when the new value equals the old one, so false
  // means that no row had the id.
  VESPOLIN_TRY_ASSIGN(count, std::move(changed));
  return count > 0;
}

}  // namespace

// Only group_id may be NULL; a NULL in another column fails the row. find_by_name and
// list_with_counts both select these five columns in this order.
Result<Tag> row_to_tag(const Row& row) {
  VESPOLIN_TRY_ASSIGN(id, row.text(0));
  VESPOLIN_TRY_ASSIGN(name, row.text(1));
  VESPOLIN_TRY_ASSIGN(group_id, row.optional_text(2));
  VESPOLIN_TRY_ASSIGN(sort_order, row.integer(3));
  VESPOLIN_TRY_ASSIGN(last_used_at, row.integer(4));
  return Tag{std::move(id), std::move(name), std::move(group_id), sort_order, last_used_at};
}

Result<TagWithCount> row_to_tag_with_count(const Row& row) {
  VESPOLIN_TRY_ASSIGN(tag, row_to_tag(row));
  // The count follows the five columns that row_to_tag reads at 0 to 4; a column added there moves
  // this index.
  VESPOLIN_TRY_ASSIGN(count, row.integer(5));
  return TagWithCount{std::move(tag), count};
}

Result<TagGroup> row_to_group(const Row& row) {
  VESPOLIN_TRY_ASSIGN(id, row.text(0));
  VESPOLIN_TRY_ASSIGN(name, row.text(1));
  VESPOLIN_TRY_ASSIGN(color, row.optional_text(2));
  VESPOLIN_TRY_ASSIGN(sort_order, row.integer(3));
  return TagGroup{std::move(id), std::move(name), std::move(color), sort_order};
}

Result<TagUsage> row_to_tag_usage(const Row& row) {
  VESPOLIN_TRY_ASSIGN(tag_id, row.text(0));
  VESPOLIN_TRY_ASSIGN(count, row.integer(1));
  return TagUsage{std::move(tag_id), count};
}

// "Work" also finds "WORK". There is no ORDER BY, so if several names match, the one SQLite
// reaches first is returned.
Result<std::optional<Tag>> find_by_name(Connection& connection, std::string_view name) {
  return connection.query_first<Tag>(
      "SELECT id, name, group_id, sort_order, last_used_at FROM tags\n"
      "             WHERE name = ?1 COLLATE NOCASE",
      {name}, row_to_tag);
}

Result<bool> exists(Connection& connection, std::string_view id) {
  return finds_row(connection, "SELECT 1 FROM tags WHERE id = ?1", {id});
}

// A tag with 10 pairs, 3 of them on trashed items, gets 10 - 3 = 7. The LEFT JOINs keep tags that
// have no pairs, and COALESCE turns their missing counts into 0; a NULL would fail the integer
// read in row_to_tag_with_count. CROSS JOIN makes SQLite start from items, as the trashed side is
// the short one.
Result<std::vector<TagWithCount>> list_with_counts(Connection& connection) {
  // Counting the live items of each pair one by one means a lookup into items
  // per assignment. Counting all pairs of a tag from its index and taking away
  // the pairs of trashed items (few, found from the items side) gives the same
  // numbers at a fraction of the cost.
  return connection.query<TagWithCount>(
      "WITH all_pairs(tag_id, n) AS (\n"
      "       SELECT tag_id, COUNT(*) FROM item_tags GROUP BY tag_id),\n"
      "     trashed_pairs(tag_id, n) AS (\n"
      "       SELECT it.tag_id, COUNT(*) FROM items i CROSS JOIN item_tags it ON it.item_id = i.id\n"
      "       WHERE i.trashed_at IS NOT NULL GROUP BY it.tag_id)\n"
      "SELECT t.id, t.name, t.group_id, t.sort_order, t.last_used_at,\n"
      "       COALESCE(a.n, 0) - COALESCE(d.n, 0) AS item_count\n"
      "FROM tags t\n"
      "LEFT JOIN all_pairs a ON a.tag_id = t.id\n"
      "LEFT JOIN trashed_pairs d ON d.tag_id = t.id\n"
      "ORDER BY t.sort_order, t.name COLLATE NOCASE",
      {}, row_to_tag_with_count);
}

// created_at is a separate argument because it is only stored: row_to_tag does not read it back. A
// tag without a group stores NULL.
Result<void> insert(Connection& connection, const Tag& tag, int64_t created_at) {
  VESPOLIN_TRY(
      connection.execute("INSERT INTO tags (id, name, group_id, sort_order, created_at, last_used_at)\n"
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         {tag.id, tag.name, tag.group_id, tag.sort_order, created_at, tag.last_used_at}));
  return {};
}

Result<bool> rename(Connection& connection, std::string_view id, std::string_view name) {
  // Numbered parameters let the values follow the argument order, id then name, though the SQL
  // uses ?2 first.
  return changed_a_row(connection.execute("UPDATE tags SET name = ?2 WHERE id = ?1", {id, name}));
}

Result<bool> set_group(Connection& connection, std::string_view id, const std::optional<std::string>& group_id) {
  // An empty group_id binds NULL, which takes the tag out of its group.
  return changed_a_row(connection.execute("UPDATE tags SET group_id = ?2 WHERE id = ?1", {id, group_id}));
}

Result<void> set_last_used(Connection& connection, std::string_view id, int64_t time) {
  // The count is dropped, so an unknown id succeeds without a change.
  VESPOLIN_TRY(connection.execute("UPDATE tags SET last_used_at = ?2 WHERE id = ?1", {id, time}));
  return {};
}

Result<bool> remove(Connection& connection, std::string_view id) {
  // SQLite leaves cascaded deletes out of its change count, so the answer is about the tag itself,
  // not its assignments.
  return changed_a_row(connection.execute("DELETE FROM tags WHERE id = ?1", {id}));
}

// If items A and B carry `from` and B already carries `into`, only A gets a new pair. OR IGNORE
// skips B's duplicate, which would otherwise fail the whole statement. The `from` pairs stay in
// place.
Result<void> copy_assignments(Connection& connection, std::string_view from, std::string_view into) {
  VESPOLIN_TRY(
      connection.execute("INSERT OR IGNORE INTO item_tags (item_id, tag_id)\n"
                         "SELECT item_id, ?2 FROM item_tags WHERE tag_id = ?1",
                         {from, into}));
  return {};
}

Result<void> unassign(Connection& connection, std::string_view item_id, std::string_view tag_id) {
  VESPOLIN_TRY(connection.execute("DELETE FROM item_tags WHERE item_id = ?1 AND tag_id = ?2", {item_id, tag_id}));
  return {};
}

Result<std::vector<std::pair<std::string, std::string>>> pairs_for_items(Connection& connection,
                                                                         const std::vector<std::string>& item_ids) {
  using Pair = std::pair<std::string, std::string>;
  if (item_ids.empty()) return std::vector<Pair>();
  // The parameters only view the strings in item_ids, which must stay unchanged until the query
  // has run.
  std::vector<Param> params(item_ids.begin(), item_ids.end());
  // The SQL depends on the number of ids: three give IN (?,?,?), and each length is cached as its
  // own statement. A list longer than SQLite's parameter limit fails to prepare.
  return connection.query<Pair>(
      "SELECT item_id, tag_id FROM item_tags WHERE item_id IN (" + placeholders(item_ids.size()) + ")", params,
      [](const Row& row) -> Result<Pair> {
        VESPOLIN_TRY_ASSIGN(item_id, row.text(0));
        VESPOLIN_TRY_ASSIGN(tag_id, row.text(1));
        return Pair{std::move(item_id), std::move(tag_id)};
      });
}

// With item A tagged x and y and item B tagged x, the result is x 2 and y 1. An id given twice is
// not counted twice, as IN only tests membership.
Result<std::vector<TagUsage>> usage(Connection& connection, const std::vector<std::string>& item_ids) {
  if (item_ids.empty()) return std::vector<TagUsage>();
  std::vector<Param> params(item_ids.begin(), item_ids.end());
  return connection.query<TagUsage>(
      "SELECT tag_id, COUNT(*) FROM item_tags WHERE item_id IN (" + placeholders(item_ids.size()) + ") GROUP BY tag_id",
      params, row_to_tag_usage);
}

Result<std::optional<TagGroup>> group_find_by_name(Connection& connection, std::string_view name) {
  return connection.query_first<TagGroup>(
      "SELECT id, name, color, sort_order FROM tag_groups WHERE name = ?1 COLLATE NOCASE", {name}, row_to_group);
}

Result<bool> group_exists(Connection& connection, std::string_view id) {
  return finds_row(connection, "SELECT 1 FROM tag_groups WHERE id = ?1", {id});
}

Result<std::vector<TagGroup>> group_list(Connection& connection) {
  return connection.query<TagGroup>(
      "SELECT id, name, color, sort_order FROM tag_groups ORDER BY sort_order, name COLLATE NOCASE", {}, row_to_group);
}

Result<void> group_insert(Connection& connection, const TagGroup& group) {
  VESPOLIN_TRY(connection.execute("INSERT INTO tag_groups (id, name, color, sort_order) VALUES (?1, ?2, ?3, ?4)",
                                  {group.id, group.name, group.color, group.sort_order}));
  return {};
}

Result<bool> group_rename(Connection& connection, std::string_view id, std::string_view name) {
  return changed_a_row(connection.execute("UPDATE tag_groups SET name = ?2 WHERE id = ?1", {id, name}));
}

Result<bool> group_set_color(Connection& connection, std::string_view id, const std::optional<std::string>& color) {
  // An empty color binds NULL and so clears it.
  return changed_a_row(connection.execute("UPDATE tag_groups SET color = ?2 WHERE id = ?1", {id, color}));
}

Result<void> group_remove(Connection& connection, std::string_view id) {
  // Unlike remove for tags, this does not tell whether the group existed.
  VESPOLIN_TRY(connection.execute("DELETE FROM tag_groups WHERE id = ?1", {id}));
  return {};
}

}  // namespace vespolin::repository::tags
