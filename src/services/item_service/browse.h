// Items as the page browses them: the paged query, the views it is filled with,
// and where an item's file lies on disk.
//
// Callers hold the open library (the application's library slot) and not the
// database lock; every function here that reads the database takes that lock
// itself and releases it before any file is looked at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json/json.h"
#include "library/library.h"
#include "model/item.h"

namespace vespolin::services::item_service {

// An item as the page's lists show it.
struct ItemView {
  model::Item item;
  std::vector<std::string> tag_ids;
  // The thumbnail file, when it exists (invalid UTF-8 replaced).
  std::optional<std::string> thumb_path;

  bool operator==(const ItemView&) const = default;
};

// One page of a query and the number of all items that match its filter.
struct ItemPage {
  std::vector<ItemView> items;
  int64_t total = 0;
};

// The 15 item keys, then thumbPath (null when absent) and tagIds.
json::Value to_json(const ItemView& view);
// {"items": [...], "total": n}.
json::Value to_json(const ItemPage& page);

// The page of items matching `filter` in `sort` order, `offset` rows skipped and at
// most `limit` rows kept (both used as given), each with its tag ids and thumbnail.
// Three statements whatever the page size; AppError::Db on any database failure.
Result<ItemPage> query(library::Library& library, const model::ItemFilter& filter, model::ItemSort sort, int64_t limit,
                       int64_t offset);

// The view of one item; looks only at whether its thumbnail file exists.
ItemView to_view(const std::filesystem::path& library_root, model::Item item, std::vector<std::string> tag_ids);

// The views of `items` in list order, tag ids looked up by item id (none: []).
std::vector<ItemView> to_views(const std::filesystem::path& library_root, std::vector<model::Item> items,
                               const std::map<std::string, std::vector<std::string>>& tag_ids);

// Reads an item under the database lock; none when no item has that id.
Result<std::optional<model::Item>> find_item(library::Library& library, std::string_view id);

// Reads an item, failing with AppError::InvalidInput "アイテムが見つかりません: {id}"
// when there is none.
Result<model::Item> require_item(library::Library& library, std::string_view id);

// The absolute path of the item's file, where it lies (item_folder::find_file);
// whether the file exists is not tested. Unknown id: AppError::InvalidInput
// "アイテムが見つかりません: {id}".
Result<std::filesystem::path> abs_path(library::Library& library, std::string_view id);

}  // namespace vespolin::services::item_service
