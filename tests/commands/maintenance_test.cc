/*
 * Checks the maintenance commands against a real library on disk: taking over files that were
 * edited in another program, and the library-wide check. Items are stored first, then their files
 * are changed behind the library's back, and the commands must bring rows, search index and
 * thumbnails in line. Results are judged by the reply, the thumbnail:ready events and the captured
 * log. Ids wait in state.opened_externally until a refresh takes them out.
 */
#include "commands/maintenance.h"

#include <gtest/gtest.h>

#include "support/image_tools.h"
#include "support/item_files.h"
#include "support/log_capture.h"
#include "support/open_app.h"

namespace vespolin::commands {
namespace {

using model::ItemKind;
using test_support::ItemOnDisk;
using test_support::kStoredTime;

class MaintenanceCommands : public test_support::OpenAppTest {
 protected:
  // Dereferences the open library, so it must not be called after library_close.
  library::Library& library() { return *app_.state.library.value; }

  void put(const ItemOnDisk& item) { test_support::put_item(library(), item); }

  // Replaces the item's file with a real picture, one second later than stored.
  void paint(const std::string& relative_path, const std::string& colour) {
    std::filesystem::path file = root() / relative_path;
    test_support::convert("-size 40x30 xc:" + colour + " " + test_support::shell_quoted(file));
    // The later time makes the file differ from its row, which is how library_check can notice the
    // change.
    test_support::set_modified_time(file, kStoredTime + 1);
  }

  void open_externally(std::initializer_list<std::string> ids) {
    std::lock_guard lock(app_.state.opened_externally.mutex);
    app_.state.opened_externally.value.insert(ids);
  }

  // Collects ids in the order of the events, and fails the test if another kind of event was
  // emitted.
  std::vector<std::string> ready_ids() {
    std::vector<std::string> ids;
    for (const auto& [name, payload] : app_.events.events()) {
      EXPECT_EQ(name, "thumbnail:ready");
      ids.push_back(payload["itemId"].get<std::string>());
    }
    return ids;
  }
};

TEST_F(MaintenanceCommands, RefreshExternalTakesOverTheFilesOfItemsOpenedElsewhere) {
  put({"pic", "pic.png", ItemKind::Image, "x"});
  put({"note", "note.md", ItemKind::Note, "oldword"});
  put({"other", "other.txt", ItemKind::Document, "x"});
  paint("files/pic/pic.png", "blue");
  test_support::write_file(root() / "files/note/note.md", "freshword");
  test_support::write_file(root() / "files/other/other.txt", "changed, but not opened elsewhere");
  // Goes through the command to show that it records the id itself; the next line inserts ids
  // directly, one of them without an item.
  ok("item_open_external", {{"id", "note"}});
  open_externally({"pic", "deleted-meanwhile"});

  // Counts pic and note; the id that has no item is skipped without an error.
  EXPECT_EQ(ok("items_refresh_external"), 2);
  EXPECT_EQ(ready_ids(), std::vector<std::string>{"pic"});
  EXPECT_TRUE(std::filesystem::exists(root() / "thumbs/pic.webp"));
  EXPECT_EQ(test_support::search(library(), "freshword"), std::vector<std::string>{"note"});
  // Still the one byte of "x": the longer file on disk is ignored because this id was never
  // recorded.
  EXPECT_EQ(test_support::stored_item(library(), "other").size, 1);
  EXPECT_TRUE(app_.state.opened_externally.value.empty());

  EXPECT_EQ(ok("items_refresh_external"), 0) << "the ids were taken out by the first call";
  EXPECT_EQ(app_.events.events().size(), 1u);
}

TEST_F(MaintenanceCommands, RefreshExternalLogsAThumbnailThatCannotBeMade) {
  put({"pic", "pic.png", ItemKind::Image, "x"});
  test_support::write_file(root() / "files/pic/pic.png", "still not a picture");
  open_externally({"pic"});
  test_support::LogCapture log;

  // The item still counts as taken over, since a failed thumbnail costs only a log line.
  EXPECT_EQ(ok("items_refresh_external"), 1);
  EXPECT_TRUE(app_.events.events().empty());
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::Info);
  EXPECT_EQ(lines[0].target, "commands::items");
  // rfind with position 0 matches only at the start; the rest of the message is the error text,
  // which may vary.
  EXPECT_EQ(lines[0].message.rfind("サムネイル再生成をスキップ (pic): ", 0), 0u) << lines[0].message;
}

TEST_F(MaintenanceCommands, WithoutAnOpenLibraryNothingRunsAndTheIdsAreGone) {
  open_externally({"a"});
  ok("library_close");
  EXPECT_TRUE(test_support::is_error(call("items_refresh_external"), "no_library_open"));
  EXPECT_TRUE(app_.state.opened_externally.value.empty());
  EXPECT_TRUE(test_support::is_error(call("library_check"), "no_library_open"));
}

TEST_F(MaintenanceCommands, CheckRepliesItsReportAndThenMakesTheMissingThumbnails) {
  put({"pic", "pic.png", ItemKind::Image, "x"});
  put({"broken", "broken.png", ItemKind::Image, "not a picture"});
  put({"gone", "写真.jpg", ItemKind::Image, "x"});
  paint("files/pic/pic.png", "red");
  // Leaves a row without a file, while the next line makes a folder without a row: the two
  // mismatches the report lists.
  std::filesystem::remove(root() / "files/gone/写真.jpg");
  std::filesystem::create_directories(root() / "files/stray");
  test_support::LogCapture log;

  json::Value report = ok("library_check");
  // Two thumbnails are queued, for pic and broken, as gone has no file to draw from. The index is
  // rebuilt for all three rows, and only the repainted pic is refreshed.
  EXPECT_EQ(json::write(report), json::write(json::Value{{"missing", {{{"id", "gone"}, {"displayName", "写真"}}}},
                                                         {"orphanDirs", {(root() / "files/stray").string()}},
                                                         {"thumbsQueued", 2},
                                                         {"ftsRebuilt", 3},
                                                         {"refreshed", 1}}));
  EXPECT_EQ(ready_ids(), std::vector<std::string>{"pic"});
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].target, "commands::library");
  EXPECT_EQ(lines[0].message.rfind("サムネイル再生成をスキップ (broken): ", 0), 0u) << lines[0].message;
}

}  // namespace
}  // namespace vespolin::commands
