#include "services/link_service.h"

#include "library/library.h"
#include "repository/items.h"
#include "repository/links.h"
#include "repository/tags.h"
#include "services/item_lookup.h"

namespace vespolin::services::link_service {
namespace {

using repository::Connection;

// Items joined to item_links on `joined_column`, for the links whose `key_column` is the id.
Result<std::vector<model::Item>> items_linked(Connection& connection, std::string_view joined_column,
                                              std::string_view key_column, std::string_view id) {
  std::string sql = "SELECT " + std::string(repository::items::kItemColumns) +
                    " FROM items\n"
                    "         JOIN item_links ON items.id = item_links." +
                    std::string(joined_column) +
                    "\n"
                    "         WHERE item_links." +
                    std::string(key_column) +
                    " = ?1\n"
                    "         ORDER BY item_links.created_at ASC";
  return connection.query<model::Item>(sql, {id}, repository::items::row_to_item);
}

}  // namespace

Result<LinkedItems> linked_items(repository::Db& db, std::string_view id) {
  return db.with([&](Connection& connection) -> Result<LinkedItems> {
    LinkedItems found;
    VESPOLIN_TRY_ASSIGN(links, items_linked(connection, "to_id", "from_id", id));
    VESPOLIN_TRY_ASSIGN(backlinks, items_linked(connection, "from_id", "to_id", id));
    std::vector<std::string> ids;
    for (const auto* side : {&links, &backlinks}) {
      for (const auto& item : *side) ids.push_back(item.id);
    }
    VESPOLIN_TRY_ASSIGN(pairs, repository::tags::pairs_for_items(connection, ids));
    for (auto& [item_id, tag_id] : pairs) found.tag_ids[item_id].push_back(std::move(tag_id));
    found.links = std::move(links);
    found.backlinks = std::move(backlinks);
    return found;
  });
}

Result<void> link(repository::Db& db, std::string_view from, std::string_view to) {
  if (from == to) return AppError::invalid_input("自分自身へはリンクできません");
  for (std::string_view id : {from, to}) {
    VESPOLIN_TRY(db.with([&](Connection& connection) { return item_lookup::require(connection, id); }));
  }
  return db.with_tx(
      [&](Connection& connection) { return repository::links::add(connection, from, to, library::now_epoch()); });
}

Result<void> unlink(repository::Db& db, std::string_view from, std::string_view to) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY(connection.execute("DELETE FROM item_links WHERE from_id = ?1 AND to_id = ?2", {from, to}));
    return {};
  });
}

Result<void> link_many(repository::Db& db, const std::vector<std::string>& from_ids, std::string_view to) {
  VESPOLIN_TRY(db.with([&](Connection& connection) { return item_lookup::require(connection, to); }));
  return db.with_tx([&](Connection& connection) -> Result<void> {
    int64_t now = library::now_epoch();
    for (const auto& from : from_ids) {
      if (from == to) continue;
      VESPOLIN_TRY_ASSIGN(item, repository::items::get(connection, from));
      if (!item) continue;
      VESPOLIN_TRY(repository::links::add(connection, from, to, now));
    }
    return {};
  });
}

}  // namespace vespolin::services::link_service
