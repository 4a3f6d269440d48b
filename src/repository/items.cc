/*
 * Reads and writes the items table and keeps each item's full-text row reachable through
 * items_fts_map. The map row's own rowid is the key of the index row, so insert, update_fts and
 * write_fts first settle that rowid and then share insert_fts_row. The functions that change names
 * or content update items alone, and the caller follows them with an index write when indexed text
 * has changed. A failed statement ends the call and undoes nothing done before it, so the caller's
 * transaction has to span the whole call.
 */
#include "repository/items.h"

namespace vespolin::repository::items {
namespace {

// Adds a row without looking for an earlier one under the same rowid, so a caller that replaces a
// row deletes the old one first. The rowid is the map row's, not the item's.
Result<void> insert_fts_row(Connection& connection, int64_t rowid, std::string_view display_name,
                            std::string_view file_name, std::string_view memo, std::string_view body) {
  VESPOLIN_TRY(
      connection.execute("INSERT INTO items_fts (rowid, display_name, file_name, memo, body)\n"
                         "         VALUES (?1, ?2, ?3, ?4, ?5)",
                         {rowid, display_name, file_name, memo, body}));
  return {};
}

// A new map row with its item's rowid (see the map's item_rowid column).
constexpr std::string_view kInsertMapRow =
    "INSERT INTO items_fts_map (item_id, item_rowid) VALUES (?1, (SELECT rowid FROM items WHERE id = ?1))";

// The full-text index's own hash size (bytes of terms held in memory before they
// are written out), and the one a rebuild sets while it writes.
constexpr int64_t kDefaultHashSize = 1024 * 1024;
constexpr int64_t kRebuildHashSize = 64 * 1024 * 1024;

// FTS5 takes an insert into the column named after the table as a command, so this adds no index
// row. The value is kept in items_fts_config and outlasts the call.
Result<void> set_fts_hash_size(Connection& connection, int64_t bytes) {
  VESPOLIN_TRY(connection.execute("INSERT INTO items_fts (items_fts, rank) VALUES ('hashsize', ?1)", {bytes}));
  return {};
}

// Returns the map row's own rowid, the key of items_fts; item_rowid in the same row is the key of
// items and can be a different number. item_id is unique, so at most one row matches, and an empty
// result means the item has no map row.
Result<std::optional<int64_t>> fts_rowid(Connection& connection, std::string_view id) {
  return connection.query_first<int64_t>("SELECT rowid FROM items_fts_map WHERE item_id = ?1", {id},
                                         [](const Row& row) { return row.integer(0); });
}

}  // namespace

// Columns are read by position, so 0 to 14 must follow the order of kItemColumns, which get and
// links::linked_items select. The optional readers at 6 to 11 cover exactly the selected columns
// that the schema lets be NULL.
Result<Item> row_to_item(const Row& row) {
  Item item;
  VESPOLIN_TRY_ASSIGN(id, row.text(0));
  VESPOLIN_TRY_ASSIGN(display_name, row.text(1));
  VESPOLIN_TRY_ASSIGN(file_name, row.text(2));
  VESPOLIN_TRY_ASSIGN(ext, row.text(3));
  VESPOLIN_TRY_ASSIGN(kind, row.text(4));
  VESPOLIN_TRY_ASSIGN(size, row.integer(5));
  VESPOLIN_TRY_ASSIGN(excerpt, row.optional_text(6));
  VESPOLIN_TRY_ASSIGN(width, row.optional_integer(7));
  VESPOLIN_TRY_ASSIGN(height, row.optional_integer(8));
  VESPOLIN_TRY_ASSIGN(latitude, row.optional_real(9));
  VESPOLIN_TRY_ASSIGN(longitude, row.optional_real(10));
  VESPOLIN_TRY_ASSIGN(trashed_at, row.optional_integer(11));
  VESPOLIN_TRY_ASSIGN(imported_at, row.integer(12));
  VESPOLIN_TRY_ASSIGN(modified_at, row.integer(13));
  VESPOLIN_TRY_ASSIGN(created_at, row.integer(14));
  item.id = std::move(id);
  item.display_name = std::move(display_name);
  item.file_name = std::move(file_name);
  item.ext = std::move(ext);
  item.kind = model::kind_from_stored(kind);
  item.size = size;
  item.excerpt = std::move(excerpt);
  item.width = width;
  item.height = height;
  item.latitude = latitude;
  item.longitude = longitude;
  item.trashed_at = trashed_at;
  item.imported_at = imported_at;
  item.modified_at = modified_at;
  item.created_at = created_at;
  return item;
}

Result<std::optional<Item>> get(Connection& connection, std::string_view id) {
  return connection.query_first<Item>("SELECT " + std::string(kItemColumns) + " FROM items WHERE id = ?1", {id},
                                      row_to_item);
}

// content_hash has no unique constraint, so several live items can match; without an ORDER BY it
// is not fixed which of them is returned.
Result<std::optional<std::string>> find_by_hash(Connection& connection, std::string_view content_hash) {
  return connection.query_first<std::string>(
      "SELECT id FROM items WHERE content_hash = ?1 AND trashed_at IS NULL LIMIT 1", {content_hash},
      [](const Row& row) { return row.text(0); });
}

Result<void> insert(Connection& connection, const Item& item, std::string_view content_hash, std::string_view body) {
  VESPOLIN_TRY(
      connection.execute_all("INSERT INTO items (id, display_name, file_name, ext, kind, size, content_hash,\n"
                             "                            memo, excerpt, width, height, latitude, longitude,\n"
                             "                            imported_at, modified_at, created_at)\n"
                             "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
                             {item.id, item.display_name, item.file_name, item.ext, model::kind_word(item.kind),
                              item.size, content_hash, "", item.excerpt, item.width, item.height, item.latitude,
                              item.longitude, item.imported_at, item.modified_at, item.created_at}));
  // last_insert_rowid means the item's rowid here and the map row's rowid in the next call, so no
  // other insert may come between these statements. If the item gets rowid 12 and the map row 9,
  // the map holds 12 as item_rowid and the index row is written under 9.
  VESPOLIN_TRY(connection.execute("INSERT INTO items_fts_map (item_id, item_rowid) VALUES (?1, ?2)",
                                  {item.id, connection.last_insert_rowid()}));
  // The memo starts empty in the row and in the index alike. The body has no column in items; only
  // the index takes it.
  return insert_fts_row(connection, connection.last_insert_rowid(), item.display_name, item.file_name, "", body);
}

// OR IGNORE skips a pair that is already assigned, so repeated tag ids do no harm. It does not
// cover foreign key failures.
Result<void> add_tags(Connection& connection, std::string_view item_id, const std::vector<std::string>& tag_ids) {
  for (const auto& tag_id : tag_ids) {
    VESPOLIN_TRY(
        connection.execute("INSERT OR IGNORE INTO item_tags (item_id, tag_id) VALUES (?1, ?2)", {item_id, tag_id}));
  }
  return {};
}

Result<std::vector<std::pair<std::string, std::string>>> set_trashed(Connection& connection,
                                                                     const std::vector<std::string>& ids,
                                                                     std::optional<int64_t> time) {
  std::vector<std::pair<std::string, std::string>> changed;
  for (const auto& id : ids) {
    // The count is of rows matched, not of rows whose value differs, so an item that already has
    // this state is still reported. For the ids a, x, a with x unknown, the result lists a twice
    // and leaves x out.
    VESPOLIN_TRY_ASSIGN(count, connection.execute("UPDATE items SET trashed_at = ?2 WHERE id = ?1", {id, time}));
    if (count == 0) continue;
    VESPOLIN_TRY_ASSIGN(file_name,
                        connection.query_first<std::string>("SELECT file_name FROM items WHERE id = ?1", {id},
                                                            [](const Row& row) { return row.text(0); }));
    if (file_name) changed.emplace_back(id, std::move(*file_name));
  }
  return changed;
}

// Both coordinates are written on every call, so a caller that changes one must pass the other
// too; an empty one is stored as NULL.
Result<void> set_location(Connection& connection, std::string_view id, std::optional<double> latitude,
                          std::optional<double> longitude) {
  VESPOLIN_TRY(
      connection.execute("UPDATE items SET latitude = ?2, longitude = ?3 WHERE id = ?1", {id, latitude, longitude}));
  return {};
}

// Leaves the full-text row as it was, so new body text has to be indexed by a separate call. An
// unknown id matches no row and still succeeds.
Result<void> touch_content(Connection& connection, std::string_view id, int64_t size, std::string_view content_hash,
                           std::string_view excerpt, int64_t modified_at) {
  VESPOLIN_TRY(
      connection.execute("UPDATE items SET size = ?2, content_hash = ?3, excerpt = ?4, modified_at = ?5\n"
                         "         WHERE id = ?1",
                         {id, size, content_hash, excerpt, modified_at}));
  return {};
}

// content_hash and modified_at keep their values; touch_content is the one that writes them along
// with the size.
Result<void> set_size(Connection& connection, std::string_view id, int64_t size) {
  VESPOLIN_TRY(connection.execute("UPDATE items SET size = ?2 WHERE id = ?1", {id, size}));
  return {};
}

// The index is contentless and cannot give back its old texts, so the caller passes all four, even
// those that did not change. Deleting and inserting under the same rowid keeps the map row valid.
Result<void> update_fts(Connection& connection, std::string_view id, std::string_view display_name,
                        std::string_view file_name, std::string_view memo, std::string_view body) {
  VESPOLIN_TRY_ASSIGN(rowid, fts_rowid(connection, id));
  if (!rowid) return no_rows_error();
  VESPOLIN_TRY(connection.execute("DELETE FROM items_fts WHERE rowid = ?1", {*rowid}));
  return insert_fts_row(connection, *rowid, display_name, file_name, memo, body);
}

Result<void> write_fts(Connection& connection, std::string_view id, std::string_view display_name,
                       std::string_view file_name, std::string_view memo, std::string_view body) {
  VESPOLIN_TRY_ASSIGN(rowid, fts_rowid(connection, id));
  if (rowid) {
    VESPOLIN_TRY(connection.execute("DELETE FROM items_fts WHERE rowid = ?1", {*rowid}));
  } else {
    // The statement looks up item_rowid itself, so the id is enough. The rowid read next is the
    // new map row's, and there is no known index row under it to delete.
    VESPOLIN_TRY(connection.execute(kInsertMapRow, {id}));
    rowid = connection.last_insert_rowid();
  }
  return insert_fts_row(connection, *rowid, display_name, file_name, memo, body);
}

Result<void> rebuild_fts(Connection& connection, const std::vector<FtsEntry>& entries) {
  // Drops the index's segments at once; a DELETE would record a tombstone per row.
  VESPOLIN_TRY(connection.execute("INSERT INTO items_fts (items_fts) VALUES ('delete-all')"));
  // With the map emptied, its rowids start again at 1, so three entries get 1, 2 and 3 in list
  // order.
  VESPOLIN_TRY(connection.execute("DELETE FROM items_fts_map"));
  // The full-text index writes out the terms it holds in memory at the start of
  // every statement that writes inside the transaction, and whenever they pass its
  // hash size. So the index rows are staged in a table of this connection and
  // written by one statement, with room for all their terms: one segment instead
  // of a segment per few rows, merged again and again.
  VESPOLIN_TRY(connection.execute_batch(
      "CREATE TEMP TABLE items_fts_rebuild (rowid INTEGER PRIMARY KEY, display_name, file_name, memo, body)"));
  VESPOLIN_TRY_ASSIGN(map_insert, connection.prepare(kInsertMapRow));
  VESPOLIN_TRY_ASSIGN(stage_insert,
                      connection.prepare("INSERT INTO temp.items_fts_rebuild (rowid, display_name, file_name, memo, "
                                         "body) VALUES (?1, ?2, ?3, ?4, ?5)"));
  for (const auto& entry : entries) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each pass
    // resets before it binds.
    map_insert.reset();
    VESPOLIN_TRY(map_insert.bind({entry.item_id}));
    VESPOLIN_TRY(map_insert.step());
    stage_insert.reset();
    // last_insert_rowid must be read before the staging row is stepped: here it is still the rowid
    // of the map row just added. An item id listed twice fails earlier, on the map's unique
    // item_id.
    VESPOLIN_TRY(stage_insert.bind(
        {connection.last_insert_rowid(), entry.display_name, entry.file_name, entry.memo, entry.body}));
    VESPOLIN_TRY(stage_insert.step());
  }
  // Read before it is overwritten, so that a size set earlier survives the rebuild. No row means
  // none was ever stored, and the default of 1,048,576 bytes is put back.
  VESPOLIN_TRY_ASSIGN(hash_size, connection.query_first<int64_t>("SELECT v FROM items_fts_config WHERE k = 'hashsize'",
                                                                 {}, [](const Row& row) { return row.integer(0); }));
  VESPOLIN_TRY(set_fts_hash_size(connection, kRebuildHashSize));
  VESPOLIN_TRY(connection.execute(
      "INSERT INTO items_fts (rowid, display_name, file_name, memo, body)\n"
      "    SELECT rowid, display_name, file_name, memo, body FROM temp.items_fts_rebuild ORDER BY rowid"));
  // The setting persists, so without this step later writes would go on holding up to 67,108,864
  // bytes of terms in memory.
  VESPOLIN_TRY(set_fts_hash_size(connection, hash_size.value_or(kDefaultHashSize)));
  return connection.execute_batch("DROP TABLE temp.items_fts_rebuild");
}

Result<bool> exists(Connection& connection, std::string_view id) {
  return finds_row(connection, "SELECT 1 FROM items WHERE id = ?1", {id});
}

// The update of display_name fires the trigger that renews items_names_fts, so the name index
// follows by itself; items_fts has no such trigger.
Result<void> set_names(Connection& connection, std::string_view id, std::string_view display_name,
                       std::string_view file_name) {
  VESPOLIN_TRY(connection.execute("UPDATE items SET display_name = ?2, file_name = ?3 WHERE id = ?1",
                                  {id, display_name, file_name}));
  return {};
}

Result<void> remove(Connection& connection, std::string_view id) {
  // The index row is found through the map row, which goes with the item row.
  VESPOLIN_TRY(
      connection.execute("DELETE FROM items_fts WHERE rowid IN\n"
                         "             (SELECT rowid FROM items_fts_map WHERE item_id = ?1)",
                         {id}));
  // This also fires the delete trigger that takes the item's row out of items_names_fts.
  VESPOLIN_TRY(connection.execute("DELETE FROM items WHERE id = ?1", {id}));
  return {};
}

}  // namespace vespolin::repository::items
