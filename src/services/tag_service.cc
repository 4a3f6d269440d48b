/*
 * Carries out tag operations either as a single database call or as a name lookup followed by a
 * transaction. Where several statements belong together, as in merge, set_group and add_to_items,
 * they share one db.with_tx lambda. VESPOLIN_TRY inside such a lambda returns from the lambda, so
 * the error reaches with_tx before it reaches the caller. The lambdas name Result<void> as their
 * return type because `return {}` gives the compiler nothing to deduce from.
 */
#include "services/tag_service.h"

#include "library/library.h"
#include "repository/items.h"
#include "repository/tags.h"
#include "text/names.h"
#include "ulid/ulid.h"

namespace vespolin::services::tag_service {
namespace {

using repository::Connection;

constexpr std::string_view kBlankName = "タグ名を入力してください";

AppError tag_not_found(std::string_view id) {
  return AppError::invalid_input(format_message("タグが見つかりません: {}", {id}));
}

}  // namespace

Result<std::vector<model::TagWithCount>> list(repository::Db& db) {
  return db.with([](Connection& connection) { return repository::tags::list_with_counts(connection); });
}

Result<model::Tag> get_or_create(repository::Db& db, std::string_view name) {
  VESPOLIN_TRY_ASSIGN(trimmed, text::names::trimmed(name, kBlankName));
  VESPOLIN_TRY_ASSIGN(
      existing, db.with([&](Connection& connection) { return repository::tags::find_by_name(connection, trimmed); }));
  if (existing) return *std::move(existing);

  // One clock reading serves both the returned tag and the insert, so the two cannot differ by a
  // second.
  int64_t now = library::now_epoch();
  model::Tag tag{ulid::generate(), std::move(trimmed), std::nullopt, 0, now};
  VESPOLIN_TRY(db.with_tx([&](Connection& connection) { return repository::tags::insert(connection, tag, now); }));
  return tag;
}

Result<void> rename(repository::Db& db, std::string_view id, std::string_view name) {
  VESPOLIN_TRY_ASSIGN(trimmed, text::names::trimmed(name, kBlankName));
  VESPOLIN_TRY_ASSIGN(
      holder, db.with([&](Connection& connection) { return repository::tags::find_by_name(connection, trimmed); }));
  if (holder && holder->id != id) {
    return AppError::invalid_input(format_message("タグ「{}」は既に存在します", {holder->name}));
  }
  return db.with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY_ASSIGN(renamed, repository::tags::rename(connection, id, trimmed));
    if (!renamed) return tag_not_found(id);
    return {};
  });
}

Result<void> remove(repository::Db& db, std::string_view id) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    // Whether a tag was actually deleted is ignored here; merge calls the same function and treats
    // a negative answer as an error.
    VESPOLIN_TRY(repository::tags::remove(connection, id));
    return {};
  });
}

Result<void> merge(repository::Db& db, std::string_view from, std::string_view into) {
  // Without this test the copy would add nothing new and the removal below would then delete the
  // tag that was meant to stay.
  if (from == into) return AppError::invalid_input("同じタグへは統合できません");
  return db.with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY_ASSIGN(into_exists, repository::tags::exists(connection, into));
    if (!into_exists) return AppError::invalid_input("統合先のタグがありません");
    // Copying has to precede the removal, because deleting `from` also deletes the assignments
    // that are read here.
    VESPOLIN_TRY(repository::tags::copy_assignments(connection, from, into));
    VESPOLIN_TRY_ASSIGN(deleted, repository::tags::remove(connection, from));
    // A missing `from` shows up only at this point, after a copy that had nothing to take. If both
    // tags are missing, the target's message wins, as it is checked first.
    if (!deleted) return AppError::invalid_input("統合元のタグがありません");
    return {};
  });
}

Result<void> set_group(repository::Db& db, std::string_view id, const std::optional<std::string>& group_id) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    if (group_id) {
      // Asking first gives an unknown group its own message and leaves a negative answer from
      // set_group below to mean an unknown tag.
      VESPOLIN_TRY_ASSIGN(group_exists, repository::tags::group_exists(connection, *group_id));
      if (!group_exists) return AppError::invalid_input("グループがありません");
    }
    VESPOLIN_TRY_ASSIGN(changed, repository::tags::set_group(connection, id, group_id));
    if (!changed) return tag_not_found(id);
    return {};
  });
}

Result<void> add_to_items(repository::Db& db, const std::vector<std::string>& item_ids,
                          const std::vector<std::string>& tag_ids) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    for (const auto& item_id : item_ids) VESPOLIN_TRY(repository::items::add_tags(connection, item_id, tag_ids));
    // Read once, so all tags of one call get the same time. The stamps follow the item loop and do
    // not depend on it: with no items, the listed tags are still stamped.
    int64_t now = library::now_epoch();
    for (const auto& tag_id : tag_ids) {
      VESPOLIN_TRY(repository::tags::set_last_used(connection, tag_id, now));
    }
    return {};
  });
}

Result<void> remove_from_items(repository::Db& db, const std::vector<std::string>& item_ids,
                               const std::vector<std::string>& tag_ids) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    // Works pair by pair: three items and two tags make six unassign calls. No last-use time is
    // set here, unlike in add_to_items.
    for (const auto& item_id : item_ids) {
      for (const auto& tag_id : tag_ids) {
        VESPOLIN_TRY(repository::tags::unassign(connection, item_id, tag_id));
      }
    }
    return {};
  });
}

Result<std::vector<model::TagUsage>> usage(repository::Db& db, const std::vector<std::string>& item_ids) {
  return db.with([&](Connection& connection) { return repository::tags::usage(connection, item_ids); });
}

}  // namespace vespolin::services::tag_service
