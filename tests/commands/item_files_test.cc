/*
 * Sends the item file commands by name to a library opened by the fixture and compares their
 * replies, the launches recorded by the fake launcher and the ids remembered in the app state.
 * Each test starts with item "a" and its file on disk. Tests then alter the disk, the database or
 * the launcher between calls, so the order of the steps matters.
 */
#include "commands/item_files.h"

#include <gtest/gtest.h>

#include "support/open_app.h"

namespace vespolin::commands {
namespace {

using test_support::is_error;
using Json = json::Value;

class ItemFileCommands : public test_support::OpenAppTest {
 protected:
  void SetUp() override {
    OpenAppTest::SetUp();
    add_item("a", "a file.txt");
  }
  // Returns a copy made under the lock, so callers compare it after the mutex is released.
  std::set<std::string> opened() {
    std::lock_guard lock(app_.state.opened_externally.mutex);
    return app_.state.opened_externally.value;
  }
};

TEST_F(ItemFileCommands, OpeningRemembersTheItemOnce) {
  ok("item_open_external", {{"id", "a"}});
  // The leading dash and the space must reach the launcher unchanged, as one string.
  ok("item_open_with", {{"id", "a"}, {"appPath", "-my app"}});
  EXPECT_EQ(opened(), std::set<std::string>{"a"});
  auto launches = app_.launcher.launches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].how, "default");
  EXPECT_EQ(launches[0].file, root() / "files" / "a" / "a file.txt");
  EXPECT_EQ(launches[1].app, "-my app");

  ok("item_reveal", {{"id", "a"}});
  EXPECT_EQ(app_.launcher.launches()[2].how, "reveal");
  EXPECT_EQ(opened().size(), 1u);
}

TEST_F(ItemFileCommands, TrashedItemsOpenFromTheTrash) {
  std::filesystem::create_directories(root() / "trash");
  std::filesystem::rename(root() / "files" / "a", root() / "trash" / "a");
  // Set by hand together with the folder move, since no trash command runs here. RETURNING gives
  // count a row to read: 0 for the one item.
  EXPECT_EQ(count("UPDATE items SET trashed_at = 5 RETURNING 0"), 0);
  ok("item_open_external", {{"id", "a"}});
  EXPECT_EQ(app_.launcher.launches()[0].file, root() / "trash" / "a" / "a file.txt");
}

TEST_F(ItemFileCommands, FailuresAreReportedAndNothingIsRemembered) {
  for (const char* name : {"item_open_external", "item_open_with", "item_reveal", "item_exif"}) {
    EXPECT_TRUE(
        is_error(call(name, {{"id", "nope"}, {"appPath", "x"}}), "invalid_input", "アイテムが見つかりません: nope"))
        << name;
  }
  // The item's row stays, so the error is "library" here and not the "invalid_input" of an unknown
  // id.
  std::filesystem::remove(root() / "files" / "a" / "a file.txt");
  EXPECT_TRUE(is_error(call("item_open_external", {{"id", "a"}}), "library",
                       "ファイルを開けません: No such file or directory"));
  EXPECT_TRUE(is_error(call("item_reveal", {{"id", "a"}}), "library", "表示できません: No such file or directory"));
  EXPECT_TRUE(app_.launcher.launches().empty());

  // This item's file exists, so the failures below come from the launcher. One fail_with covers
  // both calls until the next replaces it.
  add_item("b");
  app_.launcher.fail_with(AppError::library("xdg-open が終了コード 3 で終了しました"));
  EXPECT_TRUE(is_error(call("item_open_external", {{"id", "b"}}), "library",
                       "ファイルを開けません: xdg-open が終了コード 3 で終了しました"));
  EXPECT_TRUE(is_error(call("item_reveal", {{"id", "b"}}), "library",
                       "表示できません: xdg-open が終了コード 3 で終了しました"));
  // An io error also comes back as "library", with the command's own prefix before the launcher's
  // text.
  app_.launcher.fail_with(AppError::io("/opt/app: No such file or directory"));
  EXPECT_TRUE(is_error(call("item_open_with", {{"id", "b"}, {"appPath", "/opt/app"}}), "library",
                       "アプリを起動できません: /opt/app: No such file or directory"));
  EXPECT_TRUE(opened().empty());
}

TEST_F(ItemFileCommands, CameraIsNullWithoutExif) {
  EXPECT_EQ(ok("item_exif", {{"id", "a"}}), (Json{{"camera", nullptr}}));
  // A missing file still answers null, whereas an unknown id is an error.
  std::filesystem::remove(root() / "files" / "a" / "a file.txt");
  EXPECT_EQ(ok("item_exif", {{"id", "a"}}), (Json{{"camera", nullptr}}));
}

}  // namespace
}  // namespace vespolin::commands
