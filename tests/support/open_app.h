// A router test with a library open in its AppState, and items put straight
// into that library's database (and files into its folder) for the commands to find.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json.h"
#include "support/router_harness.h"

namespace vespolin::test_support {

class OpenAppTest : public testing::Test {
 protected:
  void SetUp() override { root_ = app_.create_library(); }

  platform::CommandReply call(std::string_view name, const json::Value& args = json::Value::object()) {
    return test_support::call(*app_.router, name, json::write(args));
  }
  // The reply of a call that must succeed (null when it failed, with the test failed).
  json::Value ok(std::string_view name, const json::Value& args = json::Value::object());

  // A live item `id` with a file `file_name` holding `content` under files/<id>/.
  void add_item(const std::string& id, const std::string& file_name = "file.txt",
                const std::string& content = "content");
  // Runs SQL with one bound text on the open library and gives the first column of the first row.
  int64_t count(const std::string& sql, const std::string& bound = "");

  const std::filesystem::path& root() const { return root_; }

  TestApp app_;
  std::filesystem::path root_;
};

}  // namespace vespolin::test_support
