// Tags and their assignment to items.
//
// Every operation takes the library's database handle, not the application
// state, so the importer program shares get_or_create and add_to_items with the
// commands. Each takes the database lock itself; the caller holds none. Names
// are trimmed (services::names) and looked up under NOCASE; ids are used
// exactly as given. Operations that look a name up and then write (get_or_create,
// rename) let the database lock go in between: the caller keeps other writers
// out of that gap (the commands hold the library slot, the importer is alone).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "model/tag.h"
#include "repository/db.h"

namespace vespolin::services::tag_service {

// Every tag with the number of its items outside the trash, ordered by sort
// order, then name without regard to ASCII case.
Result<std::vector<model::TagWithCount>> list(repository::Db& db);

// The tag of that name (stored form and last use untouched), or a new one with
// no group, sort order 0 and last use now. Fails with "タグ名を入力してください"
// for a blank name.
Result<model::Tag> get_or_create(repository::Db& db, std::string_view name);

// Renames a tag; a change of letter case only is allowed. Fails when another
// tag holds the name ("タグ「{}」は既に存在します", its stored name) or when no
// tag has the id ("タグが見つかりません: {}"), in this order.
Result<void> rename(repository::Db& db, std::string_view id, std::string_view name);

// Deletes the tag and its assignments; an unknown id is no error.
Result<void> remove(repository::Db& db, std::string_view id);

// Gives every item of `from` the tag `into` (once) and deletes `from`.
Result<void> merge(repository::Db& db, std::string_view from, std::string_view into);

// Puts the tag into a group, or takes it out with none. The group is checked
// first ("グループがありません"), then the tag ("タグが見つかりません: {}").
Result<void> set_group(repository::Db& db, std::string_view id, const std::optional<std::string>& group_id);

// In one transaction gives every item every tag (present pairs stay) and stamps
// the tags' last use with now. An unknown item or tag id fails on the foreign
// key (AppError::Db) and changes nothing.
Result<void> add_to_items(repository::Db& db, const std::vector<std::string>& item_ids,
                          const std::vector<std::string>& tag_ids);

// In one transaction removes every pair of a listed item and a listed tag.
Result<void> remove_from_items(repository::Db& db, const std::vector<std::string>& item_ids,
                               const std::vector<std::string>& tag_ids);

// For each tag carried by at least one of the items, how many of them carry it
// (trashed items included), in no fixed order. One bound parameter per id, so
// more ids than SQLite binds in one statement fail with AppError::Db.
Result<std::vector<model::TagUsage>> usage(repository::Db& db, const std::vector<std::string>& item_ids);

}  // namespace vespolin::services::tag_service
