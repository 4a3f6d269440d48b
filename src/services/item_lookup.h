// Reading an item that a command needs to exist.
#pragma once

#include <string_view>

#include "error.h"
#include "model/item.h"
#include "repository/sqlite.h"

namespace vespolin::services::item_lookup {

// "アイテムが見つかりません: {}" with the id as given.
AppError not_found(std::string_view id);

// The item, or not_found(id); a database failure is returned as it is.
Result<model::Item> require(repository::Connection& connection, std::string_view id);

}  // namespace vespolin::services::item_lookup
