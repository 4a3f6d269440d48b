/*
 * Checks how a library's rows follow files that were changed on disk behind its back. The tests
 * store an item, alter only its file, run a refresh and compare the stored row, hash and full-text
 * matches with the file. Most go through refresh_from_disk, which does the whole job in one call.
 * Others run the steps by hand: read_records takes a page of rows, find_changes tests their files,
 * and take_over writes what differs, which leaves room to change rows and files between the steps.
 * The last test covers the thumbnail jobs made for refreshed items.
 */
#include "services/item_service/refresh.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>

#include "media/hashing.h"
#include "repository/items.h"
#include "services/item_service/rename.h"
#include "services/item_service/trash.h"
#include "support/item_files.h"
#include "support/library_fixture.h"
#include "support/must.h"
#include "support/temp_dir.h"

namespace vespolin::services::item_service {
namespace {

using model::ItemKind;
using test_support::ItemOnDisk;
using test_support::kStoredTime;
using test_support::must;

// An hour after the stored time, so a file given this time differs from its row by whole seconds
// even when its size is the same.
constexpr int64_t kLater = kStoredTime + 3600;

// The test framework builds a new fixture object for each test, so every test starts with its own
// opened library and no rows or files carry over.
class RefreshFromDisk : public testing::Test {
 protected:
  library::Library& library() { return open_.library(); }

  // Returns the item as stored, so a test can later compare fields that a refresh has to leave
  // alone.
  model::Item put(const ItemOnDisk& item) { return test_support::put_item(library(), item); }

  // Gives the item's file new content and the modification time `seconds`.
  std::filesystem::path rewrite(const ItemOnDisk& item, const std::string& content, int64_t seconds = kLater) {
    // Only the file is touched here. The row keeps its old size, time, hash and text, and that gap
    // is what a refresh has to find.
    std::filesystem::path file = test_support::item_path(library(), item);
    test_support::write_file(file, content);
    // The time has to be set after the write, because writing would replace it with the current
    // time.
    test_support::set_modified_time(file, seconds);
    return file;
  }

  // Runs a real refresh, so each call changes the library and a second call starts from what the
  // first one wrote. No value means the whole library, while an empty list means no items at all.
  std::vector<std::string> refreshed_ids(const std::optional<std::vector<std::string>>& ids = std::nullopt) {
    std::vector<std::string> out;
    for (const model::Item& item : must(refresh_from_disk(library(), ids))) out.push_back(item.id);
    return out;
  }

