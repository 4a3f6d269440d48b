// Saved smart filters: lookups, the row mapping and the writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "model/smart_filter.h"
#include "repository/sqlite.h"

namespace vespolin::repository::smart_filters {

using model::SmartFilter;

// Columns: id, name, query, sort_order.
Result<SmartFilter> row_to_smart_filter(const Row& row);
// The id of the filter with that name under NOCASE.
Result<std::optional<std::string>> find_by_name(Connection& connection, std::string_view name);
// sort_order takes its default 0; a name equal under NOCASE fails on the unique constraint.
Result<void> insert(Connection& connection, std::string_view id, std::string_view name, std::string_view query,
                    int64_t created_at);
// Ordered by sort order, then creation.
Result<std::vector<SmartFilter>> list(Connection& connection);
// An unknown id changes nothing and is no error.
Result<void> rename(Connection& connection, std::string_view id, std::string_view name);
Result<void> remove(Connection& connection, std::string_view id);

}  // namespace vespolin::repository::smart_filters
