/*
 * Validates names and queries before handing saved filters to the repository. create and rename
 * trim the name, then ask check_name_free, and open a write transaction once the checks have
 * passed. The name lookup and the write are separate calls on the handle, so the caller has to
 * keep other writers out between them.
 */
#include "services/smart_filter_service.h"

#include "library/library.h"
#include "model/item.h"
#include "repository/smart_filters.h"
#include "text/names.h"
#include "ulid/ulid.h"

namespace vespolin::services::smart_filter_service {
namespace {

using repository::Connection;

// Fails when a filter other than `own_id` (the one being renamed) holds the name under NOCASE.
Result<void> check_name_free(repository::Db& db, std::string_view name, std::optional<std::string_view> own_id) {
  VESPOLIN_TRY_ASSIGN(holder, db.with([&](Connection& connection) {
    return repository::smart_filters::find_by_name(connection, name);
  }));
  // With no own_id the comparison is unequal for whatever id was found, so create is refused by
  // any holder. rename passes its own id: changing "photos" to "Photos" finds the same filter, the
  // ids match and the name counts as free.
  if (holder && *holder != own_id) {
    return AppError::invalid_input(format_message("同名のスマートフィルタがあります: {}", {name}));
  }
  return {};
}

}  // namespace

Result<std::string> valid_name(std::string_view name) {
  return text::names::trimmed(name, "スマートフィルタ名を入力してください");
}

Result<std::vector<model::SmartFilter>> list(repository::Db& db) {
  return db.with([](Connection& connection) { return repository::smart_filters::list(connection); });
}

Result<model::SmartFilter> create(repository::Db& db, std::string_view name, std::string_view query) {
  VESPOLIN_TRY_ASSIGN(trimmed, valid_name(name));
  if (auto filter = model::item_filter_from_text(query); !filter) {
    return AppError::invalid_input(format_message("フィルタ条件が不正です: {}", {filter.error().message}));
  }
  VESPOLIN_TRY(check_name_free(db, trimmed, std::nullopt));

  // `trimmed` is moved from here, so the insert reads the name from `filter`. Returning that same
  // object gives the caller the id that was stored.
  model::SmartFilter filter{ulid::generate(), std::move(trimmed), std::string(query), 0};
  VESPOLIN_TRY(db.with_tx([&](Connection& connection) {
    return repository::smart_filters::insert(connection, filter.id, filter.name, filter.query, library::now_epoch());
  }));
  return filter;
}

Result<void> rename(repository::Db& db, std::string_view id, std::string_view name) {
  VESPOLIN_TRY_ASSIGN(trimmed, valid_name(name));
  VESPOLIN_TRY(check_name_free(db, trimmed, id));
  return db.with_tx([&](Connection& connection) { return repository::smart_filters::rename(connection, id, trimmed); });
}

Result<void> remove(repository::Db& db, std::string_view id) {
  return db.with_tx([&](Connection& connection) { return repository::smart_filters::remove(connection, id); });
}

}  // namespace vespolin::services::smart_filter_service
