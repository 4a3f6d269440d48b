/*
 * Separates two failures: a query that fails is returned at once, while one that succeeds without
 * a row becomes the not_found error.
 */
#include "services/item_lookup.h"

#include "repository/items.h"

namespace vespolin::services::item_lookup {

AppError not_found(std::string_view id) {
  return AppError::invalid_input(format_message("アイテムが見つかりません: {}", {id}));
}

Result<model::Item> require(repository::Connection& connection, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(item, repository::items::get(connection, id));
  if (!item) return not_found(id);
  return *std::move(item);
}

}  // namespace vespolin::services::item_lookup
