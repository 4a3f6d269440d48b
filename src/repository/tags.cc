#include "repository/tags.h"

namespace vespolin::repository::tags {

std::string placeholders(size_t count) {
  std::string list;
  for (size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
}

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

Result<std::optional<Tag>> find_by_name(Connection& connection, std::string_view name) {
  return connection.query_first<Tag>(
      "SELECT id, name, group_id, sort_order, last_used_at FROM tags\n"
      "             WHERE name = ?1 COLLATE NOCASE",
      {name}, row_to_tag);
}

Result<std::optional<TagGroup>> group_find_by_name(Connection& connection, std::string_view name) {
  return connection.query_first<TagGroup>(
      "SELECT id, name, color, sort_order FROM tag_groups WHERE name = ?1 COLLATE NOCASE", {name}, row_to_group);
}

Result<std::vector<std::pair<std::string, std::string>>> pairs_for_items(Connection& connection,
                                                                         const std::vector<std::string>& item_ids) {
  using Pair = std::pair<std::string, std::string>;
  if (item_ids.empty()) return std::vector<Pair>();
  std::vector<Param> params(item_ids.begin(), item_ids.end());
  return connection.query<Pair>(
      "SELECT item_id, tag_id FROM item_tags WHERE item_id IN (" + placeholders(item_ids.size()) + ")", params,
      [](const Row& row) -> Result<Pair> {
        VESPOLIN_TRY_ASSIGN(item_id, row.text(0));
        VESPOLIN_TRY_ASSIGN(tag_id, row.text(1));
        return Pair{std::move(item_id), std::move(tag_id)};
      });
}

}  // namespace vespolin::repository::tags
