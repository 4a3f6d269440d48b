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

// Tags.
Result<std::optional<Tag>> find_by_name(Connection& connection, std::string_view name);
Result<bool> exists(Connection& connection, std::string_view id);
// Every tag with the number of its items outside the trash, ordered by sort order,
// then name under NOCASE.
Result<std::vector<TagWithCount>> list_with_counts(Connection& connection);
Result<void> insert(Connection& connection, const Tag& tag, int64_t created_at);
// The setters and remove give false when no tag has the id.
Result<bool> rename(Connection& connection, std::string_view id, std::string_view name);
Result<bool> set_group(Connection& connection, std::string_view id, const std::optional<std::string>& group_id);
Result<void> set_last_used(Connection& connection, std::string_view id, int64_t time);
// Deletes the tag and, by cascade, its assignments.
Result<bool> remove(Connection& connection, std::string_view id);

// Assignments.
// Gives every item of tag `from` the tag `into` as well; pairs already there stay.
Result<void> copy_assignments(Connection& connection, std::string_view from, std::string_view into);
Result<void> unassign(Connection& connection, std::string_view item_id, std::string_view tag_id);
// (item id, tag id) pairs of the given items, in no fixed order; empty input runs nothing.
Result<std::vector<std::pair<std::string, std::string>>> pairs_for_items(Connection& connection,
                                                                         const std::vector<std::string>& item_ids);
// For each tag carried by at least one of the items, how many of them carry it
// (trashed items included), in no fixed order; one bound parameter per id.
Result<std::vector<TagUsage>> usage(Connection& connection, const std::vector<std::string>& item_ids);

// Tag groups.
Result<std::optional<TagGroup>> group_find_by_name(Connection& connection, std::string_view name);
Result<bool> group_exists(Connection& connection, std::string_view id);
// Ordered by sort order, then name under NOCASE.
Result<std::vector<TagGroup>> group_list(Connection& connection);
Result<void> group_insert(Connection& connection, const TagGroup& group);
// The setters give false when no group has the id.
Result<bool> group_rename(Connection& connection, std::string_view id, std::string_view name);
Result<bool> group_set_color(Connection& connection, std::string_view id, const std::optional<std::string>& color);
// Deletes the group; its tags lose their group by the foreign key.
Result<void> group_remove(Connection& connection, std::string_view id);

}  // namespace vespolin::repository::tags
