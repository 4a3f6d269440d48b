/*
 * Runs the library check against folders and rows that have been made to disagree, then looks at
 * its report, its thumbnail jobs and the full-text index it leaves behind. The check picks up
 * files that changed since their row was stored, lists missing files and orphan folders, gathers
 * the pictures that need a thumbnail and rebuilds the index from the files. Tests put items first
 * and disturb files or rows afterwards, because the setup has to work normally. The last ones make
 * single steps fail and check that the check fails with them, with the old index still in use
 * where they search it.
 */
#include "services/library_service.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "repository/items.h"
#include "services/item_service/thumbnail.h"
#include "support/item_files.h"
#include "support/library_fixture.h"
#include "support/must.h"
#include "support/temp_dir.h"

namespace vespolin::services::library_service {
namespace {

using model::ItemKind;
using test_support::ItemOnDisk;
using test_support::kStoredTime;
using test_support::must;

// GoogleTest makes a new fixture object for each test, so each one starts with its own open
// library and nothing carries over.
class LibraryCheck : public testing::Test {
 protected:
  library::Library& library() { return open_.library(); }
  const std::filesystem::path& root() { return open_.root(); }

  void put(const ItemOnDisk& item) { test_support::put_item(library(), item); }
  void give_thumbnail(const std::string& id) { test_support::write_file(root() / "thumbs" / (id + ".webp"), "webp"); }

  // The table name goes straight into the SQL, so pass fixed names only. count(*) gives a row even
  // for an empty table, which is why the result can be dereferenced at once.
  int64_t count(const std::string& table) {
    return *must(library().db().with([&](repository::Connection& c) {
      return c.query_first<int64_t>("SELECT count(*) FROM " + table, {},
                                    [](const repository::Row& row) { return row.integer(0); });
    }));
  }

  // Keeps the order of the jobs, which the tests compare along with the ids.
  static std::vector<std::string> job_ids(const CheckResult& result) {
    std::vector<std::string> ids;
    for (const auto& job : result.jobs) ids.push_back(job.item_id);
    return ids;
  }

