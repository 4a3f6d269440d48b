/*
 * Reads rows of the items table into plain structs for listing, checking and rebuilding the index;
 * nothing here writes. The three FileRecord queries share one column list and one mapper, so they
 * differ only in their WHERE clause. A paged listing feeds the last row of one page into the next
 * call and can compare the write counter kept in each page to notice changes in between.
 */
#include "repository/item_maintenance.h"

#include <sqlite3.h>

#include "repository/items.h"

namespace vespolin::repository::items {

namespace {

// Column order is fixed by the positions that row_to_file_record reads. The text has no WHERE, so
// callers append one with a leading space. `trashed_at IS NOT NULL` gives 0 or 1, never NULL, so
// it can be read as an integer.
constexpr std::string_view kFileRecordSelect =
    "SELECT id, file_name, ext, kind, trashed_at IS NOT NULL, size, modified_at, rowid FROM items";

Result<FileRecord> row_to_file_record(const Row& row) {
  VESPOLIN_TRY_ASSIGN(id, row.text(0));
  VESPOLIN_TRY_ASSIGN(file_name, row.text(1));
  VESPOLIN_TRY_ASSIGN(ext, row.text(2));
  VESPOLIN_TRY_ASSIGN(kind, row.text(3));
  VESPOLIN_TRY_ASSIGN(trashed, row.integer(4));
  VESPOLIN_TRY_ASSIGN(size, row.integer(5));
  VESPOLIN_TRY_ASSIGN(modified_at, row.integer(6));
  VESPOLIN_TRY_ASSIGN(rowid, row.integer(7));
  return FileRecord{std::move(id), std::move(file_name), std::move(ext), model::kind_from_stored(kind), trashed != 0,
                    size,          modified_at,          rowid};
}

}  // namespace

Result<std::vector<FileRecord>> file_records(Connection& connection) {
  return connection.query<FileRecord>(kFileRecordSelect, {}, row_to_file_record);
}

// Rowids may have gaps, so the page end comes from the last record, not from `after + limit`. With
// rows 1, 4 and 9, after 0 and limit 2 give rows 1 and 4 and last_row 4; passing 4 next gives row
// 9. An empty page keeps last_row equal to `after`.
Result<FileRecordPage> file_records_in(Connection& connection, int64_t after, int64_t through, int64_t limit) {
  FileRecordPage page{after, after, {}, rows_written(connection)};
  VESPOLIN_TRY_ASSIGN(records,
                      connection.query<FileRecord>(
                          std::string(kFileRecordSelect) + " WHERE rowid > ?1 AND rowid <= ?2 ORDER BY rowid LIMIT ?3",
                          {after, through, limit}, row_to_file_record));
  if (!records.empty()) page.last_row = records.back().row;
  page.records = std::move(records);
  return page;
}

int64_t rows_written(Connection& connection) { return ::sqlite3_total_changes64(connection.handle()); }

Result<std::optional<FileRecord>> file_record(Connection& connection, std::string_view id) {
  return connection.query_first<FileRecord>(std::string(kFileRecordSelect) + " WHERE id = ?1", {id},
                                            row_to_file_record);
}

Result<std::string> memo(Connection& connection, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(found, connection.query_first<std::string>("SELECT memo FROM items WHERE id = ?1", {id},
                                                                 [](const Row& row) { return row.text(0); }));
  if (!found) return no_rows_error();
  return std::move(*found);
}

// The positions follow the SELECT in check_entries, not the field order of CheckEntry: ext is
// column 4 but the third field. Change the query and these indexes together.
Result<CheckEntry> row_to_check_entry(const Row& row) {
  VESPOLIN_TRY_ASSIGN(kind, row.text(2));
  VESPOLIN_TRY_ASSIGN(id, row.text(0));
  VESPOLIN_TRY_ASSIGN(file_name, row.text(1));
  VESPOLIN_TRY_ASSIGN(trashed, row.integer(3));
  VESPOLIN_TRY_ASSIGN(ext, row.text(4));
  VESPOLIN_TRY_ASSIGN(size, row.integer(5));
  return CheckEntry{std::move(id), std::move(file_name), std::move(ext), model::kind_from_stored(kind), trashed != 0,
                    size};
}

Result<std::vector<CheckEntry>> check_entries(Connection& connection) {
  return connection.query<CheckEntry>("SELECT id, file_name, kind, trashed_at IS NOT NULL, ext, size FROM items", {},
                                      row_to_check_entry);
}

// Columns are read by position, so the SELECT and the indexes in the lambda must change together.
Result<std::vector<FtsSource>> fts_sources(Connection& connection) {
  return connection.query<FtsSource>(
      "SELECT id, display_name, file_name, memo, ext, trashed_at IS NOT NULL, size FROM items", {},
      [](const Row& row) -> Result<FtsSource> {
        VESPOLIN_TRY_ASSIGN(id, row.text(0));
        VESPOLIN_TRY_ASSIGN(display_name, row.text(1));
        VESPOLIN_TRY_ASSIGN(file_name, row.text(2));
        VESPOLIN_TRY_ASSIGN(memo, row.text(3));
        VESPOLIN_TRY_ASSIGN(ext, row.text(4));
        VESPOLIN_TRY_ASSIGN(trashed, row.integer(5));
        VESPOLIN_TRY_ASSIGN(size, row.integer(6));
        return FtsSource{
            std::move(id), std::move(display_name), std::move(file_name), std::move(memo), std::move(ext), trashed != 0,
            size};
      });
}

}  // namespace vespolin::repository::items
