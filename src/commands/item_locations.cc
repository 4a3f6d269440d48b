/*
 * Lists the items that have a location and sets the location of one item or of several. The
 * listing reuses the general item query with a forced filter, while the setters pass their decoded
 * arguments to location_service through change_db.
 */
#include "commands/item_locations.h"

#include "commands/db_calls.h"
#include "services/item_service/browse.h"
#include "services/location_service.h"

namespace vespolin::commands {
namespace {

namespace item_service = services::item_service;
namespace location_service = services::location_service;

// The map shows at most this many items, the most recently imported.
constexpr int64_t kMapLimit = 10'000;

Outcome items_locations(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(filter, args.item_filter("filter"));
  // Set after decoding, so it overrides whatever the caller's filter said about locations; its
  // other conditions still apply.
  filter.has_location = true;
  return with_library(context.state, [&](library::Library& library) -> Result<json::Value> {
    // The offset is fixed at 0, so items past the limit cannot be reached by paging; a narrower
    // filter is the way to them.
    VESPOLIN_TRY_ASSIGN(page, item_service::query(library, filter, model::ItemSort::ImportedDesc, kMapLimit, 0));
    return json_list(page.items);
  });
}

Outcome item_set_location(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  // Both coordinates are optional here and reach the service as decoded, absent or not; this
  // command does not check that they come as a pair.
  VESPOLIN_TRY_ASSIGN(latitude, args.optional_number("latitude"));
  VESPOLIN_TRY_ASSIGN(longitude, args.optional_number("longitude"));
  return change_db(context,
                   [&](repository::Db& db) { return location_service::set_location(db, id, latitude, longitude); });
}

Outcome items_set_location(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(item_ids, args.required_text_list("itemIds"));
  VESPOLIN_TRY_ASSIGN(latitude, args.optional_number("latitude"));
  VESPOLIN_TRY_ASSIGN(longitude, args.optional_number("longitude"));
  return change_db(
      context, [&](repository::Db& db) { return location_service::set_locations(db, item_ids, latitude, longitude); });
}

}  // namespace

void register_item_location_commands(CommandTable& table) {
  table.add_sync("items_locations", items_locations);
  table.add_sync("item_set_location", item_set_location);
  table.add_sync("items_set_location", items_set_location);
}

}  // namespace vespolin::commands
