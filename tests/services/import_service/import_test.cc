// Files of one import share transactions: what one failing file, a failed
// commit and a killed import leave in the library.
#include "services/import_service/import.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "media/hashing.h"
#include "repository/items.h"
#include "support/library_fixture.h"

namespace vespolin::services::import_service {
namespace {

namespace fs = std::filesystem;
using repository::Connection;
using repository::Row;

// The sources `name-0.txt` ... in a folder of the test's own, each a distinct text.
std::vector<fs::path> write_sources(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<fs::path> sources;
  for (const std::string& name : names) {
    sources.push_back(folder / (name + ".txt"));
    test_support::write_file(sources.back(), "the text of " + name + "\n");
  }
  return sources;
}

std::vector<std::string> display_names(const model::ImportResult& result) {
  std::vector<std::string> names;
  for (const model::Item& item : result.imported) names.push_back(item.display_name);
  return names;
}

// Every folder in files/ (import folders included).
std::vector<std::string> item_folders(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / "files")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct StoredItem {
  std::string id, file_name, content_hash;
};

std::vector<StoredItem> stored_items(library::Library& library) {
  auto rows = library.db().with([](Connection& c) {
    return c.query<StoredItem>("SELECT id, file_name, content_hash FROM items ORDER BY id", {},
                               [](const Row& row) -> Result<StoredItem> {
                                 VESPOLIN_TRY_ASSIGN(id, row.text(0));
                                 VESPOLIN_TRY_ASSIGN(file_name, row.text(1));
                                 VESPOLIN_TRY_ASSIGN(hash, row.text(2));
                                 return StoredItem{id, file_name, hash};
                               });
  });
  EXPECT_TRUE(rows) << rows.error().display();
  return rows ? *rows : std::vector<StoredItem>();
}

class ImportBatchTest : public testing::Test {
 protected:
  library::Library& library() { return opened_.library(); }
  void run_sql(const std::string& sql) {
    ASSERT_TRUE(library().db().with([&](Connection& c) { return c.execute_batch(sql); }));
  }

