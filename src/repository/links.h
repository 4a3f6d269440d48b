// Directed links between items.
#pragma once

#include <string_view>
#include <vector>

#include "error.h"
#include "model/item.h"
#include "repository/sqlite.h"

namespace vespolin::repository::links {

// Adds the link from -> to; an existing link keeps its creation time. An id that
// names no item fails on the foreign key. A link to itself is the command's to refuse.
Result<void> add(Connection& connection, std::string_view from_id, std::string_view to_id, int64_t created_at);
// Removes the link from -> to; a missing link is no error.
Result<void> remove(Connection& connection, std::string_view from_id, std::string_view to_id);
// The items the item links to (`Direction::Outgoing`) or that link to it
// (`Direction::Incoming`), oldest link first.
enum class Direction { Outgoing, Incoming };
Result<std::vector<model::Item>> linked_items(Connection& connection, std::string_view id, Direction direction);

}  // namespace vespolin::repository::links
