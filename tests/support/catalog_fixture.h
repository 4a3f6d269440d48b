// A small library made fresh for one test and opened through the router, with
// helpers that add items (row, full-text row and file on disk, as an import
// leaves them), tags and links, and that call the router's commands.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/library.h"
#include "model/item.h"
#include "support/router_harness.h"
#include "support/temp_dir.h"

namespace vespolin::test_support {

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

class CatalogFixture : public testing::Test {
 protected:
  CatalogFixture();

  // The open library; the router runs commands inline, so tests may use it between calls.
  library::Library& library() { return *app_.state.library.value; }
  const std::filesystem::path& root() const { return root_; }
  // A folder outside the library for the test's own files.
  const std::filesystem::path& scratch() const { return scratch_.path(); }

  // Calls a command with a JSON object of arguments.
  platform::CommandReply call(std::string_view name, const json::Value& args);
  // The same, expecting success: the reply value (the test fails otherwise).
  json::Value call_ok(std::string_view name, const json::Value& args);
  // The stored item, as the repository reads it (the test fails when there is none).
  model::Item stored(const std::string& id);

  model::Item add_item(ItemSpec spec);
  std::string add_tag(const std::string& name);
  void tag_item(const std::string& item_id, const std::string& tag_id);
  void link(const std::string& from_id, const std::string& to_id);

  // Number of rows a query with one bound text gives (for checks on the database).
  int64_t count_rows(const std::string& sql, const std::string& bound);
  // Ids of the items whose full-text row matches `phrase`.
  std::vector<std::string> fts_matches(const std::string& phrase);

 private:
  TestApp app_;
  std::filesystem::path root_;
  TempDir scratch_;
};

}  // namespace vespolin::test_support
