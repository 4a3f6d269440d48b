// Directed links between items.
#pragma once

#include <string_view>

#include "error.h"
#include "repository/sqlite.h"

namespace vespolin::repository::links {

// Adds the link from -> to; an existing link keeps its creation time. An id that
// names no item fails on the foreign key. A link to itself is the command's to refuse.
Result<void> add(Connection& connection, std::string_view from_id, std::string_view to_id, int64_t created_at);

}  // namespace vespolin::repository::links
