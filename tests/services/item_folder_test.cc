#include "services/item_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vespolin::services::item_folder {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::string what;
  std::vector<std::string> entries;  // relative to the library root; a trailing "/" makes a folder
  bool trashed;
  std::string expected;  // relative to the library root
};

TEST(ItemFolderTest, FindsTheItemsFileWhereItLiesAndUnderTheNameItHas) {
  const std::vector<Case> cases = {
      {"where the row says", {"files/a/photo.jpg"}, false, "files/a/photo.jpg"},
      {"a trashed item", {"trash/a/photo.jpg"}, true, "trash/a/photo.jpg"},
      {"a move into the trash that failed", {"files/a/photo.jpg"}, true, "files/a/photo.jpg"},
      {"a rename that was cut short", {"files/a/new name.jpg"}, false, "files/a/new name.jpg"},
      {"renamed and not moved to the trash", {"files/a/new name.jpg"}, true, "files/a/new name.jpg"},
      {"renamed beside a save's leftover", {"files/a/new.md", "files/a/.new.md.tmp-12-0"}, false, "files/a/new.md"},
      {"renamed beside a folder", {"files/a/new.jpg", "files/a/inner/"}, false, "files/a/new.jpg"},
      {"the named file beats another one", {"files/a/photo.jpg", "files/a/other.jpg"}, false, "files/a/photo.jpg"},
      {"two files under other names", {"files/a/one.jpg", "files/a/two.jpg"}, false, "files/a/photo.jpg"},
      {"an empty folder", {"files/a/"}, false, "files/a/photo.jpg"},
      {"no folder", {}, true, "trash/a/photo.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir root;
    for (const std::string& entry : c.entries) {
      if (entry.ends_with('/')) {
        fs::create_directories(root / entry);
      } else {
        test_support::write_file(root / entry, "content");
      }
    }
    auto found = find_file(root.path(), "a", c.trashed, "photo.jpg");
    ASSERT_TRUE(found) << found.error().display();
    EXPECT_EQ(*found, root / c.expected);
  }
}

TEST(ItemFolderTest, ALinkUnderAnotherNameIsNoItemFile) {
  test_support::TempDir root;
  test_support::write_file(root / "outside.jpg", "content");
  fs::create_directories(root / "files/a");
  fs::create_symlink(root / "outside.jpg", root / "files/a/link.jpg");
  auto found = find_file(root.path(), "a", false, "photo.jpg");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, root / "files/a/photo.jpg");
}

}  // namespace
}  // namespace vespolin::services::item_folder
