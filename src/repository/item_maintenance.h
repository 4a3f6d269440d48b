// The item queries of the refresh from disk and of the integrity check: whole-table
// reads that list every item, trashed ones included, in the order SQLite returns
// them, and the memo that a changed text item's full-text row is rebuilt with.
//
// Like the rest of repository::items, these neither lock nor begin transactions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "model/item.h"
#include "repository/sqlite.h"

namespace vespolin::repository::items {

// Every item of the library.
Result<std::vector<model::Item>> all(Connection& connection);

// The item's memo; an unknown id is an error.
Result<std::string> memo(Connection& connection, std::string_view id);

// What the integrity check needs to find an item's file and thumbnail.
struct CheckEntry {
  std::string id;
  std::string file_name;
  model::ItemKind kind = model::ItemKind::Other;
  bool trashed = false;

  bool operator==(const CheckEntry&) const = default;
};

// Maps a row of (id, file_name, kind, trashed flag); the kind is read by its exact word.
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
};

Result<std::vector<FtsSource>> fts_sources(Connection& connection);

}  // namespace vespolin::repository::items
