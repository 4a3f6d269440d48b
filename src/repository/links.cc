/*
 * Stores links as ordered pairs of item ids in item_links and reads them from either end. Reading
 * joins items and maps the rows with the items repository's column list and row mapper, so a
 * change to either applies here too.
 */
#include "repository/links.h"

#include "repository/items.h"

namespace vespolin::repository::links {

// The primary key is the ordered pair, so a link from A to B and one from B to A are separate
// rows.
Result<void> add(Connection& connection, std::string_view from_id, std::string_view to_id, int64_t created_at) {
  VESPOLIN_TRY(connection.execute("INSERT OR IGNORE INTO item_links (from_id, to_id, created_at) VALUES (?1, ?2, ?3)",
                                  {from_id, to_id, created_at}));
  return {};
}

Result<void> remove(Connection& connection, std::string_view from_id, std::string_view to_id) {
  VESPOLIN_TRY(connection.execute("DELETE FROM item_links WHERE from_id = ?1 AND to_id = ?2", {from_id, to_id}));
  return {};
}

Result<std::vector<model::Item>> linked_items(Connection& connection, std::string_view id, Direction direction) {
  // Column names cannot be bound as parameters, so they are chosen from two literals. With links A
  // to B and A to C, Outgoing for A matches from_id and yields B and C; Incoming for B matches
  // to_id and yields A. Trashed items are included.
  const bool outgoing = direction == Direction::Outgoing;
  const std::string joined_column = outgoing ? "to_id" : "from_id";
  const std::string key_column = outgoing ? "from_id" : "to_id";
  std::string sql = "SELECT " + std::string(items::kItemColumns) +
                    " FROM items\n"
                    "         JOIN item_links ON items.id = item_links." +
                    joined_column +
                    "\n"
                    "         WHERE item_links." +
                    key_column +
                    " = ?1\n"
                    "         ORDER BY item_links.created_at ASC";
  return connection.query<model::Item>(sql, {id}, items::row_to_item);
}

}  // namespace vespolin::repository::links
