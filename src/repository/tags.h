// Lookups, row mappings and shared statements over tags, tag groups and item_tags.
// Name lookups use SQLite's NOCASE collation (ASCII letters only); names are
// passed as given: trimming belongs to the commands.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "model/tag.h"
#include "repository/sqlite.h"

namespace vespolin::repository::tags {

using model::Tag;
using model::TagGroup;
using model::TagUsage;
using model::TagWithCount;

// Columns: id, name, group_id, sort_order, last_used_at.
Result<Tag> row_to_tag(const Row& row);
// The five tag columns, then the item count.
Result<TagWithCount> row_to_tag_with_count(const Row& row);
// Columns: id, name, color, sort_order.
Result<TagGroup> row_to_group(const Row& row);
// Columns: tag id, count.
Result<TagUsage> row_to_tag_usage(const Row& row);

Result<std::optional<Tag>> find_by_name(Connection& connection, std::string_view name);
Result<std::optional<TagGroup>> group_find_by_name(Connection& connection, std::string_view name);
// (item id, tag id) pairs of the given items, in no fixed order; empty input runs nothing.
Result<std::vector<std::pair<std::string, std::string>>> pairs_for_items(Connection& connection,
                                                                         const std::vector<std::string>& item_ids);

// "?,?,?" with one placeholder per value.
std::string placeholders(size_t count);

}  // namespace vespolin::repository::tags
