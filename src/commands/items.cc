/*
 * Serves the item list page by page and runs the trash, restore, delete and export operations on
 * lists of ids. Arguments are decoded before with_library is called, so a malformed call fails
 * without taking the library slot. The three changing commands share one template that differs
 * only in the service function it calls.
 */
#include "commands/items.h"

#include <algorithm>
#include <optional>

#include "services/item_service/browse.h"
#include "services/item_service/export.h"
#include "services/item_service/trash.h"

namespace vespolin::commands {
namespace items {
namespace {

using vespolin::library::Library;

constexpr int64_t kDefaultLimit = 200;
constexpr int64_t kMaxLimit = 1000;

int64_t page_limit(std::optional<int64_t> limit) {
  // An absent limit gives 200; a given one is forced into 1 to 1000, so 0 becomes 1 and 5000
  // becomes 1000 rather than an error.
  return limit ? std::clamp<int64_t>(*limit, 1, kMaxLimit) : kDefaultLimit;
}

// Absent or negative means the start of the list: -5 becomes 0.
int64_t page_offset(std::optional<int64_t> offset) { return std::max<int64_t>(offset.value_or(0), 0); }

Outcome items_query(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(filter, args.item_filter("filter"));
  VESPOLIN_TRY_ASSIGN(sort, args.optional_item_sort("sort"));
  VESPOLIN_TRY_ASSIGN(limit, args.optional_integer("limit"));
  VESPOLIN_TRY_ASSIGN(offset, args.optional_integer("offset"));
  return with_library(context.state, [&](Library& library) -> Result<json::Value> {
    VESPOLIN_TRY_ASSIGN(page,
                        services::item_service::query(library, filter, sort.value_or(model::ItemSort::ImportedDesc),
                                                      page_limit(limit), page_offset(offset)));
    return services::item_service::to_json(page);
  });
}

// A command that changes the listed items and replies null.
template <Result<void> (*change)(Library&, const std::vector<std::string>&)>
Outcome change_items(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(ids, args.required_text_list("ids"));
  return with_library(context.state, [&](Library& library) -> Result<json::Value> {
    // The service needs the Library itself, not just its database, which is why change_db does not
    // fit here.
    VESPOLIN_TRY(change(library, ids));
    return json::Value();
  });
}

Outcome items_export(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(ids, args.required_text_list("ids"));
  VESPOLIN_TRY_ASSIGN(dest_dir, args.required_text("destDir"));
  // The slot is held while the files are exported, and the command is registered as sync, so later
  // sync commands wait for it.
  return with_library(context.state, [&](Library& library) -> Result<json::Value> {
    VESPOLIN_TRY_ASSIGN(copied, services::item_service::export_files(library, ids, dest_dir));
    return json::Value(copied);
  });
}

}  // namespace
}  // namespace items

void register_item_commands(CommandTable& table) {
  table.add_sync("items_query", items::items_query);
  // Naming the service function as a template argument makes each instantiation an ordinary
  // function with the CommandBody signature.
  table.add_sync("items_trash", items::change_items<services::item_service::trash>);
  table.add_sync("items_restore", items::change_items<services::item_service::restore>);
  table.add_sync("items_delete_permanently", items::change_items<services::item_service::delete_permanently>);
  table.add_sync("items_export", items::items_export);
}

}  // namespace vespolin::commands
