// Tag groups: named, optionally coloured sets of tags for the sidebar.
//
// Same conventions as tag_service: the library's database handle, the lock taken
// here, names trimmed and unique without regard to ASCII letter case (kept by
// these operations: the table itself refuses exact duplicates only), ids exact.
// Putting a tag into a group is tag_service::set_group.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "model/tag.h"
#include "repository/db.h"

namespace vespolin::services::tag_group_service {

// Every group, ordered by sort order, then name without regard to ASCII case.
Result<std::vector<model::TagGroup>> list(repository::Db& db);

// The group of that name as stored, or a new one without colour and with sort
// order 0. Fails with "グループ名を入力してください" for a blank name.
Result<model::TagGroup> get_or_create(repository::Db& db, std::string_view name);

// Renames a group; a change of letter case only is allowed. Fails when another
// group holds the name ("グループ「{}」は既に存在します") or no group has the
// id ("グループが見つかりません: {}"), in this order.
Result<void> rename(repository::Db& db, std::string_view id, std::string_view name);

// Deletes the group; its tags stay, without a group. An unknown id is no error.
Result<void> remove(repository::Db& db, std::string_view id);

// Sets the colour (stored exactly as given) or clears it with none. The colour
// is checked before the database is touched.
Result<void> set_color(repository::Db& db, std::string_view id, const std::optional<std::string>& color);

// Succeeds for "#" and six hexadecimal digits of either case, nothing around them;
// else "色は #RRGGBB 形式で指定してください: {}" with the text as given.
Result<void> valid_color(std::string_view color);

}  // namespace vespolin::services::tag_group_service
