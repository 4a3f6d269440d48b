#include "services/tag_service.h"

#include "library/library.h"
#include "repository/items.h"
#include "repository/tags.h"
#include "text/names.h"
#include "ulid/ulid.h"

namespace vespolin::services::tag_service {
namespace {

using repository::Connection;
using repository::Param;

constexpr std::string_view kBlankName = "タグ名を入力してください";

AppError tag_not_found(std::string_view id) {
  return AppError::invalid_input(format_message("タグが見つかりません: {}", {id}));
}

// True when the table has a row with that id.
Result<bool> has_row(Connection& connection, std::string_view table, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(
      count, connection.query_first<int64_t>("SELECT COUNT(*) FROM " + std::string(table) + " WHERE id = ?1", {id},
                                             [](const repository::Row& row) { return row.integer(0); }));
  return count.value_or(0) > 0;
}

Result<void> insert(Connection& connection, const model::Tag& tag, int64_t created_at) {
  VESPOLIN_TRY(
      connection.execute("INSERT INTO tags (id, name, group_id, sort_order, created_at, last_used_at)\n"
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                         {tag.id, tag.name, tag.group_id, tag.sort_order, created_at, tag.last_used_at}));
  return {};
}

}  // namespace

Result<std::vector<model::TagWithCount>> list(repository::Db& db) {
  // Counting the live items of each pair one by one means a lookup into items
  // per assignment. Counting all pairs of a tag from its index and taking away
  // the pairs of trashed items (few, found from the items side) gives the same
  // numbers at a fraction of the cost.
  return db.with([](Connection& connection) {
    return connection.query<model::TagWithCount>(
        "WITH all_pairs(tag_id, n) AS (\n"
        "       SELECT tag_id, COUNT(*) FROM item_tags GROUP BY tag_id),\n"
        "     trashed_pairs(tag_id, n) AS (\n"
        "       SELECT it.tag_id, COUNT(*) FROM items i CROSS JOIN item_tags it ON it.item_id = i.id\n"
        "       WHERE i.trashed_at IS NOT NULL GROUP BY it.tag_id)\n"
        "SELECT t.id, t.name, t.group_id, t.sort_order, t.last_used_at,\n"
        "       COALESCE(a.n, 0) - COALESCE(d.n, 0) AS item_count\n"
        "FROM tags t\n"
        "LEFT JOIN all_pairs a ON a.tag_id = t.id\n"
        "LEFT JOIN trashed_pairs d ON d.tag_id = t.id\n"
        "ORDER BY t.sort_order, t.name COLLATE NOCASE",
        {}, repository::tags::row_to_tag_with_count);
  });
}

Result<model::Tag> get_or_create(repository::Db& db, std::string_view name) {
  VESPOLIN_TRY_ASSIGN(trimmed, text::names::trimmed(name, kBlankName));
  VESPOLIN_TRY_ASSIGN(
      existing, db.with([&](Connection& connection) { return repository::tags::find_by_name(connection, trimmed); }));
  if (existing) return *std::move(existing);

  int64_t now = library::now_epoch();
  model::Tag tag{ulid::generate(), std::move(trimmed), std::nullopt, 0, now};
  VESPOLIN_TRY(db.with_tx([&](Connection& connection) { return insert(connection, tag, now); }));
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
    VESPOLIN_TRY_ASSIGN(changed, connection.execute("UPDATE tags SET name = ?2 WHERE id = ?1", {id, trimmed}));
    if (changed == 0) return tag_not_found(id);
    return {};
  });
}

Result<void> remove(repository::Db& db, std::string_view id) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY(connection.execute("DELETE FROM tags WHERE id = ?1", {id}));
    return {};
  });
}

Result<void> merge(repository::Db& db, std::string_view from, std::string_view into) {
  if (from == into) return AppError::invalid_input("同じタグへは統合できません");
  return db.with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY_ASSIGN(into_exists, has_row(connection, "tags", into));
    if (!into_exists) return AppError::invalid_input("統合先のタグがありません");
    VESPOLIN_TRY(
        connection.execute("INSERT OR IGNORE INTO item_tags (item_id, tag_id)\n"
                           "SELECT item_id, ?2 FROM item_tags WHERE tag_id = ?1",
                           {from, into}));
    VESPOLIN_TRY_ASSIGN(deleted, connection.execute("DELETE FROM tags WHERE id = ?1", {from}));
    if (deleted == 0) return AppError::invalid_input("統合元のタグがありません");
    return {};
  });
}

Result<void> set_group(repository::Db& db, std::string_view id, const std::optional<std::string>& group_id) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    if (group_id) {
      VESPOLIN_TRY_ASSIGN(group_exists, has_row(connection, "tag_groups", *group_id));
      if (!group_exists) return AppError::invalid_input("グループがありません");
    }
    VESPOLIN_TRY_ASSIGN(changed, connection.execute("UPDATE tags SET group_id = ?2 WHERE id = ?1", {id, group_id}));
    if (changed == 0) return tag_not_found(id);
    return {};
  });
}

Result<void> add_to_items(repository::Db& db, const std::vector<std::string>& item_ids,
                          const std::vector<std::string>& tag_ids) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    for (const auto& item_id : item_ids) VESPOLIN_TRY(repository::items::add_tags(connection, item_id, tag_ids));
    int64_t now = library::now_epoch();
    for (const auto& tag_id : tag_ids) {
      VESPOLIN_TRY(connection.execute("UPDATE tags SET last_used_at = ?2 WHERE id = ?1", {tag_id, now}));
    }
    return {};
  });
}

Result<void> remove_from_items(repository::Db& db, const std::vector<std::string>& item_ids,
                               const std::vector<std::string>& tag_ids) {
  return db.with_tx([&](Connection& connection) -> Result<void> {
    for (const auto& item_id : item_ids) {
      for (const auto& tag_id : tag_ids) {
        VESPOLIN_TRY(connection.execute("DELETE FROM item_tags WHERE item_id = ?1 AND tag_id = ?2", {item_id, tag_id}));
      }
    }
    return {};
  });
}

Result<std::vector<model::TagUsage>> usage(repository::Db& db, const std::vector<std::string>& item_ids) {
  if (item_ids.empty()) return std::vector<model::TagUsage>();
  std::vector<Param> params(item_ids.begin(), item_ids.end());
  return db.with([&](Connection& connection) {
    return connection.query<model::TagUsage>("SELECT tag_id, COUNT(*) FROM item_tags WHERE item_id IN (" +
                                                 repository::tags::placeholders(item_ids.size()) + ") GROUP BY tag_id",
                                             params, repository::tags::row_to_tag_usage);
  });
}

}  // namespace vespolin::services::tag_service
