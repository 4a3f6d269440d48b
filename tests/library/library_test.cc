/*
 * Covers a library folder from its metadata file to opening, closing and the paths inside it.
 * Opening checks vespolin.json first, then takes the .lock file, then opens the database, and each
 * refusal has to leave no lock behind. Destroying the Library undoes this in reverse. Path
 * building and the clock helper are tested at the end.
 */
#include "library/library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace vespolin::library {
namespace {

using test_support::make_library_folder;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

TEST(LibraryMeta, SerializesExactBytes) {
  EXPECT_EQ((LibraryMeta{1, 1700000000}.serialize()), "{\n  \"format_version\": 1,\n  \"created_at\": 1700000000\n}");
}

TEST(LibraryMeta, ReadsObjectArrayAndUnknownKeys) {
  struct Case {
    const char* text;
    LibraryMeta meta;
  };
  // The array form gives the values in the order format_version, created_at. The last case uses
  // the largest values of both types, an unsigned 32-bit and a signed 64-bit integer; surrounding
  // white space and unknown keys are skipped.
  const Case cases[] = {
      {"{\"format_version\": 1, \"created_at\": 5}", {1, 5}},
      {" \r\n{\"created_at\": -5, \"x\": {\"y\": [1]}, \"format_version\": 0}\t", {0, -5}},
      {"[4294967295, 9223372036854775807]", {4294967295u, INT64_MAX}},
  };
  for (const auto& c : cases) {
    auto meta = LibraryMeta::parse(c.text);
    ASSERT_TRUE(meta) << c.text << ": " << meta.error().display();
    EXPECT_EQ(*meta, c.meta) << c.text;
  }
}

TEST(LibraryMeta, RefusesMalformedFilesAsJsonErrors) {
  struct Case {
    const char* text;
    const char* detail;
  };
  // The column depends on the kind of error. A wrong value is reported at its last character, so
  // 1.0 in columns 20 to 22 gives 22. A missing field is reported at the closing brace, a repeated
  // one at the start of its second key.
  const Case cases[] = {
      {"{\"format_version\": 1, \"created_at\": 5} x", "trailing characters at line 1 column 40"},
      {"{\"format_version\": 1, \"format_version\": 1, \"created_at\": 5}",
       "duplicate field `format_version` at line 1 column 23"},
      {"{\"format_version\": 1.0, \"created_at\": 5}",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 22"},
      {"{\"format_version\": 1}", "missing field `created_at` at line 1 column 21"},
      {"{\"created_at\": 1}", "missing field `format_version` at line 1 column 17"},
      {"{\"format_version\": -1, \"created_at\": 5}", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {"{\"format_version\": null, \"created_at\": 5}", "invalid type: null, expected u32 at line 1 column 23"},
      {"[1]", "invalid length 1, expected struct LibraryMeta with 2 elements at line 1 column 3"},
      {"[1, 2, 3]", "invalid length 3, expected struct LibraryMeta with 2 elements at line 1 column 9"},
      {"\"meta\"", "invalid type: string \"meta\", expected struct LibraryMeta at line 1 column 6"},
  };
  for (const auto& c : cases) {
    auto meta = LibraryMeta::parse(c.text);
    ASSERT_FALSE(meta) << c.text;
    EXPECT_EQ(meta.error().kind(), ErrorKind::Json) << c.text;
    EXPECT_EQ(meta.error().detail(), c.detail) << c.text;
  }
}

TEST(LibraryOpen, OpensVersionsZeroAndOneWithANewDatabase) {
  for (uint32_t version : {0u, 1u}) {
    TempDir dir;
    std::filesystem::path root = dir / "a.vespolin";
    make_library_folder(root);
    // Replaces the metadata file that the helper made, so that the version under test is the one
    // that gets opened.
    write_file(root / "vespolin.json", LibraryMeta{version, 7}.serialize());
    auto library = Library::open(root);
    ASSERT_TRUE(library) << library.error().display();
    EXPECT_EQ(library->meta(), (LibraryMeta{version, 7}));
    EXPECT_TRUE(std::filesystem::exists(root / "vespolin.db"));
    // The lock holds the process id as plain decimal digits, without a line break.
    EXPECT_EQ(read_file(root / ".lock"), std::to_string(::getpid()));
  }
}

TEST(LibraryOpen, LeavesImportLeftoversToTheirRemovalWhichTakesThemOnly) {
  TempDir dir;
  std::filesystem::path root = dir / "a.vespolin";
  make_library_folder(root);
  // Leftovers are known by the prefix ".importing-" of a folder in "files", even when nothing
  // follows it, and they go with everything inside. Being complete does not save a copy; other
  // hidden folders and the same prefix in the trash are kept.
  write_file(root / "files" / ".importing-01hzzzzzzzzzzzzzzzzzzzzzzz" / "photo.jpg", "a complete copy");
  std::filesystem::create_directories(root / "files" / ".importing-" / "nested" / "empty");
  write_file(root / "files" / "01hxxxxxxxxxxxxxxxxxxxxxxx" / "note.md", "an item's or a foreign folder");
  write_file(root / "files" / ".hidden" / "kept.txt", "not an import's");
  write_file(root / "trash" / ".importing-x" / "kept.txt", "imports never copy into the trash");
  auto files_left = [&] {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "files")) {
      left.push_back(std::filesystem::relative(entry.path(), root).string());
    }
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::ranges::sort(left);
    return left;
  };
  const std::vector<std::string> before = files_left();

  auto library = Library::open(root);
  ASSERT_TRUE(library);
  EXPECT_EQ(files_left(), before) << "opening alone removes nothing";
  library->remove_import_leftovers();
  EXPECT_EQ(files_left(),
            (std::vector<std::string>{"files/.hidden", "files/.hidden/kept.txt", "files/01hxxxxxxxxxxxxxxxxxxxxxxx",
                                      "files/01hxxxxxxxxxxxxxxxxxxxxxxx/note.md"}));
  EXPECT_TRUE(std::filesystem::exists(root / "trash" / ".importing-x" / "kept.txt"));
}

TEST(LibraryOpen, RefusesFolderWithoutMetaFileEvenWithDatabase) {
  TempDir dir;
  std::filesystem::path root = dir / "plain";
  // The database is there, which shows that the metadata file alone makes a folder a library.
  write_file(root / "vespolin.db", "");
  auto library = Library::open(root);
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().display(),
            "Vespolin のライブラリではありません (vespolin.json が見つかりません): " + root.string());
  // A folder that is no library must not gain a lock file from the attempt.
  EXPECT_FALSE(std::filesystem::exists(root / ".lock"));
}