  test_support::OpenLibrary open_;
};

TEST_F(RefreshFromDisk, TakesOverAnEditedNote) {
  ItemOnDisk note{"n1", "日記帳.md", ItemKind::Note, "  古い本文 oldword"};
  put(note);
  // The leading line break and blanks count towards the stored size but are trimmed from the
  // excerpt, so the two expectations below differ on purpose.
  std::filesystem::path file = rewrite(note, "\n  新しい本文 freshword", kLater);

  auto refreshed = must(refresh_from_disk(library(), std::nullopt));
  ASSERT_EQ(refreshed.size(), 1u);
  // Read back from the database rather than taken from the result, so the comparison shows that
  // the returned item and the written row agree.
  model::Item stored = test_support::stored_item(library(), "n1");
  EXPECT_EQ(refreshed[0], stored) << "the result carries what was written";
  EXPECT_EQ(stored.size, static_cast<int64_t>(std::string("\n  新しい本文 freshword").size()));
  EXPECT_EQ(stored.modified_at, kLater);
  EXPECT_EQ(stored.excerpt, "新しい本文 freshword");
  EXPECT_EQ(test_support::stored_hash(library(), "n1"), must(media::hashing::blake3_file_hex(file)));
  EXPECT_EQ(test_support::search(library(), "freshword"), std::vector<std::string>{"n1"});
  EXPECT_TRUE(test_support::search(library(), "oldword").empty());
  EXPECT_EQ(test_support::search(library(), "日記帳"), std::vector<std::string>{"n1"}) << "names stay indexed";
}

TEST_F(RefreshFromDisk, KeepsTheTextOfEveryEditableFileInStepButOnlyTheContentOfOthers) {
  ItemOnDisk text{"t1", "memo.txt", ItemKind::Document, "oldword text"};
  // The kind is Other, yet the script's text is expected in the index: having editable text does
  // not depend on the item being a Note or a Document.
  ItemOnDisk code{"c1", "tool.py", ItemKind::Other, "print('oldcode')"};
  ItemOnDisk picture{"p1", "photo.png", ItemKind::Image, "not really a png"};
  put(text);
  put(code);
  model::Item before = put(picture);
  // Puts a word into the picture's index row that occurs in neither version of its file. If the
  // refresh rebuilt that row from the file, the search for this word at the end would find
  // nothing.
  auto indexed = library().db().with_tx([](repository::Connection& c) {
    return repository::items::write_fts(c, "p1", "photo", "photo.png", "", "pictureword");
  });
  ASSERT_TRUE(indexed);
  rewrite(text, "freshword text, longer");
  rewrite(code, "print('newcode')");
  rewrite(picture, "an edited picture of another size");

  // The order is that in which the items were put, not that of their ids, which would give c1, p1,
  // t1.
  EXPECT_EQ(refreshed_ids(), (std::vector<std::string>{"t1", "c1", "p1"}));
  EXPECT_EQ(test_support::stored_item(library(), "t1").excerpt, "freshword text, longer");
  EXPECT_EQ(test_support::search(library(), "freshword"), std::vector<std::string>{"t1"});
  EXPECT_TRUE(test_support::search(library(), "oldword").empty());
  EXPECT_EQ(test_support::search(library(), "newcode"), std::vector<std::string>{"c1"});

  model::Item refreshed_picture = test_support::stored_item(library(), "p1");
  EXPECT_EQ(refreshed_picture.excerpt, "") << "an excerpt of a file that is not text is cleared";
  // Width, display name and creation time do not come from the new content, so they must survive
  // the update of size, time and hash.
  EXPECT_EQ(refreshed_picture.width, before.width);
  EXPECT_EQ(refreshed_picture.display_name, before.display_name);
  EXPECT_EQ(refreshed_picture.created_at, before.created_at);
  EXPECT_EQ(test_support::search(library(), "pictureword"), std::vector<std::string>{"p1"})
      << "the index row of a file that is not text is kept";
}

TEST_F(RefreshFromDisk, ComparesOnlySizeAndModificationSecond) {
  // Four ways to stand against the row: nothing changed, content changed with equal size and
  // second, only the time changed, and only the fraction of the second changed. Just the third
  // counts as a change.
  ItemOnDisk unchanged{"a", "a.txt", ItemKind::Document, "same"};
  ItemOnDisk same_size{"b", "b.txt", ItemKind::Document, "1234"};
  ItemOnDisk touched{"c", "c.txt", ItemKind::Document, "touched"};
  ItemOnDisk sub_second{"d", "d.txt", ItemKind::Document, "fraction"};
  for (const auto& item : {unchanged, same_size, touched, sub_second}) put(item);
  // Kept so that the test can show the edit of b went unnoticed: its stored hash is still the one
  // from before the rewrite.
  std::string old_hash = test_support::stored_hash(library(), "b");
  rewrite(same_size, "5678", kStoredTime);  // same size, same second: not noticed
  test_support::set_modified_time(test_support::item_path(library(), touched), kLater);
  std::filesystem::path fraction = test_support::item_path(library(), sub_second);
  // The time becomes kStoredTime plus 0.999 seconds. Cut to whole seconds it equals the stored
  // time, whereas rounding up or comparing nanoseconds would report d as changed.
  timespec times[2] = {{kStoredTime, 999'000'000}, {kStoredTime, 999'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, fraction.c_str(), times, 0), 0);

  EXPECT_EQ(refreshed_ids(), std::vector<std::string>{"c"});
  EXPECT_EQ(test_support::stored_hash(library(), "b"), old_hash);
  EXPECT_EQ(test_support::stored_item(library(), "c").modified_at, kLater);
  EXPECT_EQ(test_support::stored_hash(library(), "c"),
            must(media::hashing::blake3_file_hex(test_support::item_path(library(), touched))));
  // The first run wrote kLater into c's row, so row and file now agree. Without that write, c
  // would be taken over again on every run.
  EXPECT_TRUE(refreshed_ids().empty()) << "a second run finds nothing new";
}

TEST_F(RefreshFromDisk, PassesOverFilesThatAreGoneOrNoFiles) {
  ItemOnDisk removed{"a", "a.txt", ItemKind::Document, "a"};
  ItemOnDisk folder{"b", "b.txt", ItemKind::Document, "b"};
  ItemOnDisk fifo{"c", "c.txt", ItemKind::Document, "c"};
  for (const auto& item : {removed, folder, fifo}) put(item);
  std::filesystem::remove(test_support::item_path(library(), removed));
  // The file has to go first, since a directory cannot be created under a name that a regular file
  // still holds.
  std::filesystem::remove(test_support::item_path(library(), folder));
  std::filesystem::create_directory(test_support::item_path(library(), folder));
  std::filesystem::remove(test_support::item_path(library(), fifo));
  // Opening a FIFO for reading waits until something opens it for writing, and nothing here does.
  // The refresh therefore has to check the file type before it opens the path, or this test would
  // hang.
  ASSERT_EQ(::mkfifo(test_support::item_path(library(), fifo).c_str(), 0600), 0) << "a FIFO would block a reader";

  EXPECT_TRUE(refreshed_ids().empty());
  // The row of a missing file is neither deleted nor emptied: it still has the one byte of its
  // first content.
  EXPECT_EQ(test_support::stored_item(library(), "a").size, 1);
}

TEST_F(RefreshFromDisk, WithIdsRefreshesThoseInListOrderIncludingTrashedOnes) {
  ItemOnDisk live{"a", "a.txt", ItemKind::Document, "a"};
  ItemOnDisk trashed{"b", "b.txt", ItemKind::Document, "b", true};
  ItemOnDisk not_listed{"c", "c.txt", ItemKind::Document, "c"};
  for (const auto& item : {live, trashed, not_listed}) put(item);
  for (const auto& item : {live, trashed, not_listed}) rewrite(item, "changed");
  // Confirms the starting point: the trashed item's file lies in its own folder under trash, so
  // finding b's change requires looking there.
  ASSERT_TRUE(std::filesystem::exists(library().root() / "trash" / "b" / "b.txt"));

  // The result follows the order of the given ids, not the order of storage. An id without a row
  // is skipped and does not fail the call.
  EXPECT_EQ(refreshed_ids(std::vector<std::string>{"b", "deleted-meanwhile", "a"}),
            (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(test_support::stored_item(library(), "c").size, 1) << "an item not listed stays as it was";
  // An empty list must not be mistaken for the absent list, which would refresh everything,
  // including the still outdated c.
  EXPECT_TRUE(refreshed_ids(std::vector<std::string>{}).empty());
}

TEST_F(RefreshFromDisk, ATimeBeforeTheEpochLeavesTheStoredOneAndComparesTheSize) {
  ItemOnDisk same{"a", "a.txt", ItemKind::Document, "abc"};
  ItemOnDisk grown{"b", "b.txt", ItemKind::Document, "abc"};
  put(same);
  put(grown);
  // The content stays at three bytes, so with the time left out of the comparison nothing differs
  // and the item is passed over.
  test_support::set_modified_time(test_support::item_path(library(), same), -100);
  // Grows from three bytes to six, so the size alone marks it as changed. The new size is stored
  // while modified_at keeps its earlier value.
  rewrite(grown, "abcdef", -100);

  auto refreshed = must(refresh_from_disk(library(), std::nullopt));
  ASSERT_EQ(refreshed.size(), 1u);
  EXPECT_EQ(refreshed[0].id, "b");
  EXPECT_EQ(refreshed[0].size, 6);
  EXPECT_EQ(test_support::stored_item(library(), "b").modified_at, kStoredTime);
}

TEST_F(RefreshFromDisk, ANoteThatIsNotUtf8GetsAnEmptyText) {
  ItemOnDisk note{"n", "n.md", ItemKind::Note, "oldword"};
  put(note);
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The item is still taken over, but its
  // text becomes empty as a whole: the readable word before those bytes is not indexed either.
  rewrite(note, "freshword \xff\xfe");

  EXPECT_EQ(refreshed_ids(), std::vector<std::string>{"n"});
  EXPECT_EQ(test_support::stored_item(library(), "n").excerpt, "");
  EXPECT_TRUE(test_support::search(library(), "oldword").empty());
  EXPECT_TRUE(test_support::search(library(), "freshword").empty());
}

TEST_F(RefreshFromDisk, ATextItemThatLostItsIndexRowsGetsNewOnes) {
  ItemOnDisk note{"n", "n.md", ItemKind::Note, "old"};
  put(note);
  // Both tables are emptied, as the map ties an item id to its full-text row. The refresh finds no
  // row to update and has to create both.
  test_support::execute_sql(library(), "DELETE FROM items_fts; DELETE FROM items_fts_map");
  rewrite(note, "freshword");

  EXPECT_EQ(refreshed_ids(), std::vector<std::string>{"n"});
  EXPECT_EQ(test_support::search(library(), "freshword"), std::vector<std::string>{"n"});
}

TEST_F(RefreshFromDisk, ADatabaseFailureEndsTheRefreshAndKeepsWhatWasWritten) {
  std::vector<ItemOnDisk> items = {{"a", "a.txt", ItemKind::Document, "a"},
                                   {"b", "b.txt", ItemKind::Document, "b"},
                                   {"c", "c.txt", ItemKind::Document, "c"}};
  for (const auto& item : items) put(item);
  for (const auto& item : items) rewrite(item, "changed");
  // The trigger makes the update of b's row fail and lets the others through, so the failure falls
  // in the middle of the run, after a and before c.
  test_support::execute_sql(library(),
                            "CREATE TRIGGER fail_b BEFORE UPDATE ON items WHEN NEW.id = 'b' "
                            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");

  auto refreshed = refresh_from_disk(library(), std::nullopt);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().code(), "db");
  EXPECT_NE(refreshed.error().display().find("injected failure"), std::string::npos);
  // The sizes show where the run ended: a has the 7 bytes of "changed", while b and c still have
  // their original 1. An error result therefore does not mean that nothing was written.
  EXPECT_EQ(test_support::stored_item(library(), "a").size, 7);
  EXPECT_EQ(test_support::stored_item(library(), "b").size, 1);
  EXPECT_EQ(test_support::stored_item(library(), "c").size, 1);
}

// A library folder moved away while the refresh reads it is read where nothing
// is: the refresh fails with the move's error, and takes over nothing.
TEST_F(RefreshFromDisk, AFolderMovedWhileItIsReadEndsTheRefreshWithTheMovesError) {
  const ItemOnDisk item{"a", "a.txt", ItemKind::Document, "a"};
  put(item);
  rewrite(item, "changed");
  const std::filesystem::path root = library().root();
  // Renamed to a sibling in the same parent folder, so it stays a plain rename within one file
  // system. The library is still open and keeps looking under the old path.
  std::filesystem::rename(root, root.parent_path() / "moved.vespolin");

  auto refreshed = refresh_from_disk(library(), std::nullopt);
  ASSERT_FALSE(refreshed);
  // Without this check each file would merely look deleted and be passed over, and the refresh
  // would end as an empty success.
  EXPECT_EQ(refreshed.error().display(), library().check_in_place().error().display());
  EXPECT_EQ(test_support::stored_item(library(), "a").size, 1);
}

// Commands run while a page's files are tested (without the library's locks):
// each item of the page is taken over as its row and its file stand when the
// changes are written.
TEST_F(RefreshFromDisk, TakesOverAPageAsItsRowsAndFilesStandWhenWritten) {
  // Each id names what happens to the item between reading the page and writing the changes. All
  // start with the three bytes "old", and all but one are rewritten to the seven bytes "changed".
  ItemOnDisk kept{"kept", "kept.txt", ItemKind::Document, "old"};
  ItemOnDisk moved{"moved", "moved.txt", ItemKind::Document, "old"};
  ItemOnDisk refreshed{"refreshed", "refreshed.txt", ItemKind::Document, "old"};
  ItemOnDisk edited{"edited", "edited.md", ItemKind::Note, "old"};
  ItemOnDisk binned{"binned", "binned.txt", ItemKind::Document, "old"};
  ItemOnDisk renamed{"renamed", "before.txt", ItemKind::Document, "old"};
  ItemOnDisk deleted{"deleted", "deleted.txt", ItemKind::Document, "old"};
  ItemOnDisk undone{"undone", "undone.txt", ItemKind::Document, "old"};
  ItemOnDisk unchanged{"unchanged", "unchanged.txt", ItemKind::Document, "old"};
  const std::vector<ItemOnDisk> items = {kept, moved, refreshed, edited, binned, renamed, deleted, undone, unchanged};
  for (const auto& item : items) put(item);
  for (const auto& item : items) {
    if (item.id != "unchanged") rewrite(item, "changed");
  }
  // From here on the page is a snapshot: the commands below change rows and files, but not these
  // records.
  const repository::items::FileRecordPage page = must(read_records(library(), 0, 100));
  ASSERT_EQ(page.records.size(), items.size());
  // Moved to the trash after its row was read, before its file was tested: its
  // file is found where it went.
  ASSERT_TRUE(trash(library(), {"moved"}));
  std::vector<FileChange> changes = find_changes(library().root(), page.records);
  // Eight of the nine: the unchanged file still matches its record. The moved item counts although
  // its record was read before it went to the trash.
  ASSERT_EQ(changes.size(), items.size() - 1);

  // This separate refresh brings the row up to date first, so take_over later finds nothing left
  // to do for the item and leaves it out of its result.
  EXPECT_EQ(refreshed_ids(std::vector<std::string>{"refreshed"}), std::vector<std::string>{"refreshed"});
  // Edited a second time after find_changes had tested it, so what was found then no longer fits.
  // Writing it would store a hash and text that the file no longer has.
  std::filesystem::path edited_file = rewrite(edited, "edited again freshword", kLater + 60);
  ASSERT_TRUE(trash(library(), {"binned"}));
  ASSERT_TRUE(rename(library(), "renamed", "after"));
  ASSERT_TRUE(delete_permanently(library(), {"deleted"}));
  // Puts back the old content and the stored time. The file matches its row again, so the change
  // found earlier has to be dropped.
  rewrite(undone, "old", kStoredTime);

  std::vector<std::string> taken;
  for (const model::Item& item : must(take_over(library(), page, changes))) taken.push_back(item.id);
  // The result keeps the order of the page. Missing are refreshed and undone, whose rows already
  // match, deleted, which has no row any more, and unchanged, which was never in the changes.
  EXPECT_EQ(taken, (std::vector<std::string>{"kept", "moved", "edited", "binned", "renamed"}));
  model::Item stored = test_support::stored_item(library(), "edited");
  EXPECT_EQ(stored.modified_at, kLater + 60);
  EXPECT_EQ(stored.excerpt, "edited again freshword");
  EXPECT_EQ(test_support::stored_hash(library(), "edited"), must(media::hashing::blake3_file_hex(edited_file)));
  EXPECT_EQ(test_support::search(library(), "freshword"), std::vector<std::string>{"edited"});
  for (const char* id : {"kept", "moved", "binned", "renamed"}) {
    EXPECT_EQ(test_support::stored_item(library(), id).size, 7) << id;
  }
  // The record in the page still says before.txt. Keeping the name from the current row shows that
  // the outdated record did not overwrite the rename.
  EXPECT_EQ(test_support::stored_item(library(), "renamed").file_name, "after.txt");
  EXPECT_EQ(test_support::stored_item(library(), "undone").size, 3);
}

// A refresh that has to end gives up hashing a large file between two reads: the
// item is passed over with its row as it was, and the next refresh takes it over.
TEST_F(RefreshFromDisk, PassesOverAFileWhoseHashingIsStoppedUntilTheNextRefresh) {
  ItemOnDisk large{"large", "large.bin", ItemKind::Other, "x"};
  put(large);
  const std::string content(3 * 1024 * 1024, 'z');  // three reads
  std::filesystem::path file = rewrite(large, content);
  const std::string hash_before = test_support::stored_hash(library(), "large");

  const repository::items::FileRecordPage page = must(read_records(library(), 0, 100));
  std::atomic<int> asked = 0;
  // The callback answers whether to stop: the first call makes asked 1 and returns false, the
  // second makes it 2 and returns true. Being atomic, the count holds even if the callback runs on
  // another thread.
  std::vector<FileChange> changes = find_changes(library().root(), page.records, [&] { return ++asked > 1; });
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(asked, 2) << "asked before the first read and the second, which it does not make";
  // With no changes given, nothing is written. The row keeps its old size and hash, and that
  // remaining difference is what lets the next refresh find the file again.
  EXPECT_TRUE(must(take_over(library(), page, changes)).empty());
  EXPECT_EQ(test_support::stored_item(library(), "large").size, 1);
  EXPECT_EQ(test_support::stored_hash(library(), "large"), hash_before);

  const repository::items::FileRecordPage next = must(read_records(library(), 0, 100));
  // Called without a stop callback this time, so the hashing runs to its end and the row gets the
  // full size and hash.
  std::vector<model::Item> taken = must(take_over(library(), next, find_changes(library().root(), next.records)));
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].size, static_cast<int64_t>(content.size()));
  EXPECT_EQ(test_support::stored_hash(library(), "large"), must(media::hashing::blake3_file_hex(file)));
}

// A rename cut short by a crash (the file renamed, the row not yet written)
// leaves the file under its new name: both ways of refreshing take that name
// into the row and the full-text row, and its display name as the rename would
// have set it, so the item is shown and found by it.
TEST(RefreshFromDiskAfterACrash, TakesOverTheNameOfARenameCutShort) {
  using Refresh = std::function<std::vector<model::Item>(library::Library&)>;
  // The same expectations run against both ways of refreshing, so that the single call and the
  // separate steps cannot drift apart in how they treat a changed name.
  const std::pair<const char*, Refresh> ways[] = {
      {"all at once", [](library::Library& library) { return must(refresh_from_disk(library, std::nullopt)); }},
      {"a page at a time",
       [](library::Library& library) {
         const repository::items::FileRecordPage page = must(read_records(library, 0, 100));
         return must(take_over(library, page, find_changes(library.root(), page.records)));
       }},
  };
  struct Renamed {
    ItemOnDisk item;
    std::string new_name;
  };
  // Covers a note, a picture, a trashed document and a name without a real extension. In "v1.2 版"
  // the part after the dot is not cut off as an extension, so the display name is the whole file
  // name.
  const std::vector<Renamed> renamed = {
      {{"n", "before.md", ItemKind::Note, "note words"}, "旅行記.md"},
      {{"p", "before.png", ItemKind::Image, "pixels"}, "写真集.png"},
      {{"t", "before.txt", ItemKind::Document, "text", true}, "書類束.txt"},
      {{"x", "before", ItemKind::Other, "bytes"}, "v1.2 版"},
  };
  const ItemOnDisk not_utf8{"o", "before.txt", ItemKind::Document, "text"};
  for (const auto& [way, refresh] : ways) {
    SCOPED_TRACE(way);
    // A new library for each way: the first refresh repairs the rows, so the second way would
    // otherwise find nothing to do.
    test_support::OpenLibrary open;
    library::Library& library = open.library();
    for (const Renamed& r : renamed) {
      test_support::put_item(library, r.item);
      const std::filesystem::path file = test_support::item_path(library, r.item);
      // Only the file is renamed, as after the crash. Its size and modification time stay the
      // same, so the name is the only sign of a change.
      std::filesystem::rename(file, file.parent_path() / r.new_name);
    }
    test_support::put_item(library, not_utf8);
    const std::filesystem::path odd_file = test_support::item_path(library, not_utf8);
    // The byte 0xff makes the name invalid UTF-8, so it cannot be stored as text. The item is
    // missing from the expected list and keeps its old name.
    std::filesystem::rename(odd_file, odd_file.parent_path() / "\xff.txt");

    std::vector<std::string> taken;
    for (const model::Item& item : refresh(library)) taken.push_back(item.id + " " + item.file_name);
    EXPECT_EQ(taken, (std::vector<std::string>{"n 旅行記.md", "p 写真集.png", "t 書類束.txt", "x v1.2 版"}));
    const std::vector<std::string> display_names = {"旅行記", "写真集", "書類束", "v1.2 版"};
    for (size_t i = 0; i < renamed.size(); ++i) {
      const Renamed& r = renamed[i];
      model::Item stored = test_support::stored_item(library, r.item.id);
      EXPECT_EQ(stored.file_name, r.new_name);
      EXPECT_EQ(stored.display_name, display_names[i]);
      EXPECT_EQ(test_support::search(library, display_names[i]), std::vector<std::string>{r.item.id}) << r.new_name;
    }
    // The note is still found by its content, so taking over a new name must not empty the body in
    // the full-text row.
    EXPECT_EQ(test_support::search(library, "note words"), std::vector<std::string>{"n"});
    EXPECT_EQ(test_support::stored_item(library, "o").file_name, "before.txt") << "a name no text can hold stays";
    EXPECT_TRUE(refresh(library).empty()) << "taken over once";
  }
}

TEST_F(RefreshFromDisk, ThumbnailJobsForPicturesAndPdfsFromWhereTheirFileLies) {
  struct Case {
    ItemOnDisk item;
    bool job;
  };
  // Pictures and PDFs give a job whether trashed or not. The extension is matched by letter case:
  // c.pdf gives a job, e.PDF does not.
  std::vector<Case> cases = {
      {{"a", "a.png", ItemKind::Image, "x"}, true},     {{"b", "b.heic", ItemKind::Image, "x", true}, true},
      {{"c", "c.pdf", ItemKind::Document, "x"}, true},  {{"d", "d.pdf", ItemKind::Document, "x", true}, true},
      {{"e", "e.PDF", ItemKind::Document, "x"}, false}, {{"f", "f.txt", ItemKind::Document, "x"}, false},
      {{"g", "g.md", ItemKind::Note, "x"}, false},
  };
  std::vector<model::Item> items;
  for (const Case& c : cases) items.push_back(put(c.item));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.item.file_name);
    auto job = refresh_thumbnail_job(library(), items[i]);
    // Asserted before the job is read below, so a missing job ends the test here instead of being
    // dereferenced.
    ASSERT_EQ(job.has_value(), c.job);
    if (!job) continue;
    // The job holds the library root, the trashed flag and the file name. The thumbnail is named
    // after the item id, so its path does not depend on the file's name.
    EXPECT_EQ(*job, (model::ThumbnailJob{c.item.id, library().root(), c.item.trashed, c.item.file_name, items[i].ext,
                                         items[i].size, library().root() / "thumbs" / (c.item.id + ".webp")}));
  }
  // The list form leaves out items without a job and keeps the order of the rest: seven items give
  // the four jobs of a, b, c and d.
  auto jobs = refresh_thumbnail_jobs(library(), items);
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].item_id, "a");
  EXPECT_EQ(jobs[3].item_id, "d");
}

}  // namespace
}  // namespace vespolin::services::item_service