  test_support::OpenLibrary open_;
};

TEST_F(LibraryCheck, AnEmptyLibraryListsEveryFolderAsOrphanAndEmptiesTheIndex) {
  std::filesystem::create_directories(root() / "trash" / "old");
  std::filesystem::create_directories(root() / "files" / "zz");
  std::filesystem::create_directories(root() / "files" / "a b");
  test_support::write_file(root() / "files" / "stray.txt", "a plain file is no concern");
  // A link to a folder counts as a folder here: trash/link is expected among the orphans, while
  // the plain file stray.txt is not.
  std::filesystem::create_directory_symlink(root() / "files" / "zz", root() / "trash" / "link");
  // A deleted item whose folder and index row stayed behind.
  put({"gone", "gone.txt", ItemKind::Document, "x"});
  // Only the row goes. The folder files/gone becomes an orphan, and the index entry has nothing
  // left to belong to.
  test_support::execute_sql(library(), "DELETE FROM items");
  // Makes sure there is an entry to lose, as the zero counts further down would otherwise prove
  // nothing.
  ASSERT_EQ(count("items_fts"), 1);

  CheckResult result = must(check(library()));
  // Comparing the written JSON checks names, values and order in one go. The orphans come with
  // files/ before trash/ and sorted by name within each.
  EXPECT_EQ(json::write(to_json(result.report)),
            json::write(json::Value{
                {"missing", json::Value::array()},
                {"orphanDirs",
                 {(root() / "files/a b").string(), (root() / "files/gone").string(), (root() / "files/zz").string(),
                  (root() / "trash/link").string(), (root() / "trash/old").string()}},
                {"thumbsQueued", 0},
                {"ftsRebuilt", 0},
                {"refreshed", 0}}));
  EXPECT_TRUE(result.jobs.empty());
  EXPECT_EQ(count("items_fts_map"), 0);
  EXPECT_EQ(count("items_fts"), 0);
  EXPECT_TRUE(std::filesystem::exists(root() / "files" / "zz")) << "nothing is removed";
}

TEST_F(LibraryCheck, RemovesTheFoldersOfInterruptedImportsWithoutListingThem) {
  // The folder holds a file, so it goes only if its contents are removed with it. The stray folder
  // next to it is the contrast: it is listed and not touched.
  test_support::write_file(root() / "files" / ".importing-01hzzzzzzzzzzzzzzzzzzzzzzz" / "a.txt",
                           "a copy no item names");
  std::filesystem::create_directories(root() / "files" / "stray");
  CheckResult result = must(check(library()));
  EXPECT_EQ(result.report.orphan_dirs, std::vector<std::string>{(root() / "files" / "stray").string()});
  EXPECT_FALSE(std::filesystem::exists(root() / "files" / ".importing-01hzzzzzzzzzzzzzzzzzzzzzzz"));
}

TEST_F(LibraryCheck, ListsItemsWhoseFileIsNoRegularFileInScanOrder) {
  put({"a", "a.txt", ItemKind::Document, "a"});
  put({"b", "写真.png", ItemKind::Image, "b"});
  put({"c", "c.txt", ItemKind::Document, "c", true});
  put({"d", "d.txt", ItemKind::Document, "d", true});
  put({"e", "e.txt", ItemKind::Document, "e"});
  std::filesystem::remove(root() / "files/b/写真.png");
  // The path still exists but is now a directory, so a mere test for existence would let b pass as
  // present.
  std::filesystem::create_directory(root() / "files/b/写真.png");
  std::filesystem::remove(root() / "trash/c/c.txt");
  std::filesystem::remove(root() / "files/e/e.txt");
  // A link to nowhere: the entry is there, yet it leads to no file, so e counts as missing.
  std::filesystem::create_symlink(root() / "nowhere", root() / "files/e/e.txt");
  std::filesystem::create_directories(root() / "files" / "c");  // left behind by a trashed item: a known id
  std::filesystem::create_directories(root() / "trash" / "a");  // named after a live item: a known id

  CheckResult result = must(check(library()));
  // a and d are untouched and stay out of the list, d being looked for in trash/. The names are
  // given without their extension.
  EXPECT_EQ(result.report.missing, (std::vector<MissingItem>{{"b", "写真"}, {"c", "c"}, {"e", "e"}}));
  EXPECT_TRUE(result.report.orphan_dirs.empty());
  // All five items are indexed again, the three with missing files included.
  EXPECT_EQ(result.report.fts_rebuilt, 5u);
  EXPECT_TRUE(result.jobs.empty()) << "a missing picture gets no job";
}

TEST_F(LibraryCheck, QueuesEachLivePictureOnceWhenChangedOrWithoutThumbnail) {
  put({"kept", "kept.png", ItemKind::Image, "x"});            // thumbnail, unchanged: nothing
  put({"changed", "changed.png", ItemKind::Image, "x"});      // thumbnail, changed: refresh job
  put({"bare-new", "bare.jpg", ItemKind::Image, "x"});        // no thumbnail, changed: one job only
  put({"bare", "bare.gif", ItemKind::Image, "x"});            // no thumbnail: scan job
  put({"scan", "scan.PDF", ItemKind::Document, "x"});         // capital PDF file name: scan job
  put({"binned", "binned.png", ItemKind::Image, "x", true});  // trashed, changed, no thumbnail: nothing
  put({"doc", "doc.txt", ItemKind::Document, "x"});           // not a picture: nothing
  give_thumbnail("kept");
  give_thumbnail("changed");
  // Each file gets new content and a time 10 past the stored one, so the check sees it as changed.
  for (const char* changed : {"files/changed/changed.png", "files/bare-new/bare.jpg", "trash/binned/binned.png"}) {
    std::filesystem::path file = root() / changed;
    test_support::write_file(file, "edited");
    test_support::set_modified_time(file, kStoredTime + 10);
  }

  CheckResult result = must(check(library()));
  // The jobs of changed pictures come first and those found by the thumbnail scan after them.
  // bare-new qualifies for both and appears once, in the first group.
  EXPECT_EQ(job_ids(result), (std::vector<std::string>{"changed", "bare-new", "bare", "scan"}));
  EXPECT_EQ(result.report.thumbs_queued, 4u);
  // Counts changed, bare-new and binned: a trashed item's row is refreshed too, although it gets
  // no job.
  EXPECT_EQ(result.report.refreshed, 3u);
  EXPECT_EQ(result.jobs[3].library_root, root());
  EXPECT_FALSE(result.jobs[3].trashed);
  EXPECT_EQ(result.jobs[3].file_name, "scan.PDF");
  EXPECT_EQ(result.jobs[3].thumbnail, root() / "thumbs/scan.webp");
}

// A thumbnail marked as still to be made (its job never ran: the program ended
// first) is made again, as a missing one is. The times of thumbnail and file do
// not count: an older thumbnail is no sign, and a picture dated in the future is
// not made again at every check.
TEST_F(LibraryCheck, QueuesALivePictureWhoseThumbnailIsMarkedAsStillToBeMade) {
  put({"marked", "marked.png", ItemKind::Image, "x"});
  put({"paper", "paper.pdf", ItemKind::Document, "x"});
  put({"binned", "binned.png", ItemKind::Image, "x", true});
  put({"older", "older.png", ItemKind::Image, "x"});
  put({"future", "future.png", ItemKind::Image, "x"});
  // All five have a thumbnail, so a missing one can't be the reason for any job here.
  for (const char* id : {"marked", "paper", "binned", "older", "future"}) give_thumbnail(id);
  // binned carries the mark as well but is in the trash, so it must not be queued.
  for (const char* id : {"marked", "paper", "binned"}) must(item_service::mark_pending(root(), id));
  // Older than the stored time of the picture, which must not count as out of date.
  test_support::set_modified_time(root() / "thumbs/older.webp", kStoredTime - 1);
  // A year ahead of now, in seconds.
  const int64_t future = library::now_epoch() + 365 * 24 * 3600;
  test_support::execute_sql(library(),
                            "UPDATE items SET modified_at = " + std::to_string(future) + " WHERE id = 'future'");
  // Row and file get the same future time. If they differed, the refresh would take the picture
  // for changed and queue it for that reason, and refreshed would not be 0.
  test_support::set_modified_time(root() / "files/future/future.png", future);

  CheckResult result = must(check(library()));
  EXPECT_EQ(job_ids(result), (std::vector<std::string>{"marked", "paper"}));
  EXPECT_EQ(result.report.refreshed, 0u);
}

TEST_F(LibraryCheck, RebuildsTheIndexFromTheFilesOfEveryItem) {
  put({"note", "note.md", ItemKind::Note, "oldword"});
  put({"text", "text.txt", ItemKind::Document, "textword"});
  put({"binary", "bad.txt", ItemKind::Document, "x"});
  put({"binned", "binned.csv", ItemKind::Document, "trashword", true});
  put({"photo", "photo.png", ItemKind::Image, "pngword"});
  test_support::write_file(root() / "files/note/note.md", "freshword");
  // One past the stored time is enough for the refresh to notice the edit, and note is the one
  // item counted as refreshed.
  test_support::set_modified_time(root() / "files/note/note.md", kStoredTime + 1);
  // Not valid UTF-8, without being noticed by the refresh: found by its names only.
  test_support::write_file(root() / "files/binary/bad.txt", "\xff");
  // Writing gave the file a new time, so the stored one is put back. The new content is one byte
  // long like the old "x", so the size gives no hint either.
  test_support::set_modified_time(root() / "files/binary/bad.txt", kStoredTime);
  // The index is emptied, so each hit below must come from the rebuild. The memo is set directly
  // in the row and shows that the rebuild reads more than the files.
  test_support::execute_sql(library(),
                            "UPDATE items SET memo = 'memoword' WHERE id = 'photo'; "
                            "DELETE FROM items_fts; DELETE FROM items_fts_map");

  CheckResult result = must(check(library()));
  EXPECT_EQ(result.report.refreshed, 1u);
  EXPECT_EQ(result.report.fts_rebuilt, 5u);
  EXPECT_EQ(count("items_fts_map"), 5);
  EXPECT_EQ(test_support::search(library(), "freshword"), std::vector<std::string>{"note"});
  EXPECT_TRUE(test_support::search(library(), "oldword").empty());
  EXPECT_EQ(test_support::search(library(), "textword"), std::vector<std::string>{"text"});
  EXPECT_EQ(test_support::search(library(), "trashword"), std::vector<std::string>{"binned"});
  // The file's content can't be indexed as text, yet the item stays in the index and is found by
  // its name.
  EXPECT_EQ(test_support::search(library(), "bad"), std::vector<std::string>{"binary"});
  EXPECT_EQ(test_support::search(library(), "memoword"), std::vector<std::string>{"photo"});
  EXPECT_TRUE(test_support::search(library(), "pngword").empty()) << "only editable text files give a body";
}

TEST_F(LibraryCheck, ALibraryWithoutTrashFolderIsChecked) {
  put({"a", "a.txt", ItemKind::Document, "a"});
  // Leaves files/ as the only folder to look through. The missing trash/ must not turn into an
  // error.
  std::filesystem::remove_all(root() / "trash");
  CheckResult result = must(check(library()));
  EXPECT_EQ(result.report.fts_rebuilt, 1u);
  EXPECT_TRUE(result.report.orphan_dirs.empty());
}

TEST_F(LibraryCheck, AFailedRebuildKeepsThePreviousIndex) {
  put({"a", "a.txt", ItemKind::Document, "firstword"});
  put({"b", "b.txt", ItemKind::Document, "secondword"});
  // Created after both items were put, as their own index rows would hit it otherwise. It lets the
  // rebuild handle other items and breaks it at b.
  test_support::execute_sql(library(),
                            "CREATE TRIGGER fail_b BEFORE INSERT ON items_fts_map WHEN NEW.item_id = 'b' "
                            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");

  auto result = check(library());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "db");
  // Both old texts are still found, so clearing and refilling the index take effect together or
  // not at all.
  EXPECT_EQ(test_support::search(library(), "firstword"), std::vector<std::string>{"a"});
  EXPECT_EQ(test_support::search(library(), "secondword"), std::vector<std::string>{"b"});
}

// A library folder moved away while the check reads it (here before it reads
// anything) is read where nothing is: the check fails with the move's error
// instead of listing its items missing and indexing their texts empty.
TEST_F(LibraryCheck, AFolderMovedWhileItIsReadFailsTheCheckWhichWritesNothingItRead) {
  put({"note", "note.md", ItemKind::Note, "findable words"});
  const std::filesystem::path moved = root().parent_path() / "moved.vespolin";
  // The Library object stays open and still holds the old root path, where nothing is left to
  // read.
  std::filesystem::rename(root(), moved);

  auto result = check(library());
  ASSERT_FALSE(result);
  // The expected text is taken from check_in_place itself, so the test doesn't depend on its
  // wording.
  EXPECT_EQ(result.error().display(), library().check_in_place().error().display());
  // The open database connection still answers after the rename, and the item's text is as it was
  // before the check.
  EXPECT_EQ(test_support::search(library(), "findable"), std::vector<std::string>{"note"});
  // The check must not create folders at the old path either.
  EXPECT_FALSE(std::filesystem::exists(root()));
}

TEST_F(LibraryCheck, AFailedRefreshEndsTheCheck) {
  put({"a", "a.txt", ItemKind::Document, "a"});
  // The content no longer matches the stored row, so the refresh has to update it and runs into
  // the trigger set up next.
  test_support::write_file(root() / "files/a/a.txt", "changed");
  test_support::execute_sql(
      library(), "CREATE TRIGGER fail BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  auto result = check(library());
  ASSERT_FALSE(result);
  // The database's own message has to come through to the caller and not be replaced by a general
  // one.
  EXPECT_NE(result.error().display().find("injected failure"), std::string::npos);
}

}  // namespace
}  // namespace vespolin::services::library_service
