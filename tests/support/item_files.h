// Items put straight into a library, each with its file, in step with each other
// as an import leaves them: the row holds the file's size, modification time and
// content hash, and a text item its excerpt and full-text body.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library.h"
#include "model/item.h"

namespace vespolin::test_support {

// The modification time of every file put_item writes, and of its row.
inline constexpr int64_t kStoredTime = 1'700'000'000;

struct ItemOnDisk {
  std::string id;
  std::string file_name;  // its extension, as written, becomes the stored one
  model::ItemKind kind = model::ItemKind::Other;
  std::string content;
  bool trashed = false;
};

// Writes the file under files/<id>/ (trash/<id>/ when trashed) and inserts the
// item; for a note or an editable text extension the content is its excerpt and
// full-text body. Fails the test when anything fails.
model::Item put_item(library::Library& library, const ItemOnDisk& item);

// The item file put_item wrote.
std::filesystem::path item_path(const library::Library& library, const ItemOnDisk& item);

// Sets the file's modification time to `seconds` since the epoch.
void set_modified_time(const std::filesystem::path& file, int64_t seconds);

// The stored row of an item (the test fails when there is none).
model::Item stored_item(library::Library& library, const std::string& id);
std::string stored_hash(library::Library& library, const std::string& id);

// An item's row as far as it speaks of the item's file.
struct StoredFile {
  std::string id;
  std::string file_name;
  model::ItemKind kind = model::ItemKind::Other;
  bool trashed = false;
  int64_t size = 0;
  std::string content_hash;
};

// The rows of every item, in no particular order (the test fails when they cannot be read).
std::vector<StoredFile> stored_files(library::Library& library);

// Runs SQL statements (no parameters) in one transaction; fails the test when they fail.
void execute_sql(library::Library& library, const std::string& sql);

// Ids of the items whose full-text row matches `term` as one phrase, sorted.
std::vector<std::string> search(library::Library& library, const std::string& term);

}  // namespace vespolin::test_support
