/*
 * Exercises tags, tag groups, item links and smart filters on one small data set. SetUp builds it
 * in a single transaction: items a and b, tags t1 and t2 both on a, and one group. Name lookups
 * and the unique constraints on names follow SQLite's NOCASE rule, which folds ASCII letters and
 * nothing else. Repeating a link keeps the old row, while a repeated filter name or a link to an
 * unknown item is an error.
 */
#include "repository/tags.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "repository/items.h"
#include "repository/links.h"
#include "repository/smart_filters.h"
#include "support/library_fixture.h"
#include "support/must.h"

namespace vespolin::repository {
namespace {

using test_support::must;

class TagRepository : public testing::Test {
 protected:
  void SetUp() override {
    auto setup = db().with_tx([](Connection& c) -> Result<void> {
      for (const char* id : {"a", "b"}) {
        model::Item item;
        item.id = id;
        item.display_name = id;
        item.file_name = id;
        VESPOLIN_TRY(items::insert(c, item, id, ""));
      }
      // The name of t2 is the Greek capital alpha, not the Latin A it looks like; the case tests
      // depend on it.
      VESPOLIN_TRY(c.execute("INSERT INTO tags (id, name, created_at) VALUES ('t1', 'Photo', 0), ('t2', 'Α', 0)"));
      VESPOLIN_TRY(c.execute("INSERT INTO tag_groups (id, name, color) VALUES ('g', 'Places', '#00ff00')"));
      return items::add_tags(c, "a", {"t1", "t2"});
    });
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
    // half-built data.
    ASSERT_TRUE(setup) << setup.error().display();
  }
  Db& db() { return open_.library().db(); }

  test_support::OpenLibrary open_;
};

TEST_F(TagRepository, FindByNameIgnoresAsciiCaseOnly) {
  auto find = [&](const std::string& name) {
    return must(db().with([&](Connection& c) { return tags::find_by_name(c, name); }));
  };
  ASSERT_TRUE(find("photo"));
  EXPECT_EQ(*find("photo"), (model::Tag{"t1", "Photo", std::nullopt, 0, 0}));
  EXPECT_FALSE(find("photo "));
  EXPECT_TRUE(find("Α"));
  EXPECT_FALSE(find("α")) << "Greek letters differ in case for NOCASE";
  auto insert_small_alpha = db().with_tx(
      [](Connection& c) { return c.execute("INSERT INTO tags (id, name, created_at) VALUES ('t3', 'α', 0)"); });
  EXPECT_TRUE(insert_small_alpha) << "the unique constraint treats the Greek small letter as another name";
}

TEST_F(TagRepository, GroupLookupIgnoresAsciiCase) {
  auto group = db().with([](Connection& c) { return tags::group_find_by_name(c, "PLACES"); });
  ASSERT_TRUE(group && *group);
  EXPECT_EQ(**group, (model::TagGroup{"g", "Places", "#00ff00", 0}));
}

TEST_F(TagRepository, PairsForItems) {
  auto empty = db().with([](Connection& c) { return tags::pairs_for_items(c, {}); });
  EXPECT_TRUE(empty->empty());
  // Sorting the pairs keeps the comparison independent of the order the query returns. Item b has
  // no tags and missing does not exist; neither yields a pair or an error.
  auto pairs = *db().with([](Connection& c) { return tags::pairs_for_items(c, {"a", "b", "missing"}); });
  std::sort(pairs.begin(), pairs.end());
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(pairs, (Pairs{{"a", "t1"}, {"a", "t2"}}));
}

TEST_F(TagRepository, RowMappingsNameTheBadColumn) {
  auto counted = db().with([](Connection& c) {
    // The text 'many' takes the place of the count, the sixth column, hence index 5. SQLite names
    // this unaliased expression after its own text, quotes included, and that name ends up in the
    // message.
    return c.query<model::TagWithCount>("SELECT id, name, group_id, sort_order, last_used_at, 'many' FROM tags", {},
                                        tags::row_to_tag_with_count);
  });
  ASSERT_FALSE(counted);
  EXPECT_EQ(counted.error().detail(), "Invalid column type Text at index: 5, name: 'many'");
}

TEST_F(TagRepository, LinkAddKeepsTheFirstCreationTime) {
  ASSERT_TRUE(db().with_tx([](Connection& c) { return links::add(c, "a", "b", 10); }));
  // Repeating a link succeeds but does not touch the stored row, so the time stays 10 and not 20.
  ASSERT_TRUE(db().with_tx([](Connection& c) { return links::add(c, "a", "b", 20); }));
  auto created = db().with([](Connection& c) {
    return c.query<int64_t>("SELECT created_at FROM item_links", {}, [](const Row& row) { return row.integer(0); });
  });
  EXPECT_EQ(*created, std::vector<int64_t>{10});
  EXPECT_FALSE(db().with_tx([](Connection& c) { return links::add(c, "a", "missing", 1); }));
}

TEST_F(TagRepository, SmartFilterNamesAreUniqueIgnoringAsciiCase) {
  ASSERT_TRUE(db().with_tx([](Connection& c) { return smart_filters::insert(c, "s1", "Recent", "{}", 5); }));
  auto found = db().with([](Connection& c) { return smart_filters::find_by_name(c, "RECENT"); });
  EXPECT_EQ(**found, "s1");
  // The ids differ, so the clash comes from the name alone.
  auto duplicate = db().with_tx([](Connection& c) { return smart_filters::insert(c, "s2", "recent", "{}", 6); });
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().display(), "データベースエラー: UNIQUE constraint failed: smart_filters.name");
  auto listed = db().with([](Connection& c) {
    return c.query<model::SmartFilter>("SELECT id, name, query, sort_order FROM smart_filters", {},
                                       smart_filters::row_to_smart_filter);
  });
  EXPECT_EQ(*listed, (std::vector<model::SmartFilter>{{"s1", "Recent", "{}", 0}}));
}

}  // namespace
}  // namespace vespolin::repository
