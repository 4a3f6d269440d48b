/*
 * Runs the smart filter commands against an open library and checks what they store, refuse and
 * list. A name is trimmed and compared without ASCII case, while the query is checked as JSON but
 * kept as the exact text sent. Each test starts from the fixture's open library.
 */
#include "commands/smart_filters.h"

#include <gtest/gtest.h>

#include "support/open_app.h"

namespace vespolin::commands {
namespace {

using test_support::is_error;
using Json = json::Value;

class SmartFilterCommands : public test_support::OpenAppTest {
 protected:
  // Gives the outcome as a bool, so the caller can attach its own failure message.
  bool is_ok_create(const std::string& name) {
    return test_support::is_ok(call("smart_filter_create", {{"name", name}, {"query", "{}"}}));
  }
};

TEST_F(SmartFilterCommands, QueryTextRoundTripsUnchanged) {
  // Odd spacing, an unknown key and 2.50 would not all survive parsing and writing again.
  const std::string query = "{ \"tagMode\":\"or\",\n  \"futureKey\": {\"x\": [1, 2.50]}, \"inTrash\": false }";
  Json created = ok("smart_filter_create", {{"name", "\u3000 写真 \t"}, {"query", query}});
  EXPECT_EQ(created, (Json{{"id", created["id"]}, {"name", "写真"}, {"query", query}, {"sortOrder", 0}}));
  Json empty = ok("smart_filter_create", {{"name", "all"}, {"query", " {} "}});
  // Creation order, although "all" comes before "写真" in byte order.
  EXPECT_EQ(ok("smart_filters_list"), Json::array({created, empty}));
}

TEST_F(SmartFilterCommands, RefusesBadNamesAndQueriesInOrder) {
  ok("smart_filter_create", {{"name", "Photos"}, {"query", "{}"}});
  struct Case {
    std::string name;
    std::string query;
    std::string message;
  };
  // The first two cases each have two faults, which fixes the order of checks: blank name, then
  // query, then name already taken.
  const Case cases[] = {
      {"\u3000\t", "not json", "スマートフィルタ名を入力してください"},
      {"PHOTOS", "{} x", "フィルタ条件が不正です: trailing characters at line 1 column 4"},
      {"new", R"({"inTrash": "yes"})", ""},
      {"new", R"({"text": "a", "text": "b"})", ""},
      {"new", "", ""},
      {" photos ", "{}", "同名のスマートフィルタがあります: photos"},
  };
  for (const auto& c : cases) {
    auto reply = call("smart_filter_create", {{"name", c.name}, {"query", c.query}});
    if (c.message.empty()) {
      ASSERT_TRUE(is_error(reply, "invalid_input")) << c.query;
      // rfind from position 0 tests for a prefix; the parser's detail after it is left open.
      EXPECT_EQ(std::string(reply.value["message"]).rfind("フィルタ条件が不正です: ", 0), 0u) << c.query;
    } else {
      EXPECT_TRUE(is_error(reply, "invalid_input", c.message)) << c.name << " " << c.query;
    }
  }
  EXPECT_EQ(ok("smart_filters_list").size(), 1u);
  EXPECT_TRUE(is_ok_create("Ｐhotos")) << "full-width letters are not ASCII: another name";
}

TEST_F(SmartFilterCommands, RenameAndDelete) {
  std::string a = ok("smart_filter_create", {{"name", "a"}, {"query", "{}"}})["id"];
  std::string b = ok("smart_filter_create", {{"name", "b"}, {"query", "{}"}})["id"];
  EXPECT_TRUE(is_error(call("smart_filter_rename", {{"id", b}, {"name", "A"}}), "invalid_input",
                       "同名のスマートフィルタがあります: A"));
  // A filter's own name is no duplicate, so changing its case is allowed.
  ok("smart_filter_rename", {{"id", a}, {"name", " A "}});
  // Unknown ids are accepted silently by rename and delete.
  ok("smart_filter_rename", {{"id", "nope"}, {"name", "free"}});
  ok("smart_filter_delete", {{"id", "nope"}});
  ok("smart_filter_delete", {{"id", b}});
  Json list = ok("smart_filters_list");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "A");
  ok("library_close");
  // Name and query are both bad, yet the missing library is reported first.
  EXPECT_TRUE(is_error(call("smart_filter_create", {{"name", ""}, {"query", "x"}}), "no_library_open"));
}

}  // namespace
}  // namespace vespolin::commands
