// The items table and the full-text index kept in step with it.
//
// Functions take the open connection and neither lock nor begin transactions:
// callers wrap reads in Db::with and writes in Db::with_tx. Writers follow one
// full-text protocol: a new item gets its items row, then its items_fts_map row,
// then its items_fts row under the map row's rowid; a changed name or text
// replaces the index row (update_fts); a permanent deletion removes the index row
// before the items row (whose deletion removes the map row by cascade).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "model/item.h"
#include "repository/sqlite.h"

namespace vespolin::repository::items {

using model::Item;
using model::ItemKind;

// The 15 columns that make an Item, each qualified with "items.".
inline constexpr std::string_view kItemColumns =
    "items.id, items.display_name, items.file_name, items.ext, items.kind, items.size, items.excerpt, "
    "items.width, items.height, items.latitude, items.longitude, items.trashed_at, items.imported_at, "
    "items.modified_at, items.created_at";

// One row for rebuilding the full-text index.
struct FtsEntry {
  std::string item_id;
  std::string display_name;
  std::string file_name;
  std::string memo;
  std::string body;
};

// Maps a row of kItemColumns; a value of the wrong storage class names its column.
Result<Item> row_to_item(const Row& row);

Result<std::optional<Item>> get(Connection& connection, std::string_view id);
// The id of a live (not trashed) item with that content hash.
Result<std::optional<std::string>> find_by_hash(Connection& connection, std::string_view content_hash);
// Inserts a live item (trashed_at is never written), its map row and its index row.
Result<void> insert(Connection& connection, const Item& item, std::string_view content_hash, std::string_view body);
Result<void> add_tags(Connection& connection, std::string_view item_id, const std::vector<std::string>& tag_ids);
// Sets or clears trashed_at; returns (id, file name) of each item that exists, in list order.
Result<std::vector<std::pair<std::string, std::string>>> set_trashed(Connection& connection,
                                                                     const std::vector<std::string>& ids,
                                                                     std::optional<int64_t> time);
Result<void> set_location(Connection& connection, std::string_view id, std::optional<double> latitude,
                          std::optional<double> longitude);
Result<void> touch_content(Connection& connection, std::string_view id, int64_t size, std::string_view content_hash,
                           std::string_view excerpt, int64_t modified_at);
// Sets the size only.
Result<void> set_size(Connection& connection, std::string_view id, int64_t size);
// Replaces the item's index row; an item without a map row is an error.
Result<void> update_fts(Connection& connection, std::string_view id, std::string_view display_name,
                        std::string_view file_name, std::string_view memo, std::string_view body);
// Like update_fts, but an item without a map row first gets a new one, which
// mends an index that lost the item's rows.
Result<void> write_fts(Connection& connection, std::string_view id, std::string_view display_name,
                       std::string_view file_name, std::string_view memo, std::string_view body);
// Replaces the whole index with the entries, in list order.
Result<void> rebuild_fts(Connection& connection, const std::vector<FtsEntry>& entries);

// Whether an item, trashed or not, has the id.
Result<bool> exists(Connection& connection, std::string_view id);
// Sets the two names only; the caller replaces the index row.
Result<void> set_names(Connection& connection, std::string_view id, std::string_view display_name,
                       std::string_view file_name);
// Deletes the item for good: its index row, then its row (assignments, links and
// the map row go by cascade). An unknown id is no error.
Result<void> remove(Connection& connection, std::string_view id);

}  // namespace vespolin::repository::items
