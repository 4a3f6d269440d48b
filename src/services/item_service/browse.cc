/*
 * Reads items from the database and joins them with their tag ids and with what lies on disk. A
 * query gathers its rows under the database lock, and to_views then turns them into views, testing
 * for each thumbnail file. Single items go through find_item, where a missing row is an empty
 * result; require_item makes that an error, and abs_path builds on it to locate the file.
 */
#include "services/item_service/browse.h"

#include <system_error>

#include "repository/item_query.h"
#include "repository/items.h"
#include "repository/tags.h"
#include "services/item_folder.h"
#include "services/item_lookup.h"
#include "text/text.h"

namespace vespolin::services::item_service {
namespace {

using repository::Connection;

// Carries what one hold of the lock read out to the code that runs after it.
struct QueryRows {
  std::vector<model::Item> items;
  std::map<std::string, std::vector<std::string>> tag_ids;
  int64_t total = 0;
};

Result<std::map<std::string, std::vector<std::string>>> read_tag_ids(Connection& connection,
                                                                     const std::vector<model::Item>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const auto& item : items) ids.push_back(item.id);
  VESPOLIN_TRY_ASSIGN(pairs, repository::tags::pairs_for_items(connection, ids));
  std::map<std::string, std::vector<std::string>> tag_ids;
  // Groups the pairs by item, keeping their order: (a, x), (a, y), (b, z) become a: [x, y] and b:
  // [z]. An item without tags gets no entry.
  for (auto& [item_id, tag_id] : pairs) tag_ids[std::move(item_id)].push_back(std::move(tag_id));
  return tag_ids;
}

}  // namespace

json::Value to_json(const ItemView& view) {
  json::Value out = model::to_json(view.item);
  out["thumbPath"] = view.thumb_path ? json::Value(*view.thumb_path) : json::Value(nullptr);
  out["tagIds"] = view.tag_ids;
  return out;
}

json::Value to_json(const ItemPage& page) {
  json::Value items = json::Value::array();
  for (const auto& view : page.items) items.push_back(to_json(view));
  json::Value out = json::Value::object();
  out["items"] = std::move(items);
  out["total"] = page.total;
  return out;
}

Result<ItemPage> query(library::Library& library, const model::ItemFilter& filter, model::ItemSort sort, int64_t limit,
                       int64_t offset) {
  // Count, page and tag pairs under one hold of the lock, so all three see the same rows.
  VESPOLIN_TRY_ASSIGN(rows, library.db().with([&](Connection& connection) -> Result<QueryRows> {
    QueryRows rows;
    VESPOLIN_TRY_ASSIGN(count, repository::item_query::count(connection, filter));
    VESPOLIN_TRY_ASSIGN(items, repository::item_query::page(connection, filter, count, sort, limit, offset));
    VESPOLIN_TRY_ASSIGN(tag_ids, read_tag_ids(connection, items));
    rows.total = count.total;
    rows.items = std::move(items);
    rows.tag_ids = std::move(tag_ids);
    return rows;
  }));
  // The lock is released by now, so the file tests of to_views do not hold up other database work.
  // The total counts the matches of the whole filter and can exceed the number of views.
  return ItemPage{to_views(library.root(), std::move(rows.items), rows.tag_ids), rows.total};
}

ItemView to_view(const std::filesystem::path& library_root, model::Item item, std::vector<std::string> tag_ids) {
  std::optional<std::string> thumb_path;
  // Ids come from the database: one that is not a plain path component has no thumbnail.
  if (auto thumb = library::thumb_path(library_root, item.id)) {
    std::error_code error;
    // With an error code, a path that cannot be tested counts as no thumbnail instead of throwing.
    if (std::filesystem::is_regular_file(*thumb, error)) thumb_path = text::to_valid_utf8(thumb->native());
  }
  return ItemView{std::move(item), std::move(tag_ids), std::move(thumb_path)};
}

std::vector<ItemView> to_views(const std::filesystem::path& library_root, std::vector<model::Item> items,
                               const std::map<std::string, std::vector<std::string>>& tag_ids) {
  std::vector<ItemView> views;
  views.reserve(items.size());
  for (auto& item : items) {
    auto found = tag_ids.find(item.id);
    // The ids are copied because the map is const. This and the lookup come before the item is
    // moved away, as they need its id.
    std::vector<std::string> ids = found != tag_ids.end() ? found->second : std::vector<std::string>();
    views.push_back(to_view(library_root, std::move(item), std::move(ids)));
  }
  return views;
}

Result<std::optional<model::Item>> find_item(library::Library& library, std::string_view id) {
  return library.db().with([&](Connection& c) { return repository::items::get(c, id); });
}

Result<model::Item> require_item(library::Library& library, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(item, find_item(library, id));
  if (!item) return item_lookup::not_found(id);
  return std::move(*item);
}

Result<std::filesystem::path> abs_path(library::Library& library, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(item, require_item(library, id));
  // The row is already read and the lock released; the search on disk works from the copy in item.
  return item_folder::find_file(library.root(), item_folder::recorded_file(item));
}

}  // namespace vespolin::services::item_service
