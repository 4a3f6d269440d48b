// Saved item filters. The query is kept as the exact JSON text the page sent:
// it is checked to read as an ItemFilter when saved, never re-written, so keys
// this program does not know survive a round trip. The native side never runs a
// saved filter; the page applies it through the item query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "model/smart_filter.h"
#include "repository/db.h"

namespace vespolin::services::smart_filter_service {

// The trimmed name, or "スマートフィルタ名を入力してください" when blank.
Result<std::string> valid_name(std::string_view name);

// Every filter, by sort order, then creation time.
Result<std::vector<model::SmartFilter>> list(repository::Db& db);

// Checks name, then query ("フィルタ条件が不正です: {}"), then that no filter
// holds the name in any ASCII case ("同名のスマートフィルタがあります: {}").
Result<model::SmartFilter> create(repository::Db& db, std::string_view name, std::string_view query);

// Renames; a change of letter case only is allowed. An unknown id is no error.
Result<void> rename(repository::Db& db, std::string_view id, std::string_view name);

// Deletes; an unknown id is no error.
Result<void> remove(repository::Db& db, std::string_view id);

}  // namespace vespolin::services::smart_filter_service
