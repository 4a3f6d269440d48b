/*
 * Copies items of a scratch library into a plain folder and checks what lands there: the names
 * picked when one is taken, the items passed over and what a failed copy leaves. The fixture tests
 * add items, hand their ids to export_files and look at its count or error, at the folder, or at
 * both. numbered_name is tested on its own, without a library.
 */
#include "services/item_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "support/catalog_fixture.h"

namespace vespolin::services::item_service {
namespace {

namespace fs = std::filesystem;
using testing::CatalogFixture;
using testing::read_file;
using testing::write_file;

class ItemExportTest : public CatalogFixture {
 protected:
  ItemExportTest() : dest_(scratch() / "out") { fs::create_directories(dest_); }

  // Sorted because a directory iterator gives no fixed order. A space sorts before a dot, so
  // "photo (2).jpg" comes ahead of "photo.jpg" in the expected lists.
  std::vector<std::string> dest_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dest_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dest_;
};

// The last dot splits the name, so "archive.tar.gz" is numbered before ".gz". A leading dot starts
// no extension, while a final dot counts as an empty one and stays at the end.
TEST(NumberedName, PutsTheNumberBeforeTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"photo.jpg", "photo (2).jpg"}, {"archive.tar.gz", "archive.tar (2).gz"}, {"README", "README (2)"},
      {".env", ".env (2)"},           {"notes.", "notes (2)."},                  {"写真.png", "写真 (2).png"},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(numbered_name(name, 2), expected) << name;
}

TEST_F(ItemExportTest, TakenNamesGetTheNextFreeNumber) {
  model::Item first = add_item({.display_name = "photo", .ext = "jpg", .content = "one"});
  model::Item second = add_item({.display_name = "photo", .ext = "jpg", .content = "two"});
  // The first id is given twice on purpose: a repeated id is copied again under a number of its
  // own, not dropped.
  auto copied = export_files(library(), {first.id, second.id, first.id}, dest_);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(*copied, 3u);
  EXPECT_EQ(dest_names(), (std::vector<std::string>{"photo (2).jpg", "photo (3).jpg", "photo.jpg"}));
  EXPECT_EQ(read_file(dest_ / "photo.jpg"), "one");
  EXPECT_EQ(read_file(dest_ / "photo (2).jpg"), "two");
  EXPECT_EQ(read_file(dest_ / "photo (3).jpg"), "one");
}

TEST_F(ItemExportTest, TrashedItemsAreCopiedAndMissingFilesSkipped) {
  model::Item trashed = add_item({.display_name = "old", .content = "old"});
  model::Item missing = add_item({.display_name = "gone", .write_file = false});
  // The folder is moved and the row updated by hand, so that both say trashed.
  fs::create_directories(root() / "trash");
  fs::rename(root() / "files" / trashed.id, root() / "trash" / trashed.id);
  ASSERT_TRUE(library().db().with_tx([&](repository::Connection& c) {
    return c.execute("UPDATE items SET trashed_at = 1 WHERE id = ?1", {trashed.id});
  }));
  // An id without a row is passed over like an item without its file: neither is an error, and
  // neither adds to the count.
  auto copied = export_files(library(), {missing.id, trashed.id, "no-such-id"}, dest_);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(*copied, 1u);
  EXPECT_EQ(read_file(dest_ / "old.txt"), "old");
}

TEST_F(ItemExportTest, NeverWritesThroughALinkAtTheTargetName) {
  model::Item item = add_item({.display_name = "photo", .ext = "jpg", .content = "new"});
  fs::path victim = scratch() / "victim.jpg";
  write_file(victim, "precious");
  fs::create_symlink(victim, dest_ / "photo.jpg");
  // This link points at nothing, so a check that follows links would call the name free, and
  // writing there would create nowhere.jpg. Both linked names must count as taken, which leaves
  // number 3.
  fs::create_symlink(scratch() / "nowhere.jpg", dest_ / "photo (2).jpg");

  auto copied = export_files(library(), {item.id}, dest_);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_FALSE(fs::exists(scratch() / "nowhere.jpg"));
  EXPECT_EQ(read_file(dest_ / "photo (3).jpg"), "new");
}

TEST_F(ItemExportTest, AFailedCopyLeavesNoPartialFile) {
  model::Item small = add_item({.display_name = "small", .content = "ok"});
  model::Item large = add_item({.display_name = "large", .content = std::string(4096, 'x')});
  // A file-size limit makes the write fail half-way, even for root.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // 1024 bytes lets the 2-byte file through and stops the 4096-byte one. Only the soft limit is
  // lowered, so it can be raised again afterwards. With SIGXFSZ ignored, the write returns an
  // error instead of ending the process.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto copied = export_files(library(), {small.id, large.id}, dest_);
  // Restored before the checks below, since a failing ASSERT returns at once and would leave the
  // limit on for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);

  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().code(), "io");
  // The file copied before the failure stays, though the call as a whole returns an error.
  EXPECT_EQ(dest_names(), std::vector<std::string>{"small.txt"});
}

TEST_F(ItemExportTest, ADestinationThatIsNoFolderIsRefused) {
  model::Item item = add_item({});
  fs::path file = scratch() / "file";
  write_file(file, "");
  for (const fs::path& dest : {file, scratch() / "missing"}) {
    auto copied = export_files(library(), {item.id}, dest);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), AppError::invalid_input("書き出し先フォルダがありません: " + dest.string()));
  }
}

}  // namespace
}  // namespace vespolin::services::item_service
