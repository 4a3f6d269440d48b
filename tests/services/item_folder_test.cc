/*
 * Lays out small item folders in a temporary library root and checks which path find_file gives
 * for a recorded id, trashed flag, file name, extension and size. Most layouts sit in one table,
 * which make() writes to disk and photo() pairs with a fixed record. Where no file qualifies, the
 * answer is still a path and not an error: the one the record names.
 */
#include "services/item_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vespolin::services::item_folder {
namespace {

namespace fs = std::filesystem;

// Its 7 bytes are the size photo() records, so an entry with default content matches by size,
// while "other content" with 13 bytes does not.
const std::string kContent = "content";

// A file of the item's folder, with the item's content unless said otherwise.
struct Entry {
  std::string path;  // relative to the library root; a trailing "/" makes a folder
  std::string content = kContent;
};

// The trashed flag is what the row says, not where the folder lies; some cases set the two at
// odds.
struct Case {
  std::string what;
  std::vector<Entry> entries;
  bool trashed;
  std::string expected;  // relative to the library root
};

// The item "a" whose row records "photo.jpg" of kContent's size.
RecordedFile photo(bool trashed) { return {"a", trashed, "photo.jpg", "jpg", static_cast<int64_t>(kContent.size())}; }

void make(const fs::path& root, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (entry.path.ends_with('/')) {
      fs::create_directories(root / entry.path);
    } else {
      test_support::write_file(root / entry.path, entry.content);
    }
  }
}

TEST(ItemFolderTest, FindsTheItemsFileWhereItLiesAndUnderTheNameItHas) {
  // The recorded name wins whatever the file's size. Failing that, one visible regular file with
  // the recorded extension, in either case, and the recorded size is taken as the renamed item:
  // new.jpg with 7 bytes is found beside other.jpg with 13. Two such files decide nothing, so the
  // recorded path is returned. A trashed item still lying in files/ is found there.
  const std::vector<Case> cases = {
      {"where the row says", {{"files/a/photo.jpg"}}, false, "files/a/photo.jpg"},
      {"a trashed item", {{"trash/a/photo.jpg"}}, true, "trash/a/photo.jpg"},
      {"a move into the trash that failed", {{"files/a/photo.jpg"}}, true, "files/a/photo.jpg"},
      {"the named file, whatever its size", {{"files/a/photo.jpg", "edited"}}, false, "files/a/photo.jpg"},
      {"a rename that was cut short", {{"files/a/new name.jpg"}}, false, "files/a/new name.jpg"},
      {"renamed and not moved to the trash", {{"files/a/new name.jpg"}}, true, "files/a/new name.jpg"},
      {"renamed, the extension in capitals", {{"files/a/NEW.JPG"}}, false, "files/a/NEW.JPG"},
      {"renamed beside a save's leftover",
       {{"files/a/new.jpg"}, {"files/a/.new.jpg.tmp-12-0"}},
       false,
       "files/a/new.jpg"},
      {"renamed beside a file manager's file", {{"files/a/new.jpg"}, {"files/a/.DS_Store"}}, false, "files/a/new.jpg"},
      {"renamed beside a file of the user's",
       {{"files/a/new.jpg"}, {"files/a/my diary.txt"}},
       false,
       "files/a/new.jpg"},
      {"renamed beside a picture of another size",
       {{"files/a/new.jpg"}, {"files/a/other.jpg", "other content"}},
       false,
       "files/a/new.jpg"},
      {"renamed beside a folder", {{"files/a/new.jpg"}, {"files/a/inner/"}}, false, "files/a/new.jpg"},
      {"the named file beats another one", {{"files/a/photo.jpg"}, {"files/a/other.jpg"}}, false, "files/a/photo.jpg"},
      {"only a file of the user's", {{"files/a/precious.txt"}}, false, "files/a/photo.jpg"},
      {"only a picture of another size", {{"files/a/diary.jpg", "other content"}}, false, "files/a/photo.jpg"},
      {"only a hidden picture", {{"files/a/.photo.jpg"}}, false, "files/a/photo.jpg"},
      {"two files that could be it", {{"files/a/one.jpg"}, {"files/a/two.jpg"}}, false, "files/a/photo.jpg"},
      {"an empty folder", {{"files/a/"}}, false, "files/a/photo.jpg"},
      {"no folder", {}, true, "trash/a/photo.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new root for each case, as files left from the one before would count as further
    // candidates.
    test_support::TempDir root;
    make(root.path(), c.entries);
    auto found = find_file(root.path(), photo(c.trashed));
    ASSERT_TRUE(found) << found.error().display();
    EXPECT_EQ(*found, root / c.expected);
  }
}

// A rename keeps no extension that the item does not have: any name can be the
// renamed file of an item recorded without one.
TEST(ItemFolderTest, AnItemWithoutExtensionIsFoundUnderAnyNameOfItsSize) {
  test_support::TempDir root;
  make(root.path(), {{"files/a/release notes.v2"}, {"files/a/.DS_Store", "other content"}});
  // With an empty recorded extension, ".v2" does not rule the file out, and its 7 bytes match. The
  // other file is hidden and has another size, so one candidate remains.
  auto found = find_file(root.path(), {"a", false, "README", "", static_cast<int64_t>(kContent.size())});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, root / "files/a/release notes.v2");
}

TEST(ItemFolderTest, ALinkUnderAnotherNameIsNoItemFile) {
  test_support::TempDir root;
  test_support::write_file(root / "outside.jpg", kContent);
  fs::create_directories(root / "files/a");
  // The link's name has the right extension and its target the right size, so only its being a
  // link keeps it from being taken for the renamed file.
  fs::create_symlink(root / "outside.jpg", root / "files/a/link.jpg");
  auto found = find_file(root.path(), photo(false));
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, root / "files/a/photo.jpg");
}

}  // namespace
}  // namespace vespolin::services::item_folder
