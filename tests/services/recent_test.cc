/*
 * Checks how the list of recently opened libraries is kept in a JSON file, using files in a
 * temporary folder. load turns the file into entries, while record and remove start from the list
 * on disk, change it and return a result that tests false on failure. Calls within a test are
 * linked only through that file, so a test plants a list with write_file or record, acts, and then
 * looks at load or at the raw bytes. The last test needs no file: it checks the name and the text
 * made from a path.
 */
#include "services/recent.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vespolin::services::recent {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// One bad entry discards the whole list: in the third text the first entry is valid, yet the
// string "2" as a time in the second empties the result. Times must be plain integers, so 1.0 and
// 1e3 fail, and 9223372036854775808 is one more than int64_t can hold.
TEST(RecentList, ReadsEveryFaultAsTheEmptyList) {
  TempDir dir;
  const std::filesystem::path file = dir / "recent_libraries.json";
  EXPECT_TRUE(load(file).empty());  // no file
  const char* faulty[] = {
      R"({"path": "/a", "name": "a", "lastOpenedAt": 1})",
      R"([{"path": "/a", "name": "a"}])",
      R"([{"path": "/a", "name": "a", "lastOpenedAt": 1}, {"path": "/b", "name": "b", "lastOpenedAt": "2"}])",
      R"([{"path": "/a", "path": "/b", "name": "a", "lastOpenedAt": 1}])",
      R"([{"path": "/a", "name": "a", "lastOpenedAt": 1}] x)",
      R"([{"path": "/a", "name": null, "lastOpenedAt": 1}])",
      R"([{"path": "/a", "name": "a", "lastOpenedAt": 1.0}])",
      R"([{"path": "/a", "name": "a", "lastOpenedAt": 1e3}])",
      R"([{"path": "/a", "name": "a", "lastOpenedAt": 9223372036854775808}])",
      R"([1])",
      "[{\"path\": \"/\xff\", \"name\": \"a\", \"lastOpenedAt\": 1}]",
      "\xEF\xBB\xBF[]",
  };
  for (const char* text : faulty) {
    write_file(file, text);
    EXPECT_TRUE(load(file).empty()) << text;
  }
  // The file has to go first, because a folder cannot be made while a file holds its name.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // a folder in its place
  EXPECT_TRUE(load(file).empty());
}

TEST(RecentList, ReadsEntriesAsTheyStand) {
  TempDir dir;
  const std::filesystem::path file = dir / "recent_libraries.json";
  // Whitespace around the array, keys in another order and unknown keys such as "extra" are
  // accepted. The second time is the largest int64_t, the last value before the overflow that the
  // test above rejects.
  write_file(file,
             " \n[{\"lastOpenedAt\": -5, \"extra\": {\"x\": [1]}, \"name\": \"b\", \"path\": \"/b\"},\n"
             " {\"path\": \"/b\", \"name\": \"\", \"lastOpenedAt\": 9223372036854775807}]\t\r\n");
  std::vector<RecentLibrary> expected = {{"/b", "b", -5}, {"/b", "", INT64_MAX}};
  EXPECT_EQ(load(file), expected);  // duplicates and order kept
}

TEST(RecentList, WritesTheFixedLayout) {
  TempDir dir;
  const std::filesystem::path file = dir / "deep" / "config" / "recent_libraries.json";
  // The folders deep and config do not exist yet, so this also checks that record makes the
  // missing parents.
  ASSERT_TRUE(record(file, "/lib/a.vespolin", 100));
  ASSERT_TRUE(record(file, "/lib/\"写真\"\\\t\x01.vespolin", 200));
  EXPECT_EQ(read_file(file),
            "[\n"
            "  {\n"
            "    \"path\": \"/lib/\\\"写真\\\"\\\\\\t\\u0001.vespolin\",\n"
            "    \"name\": \"\\\"写真\\\"\\\\\\t\\u0001\",\n"
            "    \"lastOpenedAt\": 200\n"
            "  },\n"
            "  {\n"
            "    \"path\": \"/lib/a.vespolin\",\n"
            "    \"name\": \"a\",\n"
            "    \"lastOpenedAt\": 100\n"
            "  }\n"
            "]");
  EXPECT_EQ(load(file)[0].path, "/lib/\"写真\"\\\t\x01.vespolin");
  // No temporary file is left beside the list.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(RecentList, RecordingMovesToTheFrontAndKeepsTen) {
  TempDir dir;
  const std::filesystem::path file = dir / "recent_libraries.json";
  // Twelve records with room for ten push out the two oldest, 0 and 1, which leaves 11 down to 2.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(record(file, "/l/" + std::to_string(i) + ".vespolin", i));
  auto entries = load(file);
  ASSERT_EQ(entries.size(), kMaxEntries);
  EXPECT_EQ(entries.front().path, "/l/11.vespolin");
  EXPECT_EQ(entries.back().path, "/l/2.vespolin");

  // Path 5 is already listed, so it moves instead of being added, and nothing drops off the end.
  // The order becomes 5, 11, 10, 9, 8, 7, 6, 4, 3, 2, which puts 6 at index 6 and 4 right behind
  // it.
  ASSERT_TRUE(record(file, "/l/5.vespolin", 50));
  entries = load(file);
  ASSERT_EQ(entries.size(), kMaxEntries);
  EXPECT_EQ(entries[0], (RecentLibrary{"/l/5.vespolin", "5", 50}));
  EXPECT_EQ(entries[1].path, "/l/11.vespolin");
  EXPECT_EQ(entries[6].path, "/l/6.vespolin");
  EXPECT_EQ(entries[7].path, "/l/4.vespolin");

  // Letter case and a trailing slash make other entries; the name is the same.
  ASSERT_TRUE(record(file, "/l/5.vespolin/", 51));
  ASSERT_TRUE(record(file, "/L/5.vespolin", 52));
  // Paths are compared as exact text, so the three spellings of library 5 now hold the first three
  // places.
  entries = load(file);
  EXPECT_EQ(entries[0], (RecentLibrary{"/L/5.vespolin", "5", 52}));
  EXPECT_EQ(entries[1], (RecentLibrary{"/l/5.vespolin/", "5", 51}));
  EXPECT_EQ(entries[2].path, "/l/5.vespolin");
}

