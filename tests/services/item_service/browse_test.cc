#include "services/item_service/browse.h"

#include <gtest/gtest.h>

#include "support/catalog_fixture.h"

namespace vespolin::services::item_service {
namespace {

using test_support::CatalogFixture;

using AbsPathTest = CatalogFixture;

TEST_F(AbsPathTest, FollowsTheFolderToWhereTheFileReallyIs) {
  model::Item item = add_item({.display_name = "moved"});
  std::filesystem::path live = root() / "files" / item.id / "moved.txt";
  EXPECT_EQ(*abs_path(library(), item.id), live);

  // The row says trashed, but the folder never left files/.
  ASSERT_TRUE(library().db().with_tx([&](repository::Connection& c) {
    return c.execute("UPDATE items SET trashed_at = 1 WHERE id = ?1", {item.id});
  }));
  EXPECT_EQ(*abs_path(library(), item.id), live);

  // Nowhere to be found: the place its row names.
  std::filesystem::remove_all(root() / "files" / item.id);
  EXPECT_EQ(*abs_path(library(), item.id), root() / "trash" / item.id / "moved.txt");

  auto unknown = abs_path(library(), "nope");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), AppError::invalid_input("アイテムが見つかりません: nope"));
}

}  // namespace
}  // namespace vespolin::services::item_service
