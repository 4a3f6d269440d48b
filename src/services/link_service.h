// Directed links between items: an item links to others, and the items that
// link to it are its backlinks. At most one link per ordered pair; a link keeps
// the time it was first made.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "model/item.h"
#include "repository/db.h"

namespace vespolin::services::link_service {

// The two sides of an item, each oldest link first (trashed items included),
// with the tag ids of every item found.
struct LinkedItems {
  std::vector<model::Item> links;
  std::vector<model::Item> backlinks;
  std::map<std::string, std::vector<std::string>> tag_ids;
};

// The items the id links to and those linking to it, under one database lock.
// An id that names no item has two empty sides.
Result<LinkedItems> linked_items(repository::Db& db, std::string_view id);

// Links `from` to `to`. Fails with "自分自身へはリンクできません" for equal
// ids, "アイテムが見つかりません: {}" naming the first missing of from, to.
Result<void> link(repository::Db& db, std::string_view from, std::string_view to);

// Removes the link from -> to when there is one.
Result<void> unlink(repository::Db& db, std::string_view from, std::string_view to);

// Links every item of `from_ids` to `to` in one transaction, with one time for
// all. The target must exist; the target itself and unknown ids are skipped.
Result<void> link_many(repository::Db& db, const std::vector<std::string>& from_ids, std::string_view to);

}  // namespace vespolin::services::link_service