TEST(RecentList, RecordingCleansAHandMadeList) {
  TempDir dir;
  const std::filesystem::path file = dir / "recent_libraries.json";
  std::string text = "[";
  for (int i = 0; i < 25; ++i) {
    text += (i ? "," : "") + std::string(R"({"path": "/same", "name": "x", "lastOpenedAt": 1})");
  }
  write_file(file, text + "]");
  ASSERT_TRUE(record(file, "/new.vespolin", 7));
  auto entries = load(file);
  // The new entry and nine of the 25 copies of /same remain: record cuts the list to ten but does
  // not merge duplicates of other paths.
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[0].path, "/new.vespolin");
  // An invalid list is replaced by a list of one entry.
  write_file(file, "{broken");
  ASSERT_TRUE(record(file, "/new.vespolin", 8));
  EXPECT_EQ(load(file), (std::vector<RecentLibrary>{{"/new.vespolin", "new", 8}}));
}

TEST(RecentList, Removing) {
  TempDir dir;
  const std::filesystem::path file = dir / "recent_libraries.json";
  // Nothing matched: nothing written, so no file appears and an invalid one stays.
  auto removed = remove(file, "/a.vespolin");
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  write_file(file, "not json");
  // Removing from an unreadable list succeeds and leaves the file's bytes alone, whereas record
  // replaces such a file.
  ASSERT_TRUE(remove(file, "/a.vespolin"));
  EXPECT_EQ(read_file(file), "not json");

  std::string text = "[";
  for (int i = 0; i < 15; ++i) {
    // i % 14 gives /p0 for both i = 0 and i = 14, so the list has 15 entries and one duplicated
    // path.
    text += (i ? "," : "") + std::string(R"({"path": "/p)") + std::to_string(i % 14) +
            R"(", "name": "n", "lastOpenedAt": 1})";
  }
  write_file(file, text + "]");
  removed = remove(file, "/p0");  // two entries of 15; no cut to 10
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->size(), 13u);
  // The returned list must equal what was written, so a caller can use it without loading again.
  EXPECT_EQ(load(file), *removed);

  write_file(file, R"([{"path": "/only", "name": "o", "lastOpenedAt": 1}])");
  removed = remove(file, "/only");
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->empty());
  // Removing the last entry leaves a file with an empty array; the file itself is not deleted.
  EXPECT_EQ(read_file(file), "[]");
}

TEST(RecentList, FailsWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A regular file stands where the parent folder is needed, so making the folder fails whatever
  // rights the test runs with.
  write_file(dir / "blocker", "");
  auto recorded = record(dir / "blocker" / "recent_libraries.json", "/a.vespolin", 1);
  ASSERT_FALSE(recorded);
  EXPECT_EQ(recorded.error().code(), "io");
}

TEST(LibraryName, IsTheStemOfTheLastComponent) {
  // Trailing slashes and a final "." are passed over before the last component is taken. Only the
  // last extension is cut, so a.b.vespolin gives a.b, and a leading dot starts no extension, so
  // .vespolin stays whole. A byte that is not UTF-8 becomes U+FFFD, the bytes EF BF BD.
  const std::pair<std::string, std::string> cases[] = {
      {"/x/photos.vespolin", "photos"},
      {"/x/a.b.vespolin", "a.b"},
      {"/x/photos.vespolin/", "photos"},
      {"/x/photos.vespolin//", "photos"},
      {"/x/photos.vespolin/.", "photos"},
      {"relative.vespolin", "relative"},
      {"/x/..vespolin", "."},
      {"/x/.vespolin", ".vespolin"},
      {"/x/noext", "noext"},
      {"/x/a.", "a"},
      {"/", ""},
      {"/x/..", ""},
      {".", ""},
      {"", ""},
      {"/x/\xff.vespolin", "\xEF\xBF\xBD"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(library_name(path), name) << path;
  // Unlike library_name, path_text keeps the trailing slash and changes only the invalid byte.
  EXPECT_EQ(path_text("/x/\xff.vespolin/"), "/x/\xEF\xBF\xBD.vespolin/");
}

}  // namespace
}  // namespace vespolin::services::recent
