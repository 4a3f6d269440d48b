// The item queries of the refresh from disk and of the integrity check: whole-table
// reads that list every item, trashed ones included, in the order SQLite returns
// them, each with only the columns its caller needs (a large library is listed
// whole), and the memo that a changed text item's full-text row is rebuilt with.
//
// Like the rest of repository::items, these neither lock nor begin transactions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "model/item.h"
#include "repository/sqlite.h"

namespace vespolin::repository::items {

// What the refresh compares with an item's file, and what it needs to find and
// read that file.
struct FileRecord {
  std::string id;
  std::string file_name;
  std::string ext;
  model::ItemKind kind = model::ItemKind::Other;
  bool trashed = false;
  int64_t size = 0;
  int64_t modified_at = 0;
  int64_t row = 0;  // its place in row order (the rowid)

  bool operator==(const FileRecord&) const = default;
};

// The records of every item.
Result<std::vector<FileRecord>> file_records(Connection& connection);

// Records of the items in row order, a page at a time, so that a long listing
// can let go of the database between pages.
struct FileRecordPage {
  // The page holds the items after the row `after` through the row `last_row`.
  int64_t after = 0;
  int64_t last_row = 0;
  std::vector<FileRecord> records;
  // rows_written() when the page was read.
  int64_t rows_written = 0;
};

// Up to `limit` records (all with a negative limit) of the items after the row
// `after` (0 starts at the first) through the row `through`.
Result<FileRecordPage> file_records_in(Connection& connection, int64_t after, int64_t through, int64_t limit);
// The rows the connection has inserted, changed or deleted since it was opened. A
// library has one connection in a process and no other process writes to it, so
// while this stays the same, no row read before has changed.
int64_t rows_written(Connection& connection);

// The record of one item; none for an unknown id.
Result<std::optional<FileRecord>> file_record(Connection& connection, std::string_view id);

// The item's memo; an unknown id is an error.
Result<std::string> memo(Connection& connection, std::string_view id);

// What the integrity check needs to find an item's file and thumbnail.
struct CheckEntry {
  std::string id;
  std::string file_name;
  std::string ext;
  model::ItemKind kind = model::ItemKind::Other;
  bool trashed = false;
  int64_t size = 0;

  bool operator==(const CheckEntry&) const = default;
};

// Maps a row of (id, file_name, kind, trashed flag, ext, size); the kind is read by its exact word.
Result<CheckEntry> row_to_check_entry(const Row& row);
Result<std::vector<CheckEntry>> check_entries(Connection& connection);

// What the full-text index is rebuilt from, before the item's text is read.
struct FtsSource {
  std::string id;
  std::string display_name;
  std::string file_name;
  std::string memo;
  std::string ext;
  bool trashed = false;
  int64_t size = 0;
};

Result<std::vector<FtsSource>> fts_sources(Connection& connection);

}  // namespace vespolin::repository::items