TEST(LibraryOpen, RefusesNewerFormatWithoutTakingTheLock) {
  TempDir dir;
  std::filesystem::path root = dir / "new.vespolin";
  make_library_folder(root);
  // Version 2 is the first one above the accepted versions 0 and 1.
  write_file(root / "vespolin.json", LibraryMeta{2, 7}.serialize());
  auto library = Library::open(root);
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().display(), "このライブラリはより新しいバージョンの Vespolin で作成されています");
  EXPECT_FALSE(std::filesystem::exists(root / ".lock"));
}

TEST(LibraryOpen, MetaFileThatIsAFolderIsAnIoError) {
  TempDir dir;
  std::filesystem::path root = dir / "odd.vespolin";
  // The name exists, so the error must come from reading it and be an Io error, not the one for a
  // folder that is no library.
  std::filesystem::create_directories(root / "vespolin.json");
  auto library = Library::open(root);
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().kind(), ErrorKind::Io);
}

TEST(LibraryOpen, FailedDatabaseStepReleasesTheLock) {
  TempDir dir;
  std::filesystem::path root = dir / "damaged.vespolin";
  make_library_folder(root);
  // A page of "x" lacks the header of an SQLite file, so opening gets past the metadata and fails
  // only at the database. By then the lock has been taken and has to be deleted on the way out.
  write_file(root / "vespolin.db", std::string(4096, 'x'));
  auto library = Library::open(root);
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().kind(), ErrorKind::Db);
  EXPECT_FALSE(std::filesystem::exists(root / ".lock"));
}

TEST(LibraryOpen, ReleasingClosesTheDatabaseThenDeletesTheLock) {
  TempDir dir;
  std::filesystem::path root = dir / "a.vespolin";
  make_library_folder(root);
  {
    // The inner scope ends the library's life, so the checks after it see what its destruction
    // leaves behind.
    auto library = Library::open(root);
    ASSERT_TRUE(library);
    EXPECT_TRUE(std::filesystem::exists(root / ".lock"));
  }
  EXPECT_FALSE(std::filesystem::exists(root / ".lock"));
  // SQLite deletes the write-ahead log when the last connection closes properly, so a remaining
  // one reveals a connection still open or cut off.
  EXPECT_FALSE(std::filesystem::exists(root / "vespolin.db-wal")) << "the database was not closed cleanly";
}

TEST(LibraryPaths, JoinOnlyPlainComponents) {
  test_support::OpenLibrary open;
  Library& library = open.library();
  // The flag chooses the parent folder: false for "files", true for "trash".
  EXPECT_EQ(*library.item_dir("01abc", false), open.root() / "files" / "01abc");
  EXPECT_EQ(*library.item_dir("01abc", true), open.root() / "trash" / "01abc");
  EXPECT_EQ(*library.item_file("01abc", false, "a b.txt"), open.root() / "files" / "01abc" / "a b.txt");
  EXPECT_EQ(*library.thumb_path("01abc"), open.root() / "thumbs" / "01abc.webp");
  // Joining "/etc" would replace the root altogether, and ".." would climb out of it. The last
  // string is given its length of 3, because without it the text would end at the null byte and
  // become the valid name "a".
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "../x", "a/b", "/etc", std::string("a\0b", 3)}) {
    EXPECT_FALSE(library.item_dir(bad, false)) << bad;
    EXPECT_FALSE(library.item_file("01abc", true, bad)) << bad;
    EXPECT_FALSE(library.thumb_path(bad)) << bad;
  }
  EXPECT_EQ(library.item_dir("..", false).error().kind(), ErrorKind::Library);
}

TEST(NowEpoch, IsWholeSecondsOfTheWallClock) {
  // Cut to whole seconds like the tested value, so it cannot be the larger one. The second may
  // change between the two readings, hence the allowance of 1 below.
  int64_t before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  int64_t now = now_epoch();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 1);
}

}  // namespace
}  // namespace vespolin::library
