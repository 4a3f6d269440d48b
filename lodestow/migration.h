// Migration of one Eagle item folder (images/<id>.info) into the target library.
//
// The folder's metadata.json names the item's file and its tags. The file goes
// through the same import as files dropped on the desktop program; a file whose
// content the library already holds gives its tags to that item instead of
// becoming a second one. Nothing in the Eagle folder is changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "library/library.h"
#include "result.h"

namespace vespolin::lodestow {

// The outcome counts of one run. An item folder whose file can be neither
// imported nor found by its content counts under file_missing and errors both.
struct MigrationCounters {
  uint64_t scanned = 0;          // item folders handed to migrate_one
  uint64_t imported = 0;         // items newly created
  uint64_t tag_merged = 0;       // same content already present: tags given to that item
  uint64_t deleted_skipped = 0;  // in Eagle's trash: passed over
  uint64_t file_missing = 0;     // no usable file, or the file neither imported nor found
  uint64_t errors = 0;           // migrations that ended with a message

  bool operator==(const MigrationCounters&) const = default;
};

// Trimmed tag name (exact text) to tag id, filled over the whole run so that each
// name asks the database once.
using TagIdsByName = std::unordered_map<std::string, std::string>;

// Migrates one item folder. Success also covers the outcomes that only move a
// counter (deleted, no file); the error is the one-line message to show, such as
// "metadata 解析: ..." or "取り込めません: ...". Tags created before a failure stay.
Result<void, std::string> migrate_one(library::Library& library, const std::filesystem::path& item_folder,
                                      TagIdsByName& tag_ids_by_name, MigrationCounters& counters);

}  // namespace vespolin::lodestow
