/*
 * Follows items through trashing, restoring and permanent deletion, and checks after each step
 * that the database row and the folder on disk agree. Trashing marks the row with a time and moves
 * the item's folder from files/ to trash/, and restoring undoes both. The mark does not depend on
 * the move: when there is no folder or the move fails, the row is marked anyway. Deletion is
 * checked for what it must remove and for neighbouring data it must leave alone.
 */
#include "services/item_trash.h"

#include <gtest/gtest.h>

#include "services/item_service.h"
#include "support/catalog_fixture.h"
#include "support/log_capture.h"

namespace vespolin::services::item_service {
namespace {

namespace fs = std::filesystem;
using testing::CatalogFixture;
using testing::read_file;
using testing::write_file;
using testing::LogCapture;

class ItemTrashTest : public CatalogFixture {
 protected:
  // Empty stands for a live item. An item that cannot be found also gives empty, but fails the
  // test first, so the two are not confused.
  std::optional<int64_t> trashed_at(const std::string& id) {
    auto item = find_item(library(), id);
    EXPECT_TRUE(item.ok() && item->has_value());
    return item.ok() && item->has_value() ? (*item)->trashed_at : std::nullopt;
  }
  // Lets a test put a known time in the row. A failed ASSERT in this helper ends the helper only,
  // and the calling test runs on.
  void set_trashed_at(const std::string& id, int64_t time) {
    ASSERT_TRUE(library().db().with_tx([&](repository::Connection& c) {
      return c.execute("UPDATE items SET trashed_at = ?2 WHERE id = ?1", {id, time});
    }));
  }
  fs::path live_file(const model::Item& item) { return root() / "files" / item.id / item.file_name; }
  fs::path trashed_file(const model::Item& item) { return root() / "trash" / item.id / item.file_name; }
};

TEST_F(ItemTrashTest, TrashAndRestoreMoveTheFolderAndKeepTheFile) {
  LogCapture log;
  model::Item item = add_item({.display_name = "photo", .content = "pixels"});
  model::Item other = add_item({.display_name = "other"});
  int64_t before = library::now_epoch();

  // An id without a row is passed over and does not make the call fail.
  ASSERT_TRUE(trash(library(), {item.id, "no-such-id"}));
  ASSERT_TRUE(trashed_at(item.id));
  // Equal is allowed because the clock may not have moved on since before was read.
  EXPECT_GE(*trashed_at(item.id), before);
  EXPECT_FALSE(fs::exists(root() / "files" / item.id));
  EXPECT_EQ(read_file(trashed_file(item)), "pixels");
  EXPECT_FALSE(trashed_at(other.id));
  EXPECT_TRUE(fs::exists(live_file(other)));

  ASSERT_TRUE(restore(library(), {item.id}));
  EXPECT_FALSE(trashed_at(item.id));
  EXPECT_FALSE(fs::exists(root() / "trash" / item.id));
  EXPECT_EQ(read_file(live_file(item)), "pixels");
  // Neither the unknown id nor a normal move is worth a line in the log.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ItemTrashTest, TrashingAgainRenewsTheTimeAndMovesNothing) {
  model::Item item = add_item({});
  ASSERT_TRUE(trash(library(), {item.id}));
  // The old time is replaced by 5 so that a renewed mark can be told apart even when both calls
  // fall in the same clock tick.
  set_trashed_at(item.id, 5);
  ASSERT_TRUE(trash(library(), {item.id}));
  EXPECT_GT(*trashed_at(item.id), 5);
  EXPECT_TRUE(fs::exists(trashed_file(item)));
}

TEST_F(ItemTrashTest, RestoringALiveItemChangesNothing) {
  model::Item item = add_item({});
  ASSERT_TRUE(restore(library(), {item.id}));
  EXPECT_FALSE(trashed_at(item.id));
  EXPECT_TRUE(fs::exists(live_file(item)));
  // An empty list of ids is a success with nothing to do.
  ASSERT_TRUE(trash(library(), {}));
}

TEST_F(ItemTrashTest, AMissingFolderIsMarkedWithoutAWarning) {
  LogCapture log;
  // The row exists but no folder was written, so there is nothing to move. That must not be
  // reported as a failed move.
  model::Item item = add_item({.write_file = false});
  ASSERT_TRUE(trash(library(), {item.id}));
  EXPECT_TRUE(trashed_at(item.id));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ItemTrashTest, AMissingTrashFolderIsMadeBeforeTheMove) {
  model::Item item = add_item({});
  fs::remove_all(root() / "trash");
  ASSERT_TRUE(trash(library(), {item.id}));
  EXPECT_TRUE(fs::exists(trashed_file(item)));
}

TEST_F(ItemTrashTest, AFailedMoveIsLoggedAndTheFileIsStillFound) {
  LogCapture log;
  model::Item blocked = add_item({.display_name = "blocked"});
  model::Item moved = add_item({.display_name = "moved"});
  fs::create_directories(root() / "trash" / blocked.id);
  // A directory can't be renamed onto one that is not empty, so the stray file makes the move
  // fail. An empty target would not be enough, since POSIX rename replaces it.
  write_file(root() / "trash" / blocked.id / "stray", "x");

  // The blocked item comes first in the list, so the second one shows that a failed move does not
  // stop the rest.
  ASSERT_TRUE(trash(library(), {blocked.id, moved.id}));
  EXPECT_TRUE(trashed_at(blocked.id));
  EXPECT_TRUE(fs::exists(live_file(blocked)));
  EXPECT_TRUE(fs::exists(trashed_file(moved)));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::Warn);
  EXPECT_EQ(lines[0].target, "services::item_service");
  EXPECT_EQ(lines[0].message.rfind("ゴミ箱への実体移動に失敗 (" + blocked.id + "): ", 0), 0u) << lines[0].message;
  // The row is marked as trashed while the file is still in files/, and the path lookup has to
  // find it there.
  EXPECT_EQ(*abs_path(library(), blocked.id), live_file(blocked));
}

TEST_F(ItemTrashTest, DeleteRemovesFilesRowsTagsLinksAndTheFullTextRow) {
  model::Item doomed = add_item({.display_name = "doomed", .ext = "md", .content = "unique phrase"});
  // Shares the phrase and the tag with the doomed item and is linked to it both ways, so a
  // deletion that reaches too far, or leaves half a link behind, shows up here.
  model::Item kept = add_item({.display_name = "kept", .ext = "md", .content = "unique phrase"});
  model::Item trashed = add_item({.display_name = "trashed"});
  std::string tag = add_tag("red");
  tag_item(doomed.id, tag);
  tag_item(kept.id, tag);
  link(doomed.id, kept.id);
  link(kept.id, doomed.id);
  ASSERT_TRUE(trash(library(), {trashed.id}));
  write_file(root() / "thumbs" / (doomed.id + ".webp"), "webp");
  write_file(root() / "thumbs" / (kept.id + ".webp"), "webp");

  // One live item, one trashed item and one unknown id go in together: deletion does not require
  // an item to be in the trash first.
  ASSERT_TRUE(delete_permanently(library(), {doomed.id, trashed.id, "no-such-id"}));
  EXPECT_FALSE(fs::exists(root() / "files" / doomed.id));
  EXPECT_FALSE(fs::exists(root() / "trash" / trashed.id));
  EXPECT_FALSE(fs::exists(root() / "thumbs" / (doomed.id + ".webp")));
  EXPECT_TRUE(fs::exists(root() / "thumbs" / (kept.id + ".webp")));
  EXPECT_TRUE(fs::exists(live_file(kept)));
  for (const auto& id : {doomed.id, trashed.id}) {
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM items WHERE id = ?1", id), 0);
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM items_fts_map WHERE item_id = ?1", id), 0);
  }
  // The one row left is the kept item's own tag.
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM item_tags WHERE tag_id = ?1", tag), 1);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM item_links WHERE from_id = ?1 OR to_id = ?1", kept.id), 0);
  // Both items held the phrase, so a single hit proves that the doomed item's text left the index
  // and the kept one's stayed.
  EXPECT_EQ(fts_matches("\"unique phrase\""), std::vector<std::string>{kept.id});
}

TEST_F(ItemTrashTest, DeleteNeverFollowsSymbolicLinksOutOfTheItemFolder) {
  model::Item inner = add_item({.display_name = "inner"});
  // No folder is written for this item, which leaves its place in files/ free for the link made
  // below.
  model::Item whole = add_item({.display_name = "whole", .write_file = false});
  fs::path outside = scratch() / "outside";
  fs::create_directories(outside);
  write_file(outside / "precious", "keep me");
  // Two cases: here a link lies inside a real item folder, and on the next line the item folder is
  // itself a link. In both the link must go and its target stay.
  fs::create_directory_symlink(outside, root() / "files" / inner.id / "escape");
  fs::create_directory_symlink(outside, root() / "files" / whole.id);

  ASSERT_TRUE(delete_permanently(library(), {inner.id, whole.id}));
  EXPECT_FALSE(fs::exists(root() / "files" / inner.id));
  // is_symlink looks at the entry itself, while exists would follow the link to the folder
  // outside.
  EXPECT_FALSE(fs::is_symlink(root() / "files" / whole.id));
  EXPECT_EQ(read_file(outside / "precious"), "keep me");
}

}  // namespace
}  // namespace vespolin::services::item_service
