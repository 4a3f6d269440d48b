// Migration of Eagle item folders (images/<id>.info) into the target library,
// one at a time or a group at a time.
//
// The folder's metadata.json names the item's file and its tags. The file goes
// through the same import as files dropped on the desktop program; a file whose
// content the library already holds gives its tags to that item instead of
// becoming a second one. Nothing in the Eagle folder is changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/library.h"
#include "result.h"
#include "services/import_service/import.h"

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

// What a migration gives back: success, or the one-line message to show.
using Message = Result<void, std::string>;

// Item folders migrated together: each is read up to its import when it is
// added (metadata, file, tags), and the files of all of them are imported by one
// import call at flush(), so that they share its transactions. Counters move only
// at flush(), folder by folder in the order they were added, once the import that
// holds them has committed. The outcomes are those of migrating the folders one
// after another, but for a failed commit, which fails every file it held.
class MigrationGroup {
 public:
  // Called once per folder at flush(), in order, after its counters moved.
  using Report = std::function<void(const std::filesystem::path& item_folder, const Message& message)>;

  MigrationGroup(library::Library& library, TagIdsByName& tag_ids_by_name, MigrationCounters& counters)
      : library_(library), tag_ids_by_name_(tag_ids_by_name), counters_(counters) {}

  // Reads the folder; tags it names are got or created now.
  void add(const std::filesystem::path& item_folder);
  size_t size() const { return folders_.size(); }

  // Imports the files of the folders added, moves the counters, reports each
  // folder and empties the group.
  void flush(const Report& report);

 private:
  // A folder read up to its import: settled without one (its message, and the
  // counter it moves, if any), or waiting for the import of `file`.
  struct Folder {
    std::filesystem::path path;
    std::optional<Message> settled;
    uint64_t MigrationCounters::*counter = nullptr;
    std::filesystem::path file;
    std::vector<std::string> tag_ids;
  };

  Message settle_import(const Folder& folder, const services::import_service::FileOutcome& outcome,
                        const std::unordered_map<std::string, size_t>& imported_at, size_t position);

  library::Library& library_;
  TagIdsByName& tag_ids_by_name_;
  MigrationCounters& counters_;
  std::vector<Folder> folders_;
};

// Migrates one item folder. Success also covers the outcomes that only move a
// counter (deleted, no file); the error is the one-line message to show, such as
// "metadata 解析: ..." or "取り込めません: ...". Tags created before a failure stay.
Message migrate_one(library::Library& library, const std::filesystem::path& item_folder, TagIdsByName& tag_ids_by_name,
                    MigrationCounters& counters);

}  // namespace vespolin::lodestow
