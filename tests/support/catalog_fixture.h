// A small library made fresh for one test, with helpers that add items (row,
// full-text row and file on disk, as an import leaves them), tags and links.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/library.h"
#include "model/item.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace vespolin::testing {

// What a test says about an item; everything else gets a plain default.
struct ItemSpec {
  std::string id{};  // empty: a new ULID
  std::string display_name = "item";
  std::string file_name{};  // empty: display_name + "." + ext (or display_name alone)
  std::string ext = "txt";
  model::ItemKind kind = model::ItemKind::Document;
  std::string content = "content";  // written to the file and, for editable text, the full-text body
  std::string body{};               // full-text body when it differs from what content gives
  int64_t size = -1;                // -1: content's length
  std::optional<double> latitude{};
  std::optional<double> longitude{};
  int64_t imported_at = 1000;
  int64_t modified_at = 1000;
  int64_t created_at = 1000;
  bool write_file = true;
};

class CatalogFixture : public ::testing::Test {
 protected:
  library::Library& library() { return library_.library(); }
  const std::filesystem::path& root() const { return library_.root(); }
  // A folder outside the library for the test's own files.
  const std::filesystem::path& scratch() const { return scratch_.path(); }

  model::Item add_item(ItemSpec spec);
  std::string add_tag(const std::string& name);
  void tag_item(const std::string& item_id, const std::string& tag_id);
  void link(const std::string& from_id, const std::string& to_id);

  // Number of rows a query with one bound text gives (for checks on the database).
  int64_t count_rows(const std::string& sql, const std::string& bound);
  // Ids of the items whose full-text row matches `phrase`.
  std::vector<std::string> fts_matches(const std::string& phrase);

 private:
  OpenLibrary library_;
  TempDir scratch_;
};

}  // namespace vespolin::testing
