/*
 * Manages tag groups through the repository, reading in db.with and changing in db.with_tx.
 * get_or_create and rename look the trimmed name up in one call and write in a second, so other
 * writers must be kept out between the two. rename and set_color have no separate existence query:
 * the update itself reports whether it found the group, and a negative answer becomes
 * group_not_found.
 */
#include "services/tag_group_service.h"

#include "repository/tags.h"
#include "text/names.h"
#include "ulid/ulid.h"

namespace vespolin::services::tag_group_service {
namespace {

using repository::Connection;

constexpr std::string_view kBlankName = "グループ名を入力してください";

AppError group_not_found(std::string_view id) {
  return AppError::invalid_input(format_message("グループが見つかりません: {}", {id}));
}

// Plain range tests do not depend on the locale, and a negative char from a non-ASCII byte just
// fails them; std::isxdigit would need a cast to unsigned char first.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

Result<std::vector<model::TagGroup>> list(repository::Db& db) {
  return db.with([](Connection& connection) { return repository::tags::group_list(connection); });
}

Result<model::TagGroup> get_or_create(repository::Db& db, std::string_view name) {
  VESPOLIN_TRY_ASSIGN(trimmed, text::names::trimmed(name, kBlankName));
  VESPOLIN_TRY_ASSIGN(existing, db.with([&](Connection& connection) {
    return repository::tags::group_find_by_name(connection, trimmed);
  }));
  if (existing) return *std::move(existing);

  // Moving `trimmed` is possible because the lookup that captured it has finished; the insert
  // takes the name from `group`.
  model::TagGroup group{ulid::generate(), std::move(trimmed), std::nullopt, 0};
  VESPOLIN_TRY(db.with_tx([&](Connection& connection) { return repository::tags::group_insert(connection, group); }));
  return group;
}

Result<void> rename(repository::Db& db, std::string_view id, std::string_view name) {
  VESPOLIN_TRY_ASSIGN(trimmed, text::names::trimmed(name, kBlankName));
  VESPOLIN_TRY_ASSIGN(holder, db.with([&](Connection& connection) {
    return repository::tags::group_find_by_name(connection, trimmed);
  }));
  // A holder with the same id is the group being renamed, as when "travel" becomes "Travel", and
  // must not block the change.
  if (holder && holder->id != id) {
    return AppError::invalid_input(format_message("グループ「{}」は既に存在します", {holder->name}));
  }
  return db.with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY_ASSIGN(renamed, repository::tags::group_rename(connection, id, trimmed));
    if (!renamed) return group_not_found(id);
    return {};
  });
}

Result<void> remove(repository::Db& db, std::string_view id) {
  return db.with_tx([&](Connection& connection) { return repository::tags::group_remove(connection, id); });
}

Result<void> set_color(repository::Db& db, std::string_view id, const std::optional<std::string>& color) {
  if (color) VESPOLIN_TRY(valid_color(*color));
  return db.with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY_ASSIGN(changed, repository::tags::group_set_color(connection, id, color));
    if (!changed) return group_not_found(id);
    return {};
  });
}

Result<void> valid_color(std::string_view color) {
  // The length is tested first, so an empty text never reaches color[0]. "#1a2B3c" has seven bytes
  // and goes on to the digit loop; "#abc" has four, which leaves `valid` false and skips the loop.
  bool valid = color.size() == 7 && color[0] == '#';
  for (size_t i = 1; valid && i < color.size(); ++i) valid = is_hex_digit(color[i]);
  if (!valid) return AppError::invalid_input(format_message("色は #RRGGBB 形式で指定してください: {}", {color}));
  return {};
}

}  // namespace vespolin::services::tag_group_service
