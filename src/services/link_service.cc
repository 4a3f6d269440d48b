/*
 * Reads and changes the links between items by running the repository's functions inside db.with
 * for lookups and db.with_tx for writes. Adding a link looks the required ids up first, so an
 * unknown one fails before the transaction starts, while removing a link looks nothing up. The
 * bulk form requires the target alone and passes over sources it cannot use.
 */
#include "services/link_service.h"

#include "library/library.h"
#include "repository/items.h"
#include "repository/links.h"
#include "repository/tags.h"
#include "services/item_lookup.h"

namespace vespolin::services::link_service {
namespace {

using repository::Connection;
using repository::links::Direction;

}  // namespace

Result<LinkedItems> linked_items(repository::Db& db, std::string_view id) {
  return db.with([&](Connection& connection) -> Result<LinkedItems> {
    LinkedItems found;
    VESPOLIN_TRY_ASSIGN(links, repository::links::linked_items(connection, id, Direction::Outgoing));
    VESPOLIN_TRY_ASSIGN(backlinks, repository::links::linked_items(connection, id, Direction::Incoming));
    // Filled from both sides so that one call fetches the tag pairs of links and backlinks alike.
    // This has to happen before the two lists are moved into the result below.
    std::vector<std::string> ids;
    for (const auto* side : {&links, &backlinks}) {
      for (const auto& item : *side) ids.push_back(item.id);
    }
    VESPOLIN_TRY_ASSIGN(pairs, repository::tags::pairs_for_items(connection, ids));
    // An item's entry is made by its first pair, so an item that no pair names has no key here:
    // the pairs (a, x) and (a, y) give a -> [x, y].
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
  return db.with_tx([&](Connection& connection) { return repository::links::remove(connection, from, to); });
}

Result<void> link_many(repository::Db& db, const std::vector<std::string>& from_ids, std::string_view to) {
  VESPOLIN_TRY(db.with([&](Connection& connection) { return item_lookup::require(connection, to); }));
  return db.with_tx([&](Connection& connection) -> Result<void> {
    int64_t now = library::now_epoch();
    for (const auto& from : from_ids) {
      // Skipped here, where link() would fail, so the other sources are still linked: from_ids {a,
      // b, c} with `to` = b adds a -> b and c -> b.
      if (from == to) continue;
      VESPOLIN_TRY_ASSIGN(item, repository::items::get(connection, from));
      if (!item) continue;
      VESPOLIN_TRY(repository::links::add(connection, from, to, now));
    }
    return {};
  });
}

}  // namespace vespolin::services::link_service
