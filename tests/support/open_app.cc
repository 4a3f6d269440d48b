/*
 * Backs router tests by writing fixtures straight into the open library and reading its tables
 * back, while calls go through the router. SetUp must have created the library first, since
 * add_item and count use the library value held in the app state. Both take the library mutex
 * themselves, so a caller must not already hold it.
 */
#include "support/open_app.h"

#include "repository/items.h"
#include "support/must.h"
#include "support/temp_dir.h"

namespace vespolin::test_support {

json::Value OpenAppTest::ok(std::string_view name, const json::Value& args) {
  platform::CommandReply reply = call(name, args);
  EXPECT_TRUE(is_ok(reply)) << name;
  return reply.kind == platform::CommandReply::Kind::Ok ? reply.value : json::Value();
}

void OpenAppTest::add_item(const std::string& id, const std::string& file_name, const std::string& content) {
  model::Item item;
  item.id = id;
  item.display_name = id;
  item.file_name = file_name;
  item.size = static_cast<int64_t>(content.size());
  item.imported_at = 1000;
  item.modified_at = 1000;
  item.created_at = 1000;
  // Held over both the file write and the insert, so a thread taking this mutex never sees the
  // file without its row.
  std::lock_guard lock(app_.state.library.mutex);
  write_file(must(app_.state.library.value->item_file(id, false, file_name)), content);
  auto inserted = app_.state.library.value->db().with_tx(
      [&](repository::Connection& c) { return repository::items::insert(c, item, "hash-" + id, ""); });
  ASSERT_TRUE(inserted) << inserted.error().display();
}

int64_t OpenAppTest::count(const std::string& sql, const std::string& bound) {
  std::lock_guard lock(app_.state.library.mutex);
  auto value = app_.state.library.value->db().with([&](repository::Connection& c) {
    std::vector<repository::Param> params;
    // An empty bound means no parameter at all, so it can't test for an empty text.
    if (!bound.empty()) params.emplace_back(bound);
    return c.query_first<int64_t>(sql, params, [](const repository::Row& row) { return row.integer(0); });
  });
  EXPECT_TRUE(value) << value.error().display();
  // A failed query and a result without rows both give -1, which no COUNT yields.
  return value && *value ? **value : -1;
}

}  // namespace vespolin::test_support