  test_support::OpenLibrary opened_;
  test_support::TempDir sources_;
};

// A file whose record fails between files of the same transaction takes back
// only its own rows and folder.
TEST_F(ImportBatchTest, AFailingFileInASharedTransactionLeavesTheOthersImported) {
  run_sql(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON items WHEN new.display_name = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto sources = write_sources(sources_.path(), {"first", "bad", "second", "third"});
  model::ImportResult result = import_files(library(), sources, {}, {});

  EXPECT_EQ(display_names(result), (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_EQ(result.skipped.size(), 1u);
  EXPECT_EQ(result.skipped[0].path, sources[1].string());
  EXPECT_EQ(result.skipped[0].reason, "データベースエラー: refused");
  std::vector<std::string> expected_folders;
  for (const model::Item& item : result.imported) expected_folders.push_back(item.id);
  std::sort(expected_folders.begin(), expected_folders.end());
  EXPECT_EQ(item_folders(opened_.root()), expected_folders);
  EXPECT_EQ(stored_items(library()).size(), 3u);
}

// A commit that fails takes back every file of its transaction: none of them is
// reported as imported, and none keeps a row or a folder. (How the files fall into
// transactions depends on time; the rule holds for every file either way.)
TEST_F(ImportBatchTest, AFailedCommitSkipsEveryFileOfItsTransaction) {
  // A deferred foreign key is checked at the commit only.
  run_sql(
      "CREATE TABLE guard_parent (id TEXT PRIMARY KEY);"
      "CREATE TABLE guard (parent TEXT REFERENCES guard_parent(id) DEFERRABLE INITIALLY DEFERRED);"
      "CREATE TRIGGER poison_commit AFTER INSERT ON items WHEN new.display_name = 'poison' "
      "BEGIN INSERT INTO guard VALUES ('nothing'); END;");
  auto sources = write_sources(sources_.path(), {"a", "poison", "b"});
  model::ImportResult result = import_files(library(), sources, {}, {});

  bool poison_skipped = false;
  for (const model::SkippedFile& skipped : result.skipped) {
    EXPECT_EQ(skipped.reason, "データベースエラー: FOREIGN KEY constraint failed") << skipped.path;
    poison_skipped |= skipped.path == sources[1].string();
  }
  EXPECT_TRUE(poison_skipped);
  std::vector<std::string> imported_ids;
  for (const model::Item& item : result.imported) imported_ids.push_back(item.id);
  std::sort(imported_ids.begin(), imported_ids.end());
  EXPECT_EQ(item_folders(opened_.root()), imported_ids);
  EXPECT_EQ(stored_items(library()).size(), imported_ids.size());
}

// A file skipped for its content names the live item that has it, whether that
// came in earlier or in the same call; other skips name none.
TEST_F(ImportBatchTest, ASkippedDuplicateNamesTheLiveItem) {
  auto earlier = import_files(library(), write_sources(sources_.path(), {"a"}), {}, {});
  ASSERT_EQ(earlier.imported.size(), 1u);
  const fs::path folder = sources_ / "later";
  auto sources = write_sources(folder, {"a", "b", "b-again", "missing"});
  test_support::write_file(sources[2], "the text of b\n");
  fs::remove(sources[3]);

  model::ImportResult result = import_files(library(), sources, {}, {});
  ASSERT_EQ(result.imported.size(), 1u);
  const std::string b_id = result.imported[0].id;
  const struct {
    fs::path path;
    std::optional<std::string> duplicate_of;
  } expected[] = {{sources[0], earlier.imported[0].id}, {sources[2], b_id}, {sources[3], std::nullopt}};
  ASSERT_EQ(result.skipped.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(result.skipped[i].path, expected[i].path.string());
    EXPECT_EQ(result.skipped[i].duplicate_of, expected[i].duplicate_of) << result.skipped[i].reason;
  }
}

// A failed commit takes back the items a later file of its transaction was found
// to duplicate: no skipped file names an item that is not stored.
TEST_F(ImportBatchTest, AFailedCommitLeavesNoDuplicateOfAnItemTakenBack) {
  run_sql(
      "CREATE TABLE guard_parent (id TEXT PRIMARY KEY);"
      "CREATE TABLE guard (parent TEXT REFERENCES guard_parent(id) DEFERRABLE INITIALLY DEFERRED);"
      "CREATE TRIGGER poison_commit AFTER INSERT ON items WHEN new.display_name = 'poison' "
      "BEGIN INSERT INTO guard VALUES ('nothing'); END;");
  auto sources = write_sources(sources_.path(), {"a", "a-again", "poison"});
  test_support::write_file(sources[1], "the text of a\n");
  model::ImportResult result = import_files(library(), sources, {}, {});

  std::vector<std::string> stored_ids;
  for (const StoredItem& item : stored_items(library())) stored_ids.push_back(item.id);
  ASSERT_FALSE(result.skipped.empty());
  for (const model::SkippedFile& skipped : result.skipped) {
    if (!skipped.duplicate_of) {
      EXPECT_EQ(skipped.reason, "データベースエラー: FOREIGN KEY constraint failed") << skipped.path;
      continue;
    }
    EXPECT_NE(std::find(stored_ids.begin(), stored_ids.end(), *skipped.duplicate_of), stored_ids.end())
        << skipped.path << " names an item taken back";
  }
}

// A child process imports and is killed at a random moment; the library it
// leaves opens, and once its leftovers are removed every item in it has its
// file with the recorded content, and nothing else is left.
TEST(ImportCrash, AKilledImportLeavesNoItemWithoutItsFile) {
  test_support::TempDir sources_dir;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("file-" + std::to_string(i));
  const std::vector<fs::path> sources = write_sources(sources_dir.path(), names);
  std::mt19937 random(std::random_device{}());
  size_t partly_imported = 0;

  for (int run = 0; run < 6; ++run) {
    test_support::TempDir dir;
    const fs::path root = dir / "crash.vespolin";
    test_support::make_library_folder(root);
    { ASSERT_TRUE(library::Library::open(root)); }  // the schema exists before the child starts

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto library = library::Library::open(root);
      if (library) (void)import_files(*library, sources, {}, {});
      ::_exit(library ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 150'000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    auto library = library::Library::open(root);
    ASSERT_TRUE(library) << library.error().display();
    library->remove_import_leftovers();
    std::vector<StoredItem> items = stored_items(*library);
    partly_imported += !items.empty() && items.size() < sources.size();
    std::vector<std::string> ids;
    for (const StoredItem& item : items) {
      ids.push_back(item.id);
      const fs::path file = root / "files" / item.id / item.file_name;
      auto hash = media::hashing::blake3_file_hex(file);
      ASSERT_TRUE(hash) << "run " << run << ": " << file << " is gone: " << hash.error().display();
      EXPECT_EQ(*hash, item.content_hash) << "run " << run << ": " << file;
    }
    // The rows come ordered by id; no folder is left that no row names.
    EXPECT_EQ(item_folders(root), ids) << "run " << run;
  }
  // Not a condition: a loaded machine may kill every child early or too late.
  if (partly_imported == 0) std::printf("no run was killed half-way through its import\n");
}

// A kill after the commit of one batch and amid the next leaves a list naming
// ids of both: the folders of those without a row go, and the list.
TEST(ImportCrash, LeftoverRemovalTakesTheFoldersOfUncommittedIdsOnly) {
  test_support::TempDir dir;
  const fs::path root = dir / "a.vespolin";
  test_support::make_library_folder(root);
  std::string committed;
  {
    auto library = library::Library::open(root);
    ASSERT_TRUE(library) << library.error().display();
    model::ImportResult result = import_files(*library, write_sources(dir.path(), {"kept"}), {}, {});
    ASSERT_EQ(result.imported.size(), 1u);
    committed = result.imported[0].id;
  }
  const std::string uncommitted = "01J00000000000000000000000";
  test_support::write_file(root / "files" / uncommitted / "lost.txt", "renamed before the kill");
  test_support::write_file(root / "files" / ".importing-batch-01J00000000000000000000001",
                           committed + "\n" + uncommitted + "\n");

  auto library = library::Library::open(root);
  ASSERT_TRUE(library) << library.error().display();
  library->remove_import_leftovers();
  EXPECT_EQ(item_folders(root), std::vector<std::string>{committed});
  EXPECT_EQ(test_support::read_file(root / "files" / committed / "kept.txt"), "the text of kept\n");
}

}  // namespace
}  // namespace vespolin::services::import_service
