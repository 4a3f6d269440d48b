// The text search of the item query against its plain form: a LIKE over every
// display name OR-ed with the full-text match, on a generated library whose names
// and full-text rows have drifted apart in every way a library can see (renamed
// items whose index rows still hold the old name, lost index rows, trashed and
// deleted items), searched with random texts made of the letters where LIKE and
// the trigram index fold case differently.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "repository/item_query.h"
#include "repository/items.h"
#include "services/item_service/browse.h"
#include "support/library_fixture.h"
#include "text/text.h"

namespace vespolin::services::item_service {
namespace {

using model::ItemFilter;
using model::ItemSort;
using repository::Connection;
using repository::Row;
using repository::item_query::BoundSql;
using repository::item_query::build_where;
using repository::item_query::fts_phrase;
using repository::item_query::like_pattern;
using repository::item_query::order_by;
using repository::item_query::page_text_plan;
using repository::item_query::TextPlan;

// Pieces of names, bodies and search texts: ASCII in both cases, letters that only
// the trigram index folds (É/é, the Kelvin sign, long s), LIKE's wildcards and
// escape, a double quote, Japanese and blanks.
const std::vector<std::string> kPieces = {"ab", "AB", "aB", "c",  "é",    "É",  "\u212A", "k", "\u017F", "s",
                                          "%",  "_",  "\\", "\"", "議事", "録", " ",      "x", "rep",    "REP"};

constexpr int kItems = 240;
constexpr int kSearches = 150;

std::string random_text(std::mt19937& random, int min_pieces, int max_pieces) {
  std::string text;
  for (int count = std::uniform_int_distribution(min_pieces, max_pieces)(random); count > 0; --count) {
    text += kPieces[random() % kPieces.size()];
  }
  return text;
}

class ItemSearch : public testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(20261217);
    ASSERT_TRUE(library().db().with_tx([&](Connection& c) -> Result<void> {
      for (int i = 0; i < kItems; ++i) VESPOLIN_TRY(insert_item(c, random, i));
      return {};
    }));
  }

  library::Library& library() { return opened_.library(); }

  Result<void> insert_item(Connection& c, std::mt19937& random, int index) {
    model::Item item;
    item.id = "i" + std::to_string(1000 + index);
    item.display_name = random_text(random, 1, 5);
    item.file_name = random_text(random, 1, 3) + ".txt";
    item.ext = "txt";
    item.kind = index % 3 == 0 ? model::ItemKind::Note : model::ItemKind::Document;
    item.size = static_cast<int64_t>(random() % 50);  // ties, so that the id decides
    item.imported_at = static_cast<int64_t>(random() % 40);
    item.modified_at = item.created_at = static_cast<int64_t>(random() % 40);
    VESPOLIN_TRY(repository::items::insert(c, item, "hash", random_text(random, 0, 6)));
    switch (index % 8) {
      case 1:  // renamed: the full-text row keeps the old name
        VESPOLIN_TRY(
            c.execute("UPDATE items SET display_name = ?1 WHERE id = ?2", {random_text(random, 1, 4), item.id}));
        return {};
      case 2:  // its full-text rows were lost
        return c.execute_batch(
            "DELETE FROM items_fts WHERE rowid = (SELECT rowid FROM items_fts_map WHERE item_id = '" + item.id +
            "'); DELETE FROM items_fts_map WHERE item_id = '" + item.id + "'");
      case 3:
        return c.execute_batch("UPDATE items SET trashed_at = 5 WHERE id = '" + item.id + "'");
      case 4:  // deleted, full-text rows and all
        return c.execute_batch(
            "DELETE FROM items_fts WHERE rowid = (SELECT rowid FROM items_fts_map WHERE item_id = '" + item.id +
            "'); DELETE FROM items WHERE id = '" + item.id + "'");
      case 5:  // its rows rewritten by a program that names only the item id in the map
        return c.execute_batch(
            "DELETE FROM items_fts WHERE rowid = (SELECT rowid FROM items_fts_map WHERE item_id = '" + item.id +
            "'); DELETE FROM items_fts_map WHERE item_id = '" + item.id +
            "'; INSERT INTO items_fts_map (item_id) VALUES ('" + item.id +
            "'); INSERT INTO items_fts (rowid, display_name, file_name, memo, body)"
            " SELECT last_insert_rowid(), display_name, file_name, memo, 'rep' FROM items WHERE id = '" +
            item.id + "'");
      default:
        return {};
    }
  }

  // The plain form: every display name tested with LIKE, or the full-text match.
  std::string plain_where(const ItemFilter& filter) const {
    std::string where = filter.in_trash ? "trashed_at IS NOT NULL" : "trashed_at IS NULL";
    if (!filter.kinds.empty()) where += " AND kind = 'note'";
    return where +
           " AND (display_name LIKE ?1 ESCAPE '\\' OR id IN (SELECT item_id FROM items_fts_map WHERE rowid IN "
           "(SELECT rowid FROM items_fts WHERE items_fts MATCH ?2)))";
  }

  std::vector<std::string> plain_page(const ItemFilter& filter, ItemSort sort, int64_t limit, int64_t offset) {
    std::string trimmed(text::trim_white_space(*filter.text));
    std::string sql = "SELECT id FROM items WHERE " + plain_where(filter) + " ORDER BY " + std::string(order_by(sort)) +
                      " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    return select_ids(sql, {like_pattern(trimmed), fts_phrase(trimmed)});
  }

  int64_t plain_total(const ItemFilter& filter) {
    std::string trimmed(text::trim_white_space(*filter.text));
    return select_ids("SELECT id FROM items WHERE " + plain_where(filter), {like_pattern(trimmed), fts_phrase(trimmed)})
        .size();
  }

  // The page as each text plan finds it, through the statement the query runs.
  std::vector<std::string> page_by_plan(const ItemFilter& filter, TextPlan plan, ItemSort sort, int64_t limit,
                                        int64_t offset) {
    BoundSql where = build_where(filter, plan);
    std::vector<repository::Param> params = where.params();
    std::string sql = "SELECT id FROM items WHERE " + where.text + " ORDER BY " + std::string(order_by(sort)) +
                      " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    auto ids = library().db().with(
        [&](Connection& c) { return c.query<std::string>(sql, params, [](const Row& row) { return row.text(0); }); });
    EXPECT_TRUE(ids) << ids.error().display();
    return ids ? *ids : std::vector<std::string>();
  }

  std::vector<std::string> select_ids(const std::string& sql, const std::vector<std::string>& values) {
    std::vector<repository::Param> params(values.begin(), values.end());
    auto ids = library().db().with(
        [&](Connection& c) { return c.query<std::string>(sql, params, [](const Row& row) { return row.text(0); }); });
    EXPECT_TRUE(ids) << ids.error().display();
    return ids ? *ids : std::vector<std::string>();
  }

  test_support::OpenLibrary opened_;
};

TEST_F(ItemSearch, EveryPlanGivesThePagesAndTotalOfThePlainForm) {
  std::mt19937 random(7);
  int non_empty = 0;
  for (int search = 0; search < kSearches; ++search) {
    ItemFilter filter;
    filter.text = random_text(random, 1, 3);
    filter.in_trash = search % 7 == 0;
    if (search % 5 == 0) filter.kinds = {model::ItemKind::Note};
    const auto sort = static_cast<ItemSort>(random() % 10);
    const int64_t limit = 1 + static_cast<int64_t>(random() % 30);
    const int64_t offset = static_cast<int64_t>(random() % 60);  // pages near the end are read from it
    SCOPED_TRACE("text [" + *filter.text + "] sort " + std::to_string(static_cast<int>(sort)) + " limit " +
                 std::to_string(limit) + " offset " + std::to_string(offset));

    const std::vector<std::string> expected = plain_page(filter, sort, limit, offset);
    const int64_t expected_total = plain_total(filter);
    non_empty += expected_total > 0;

    auto page = query(library(), filter, sort, limit, offset);
    ASSERT_TRUE(page) << page.error().display();
    std::vector<std::string> found;
    for (const ItemView& view : page->items) found.push_back(view.item.id);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(page->total, expected_total);
    for (TextPlan plan : {TextPlan::FromIndexes, TextPlan::RowByRow}) {
      EXPECT_EQ(page_by_plan(filter, plan, sort, limit, offset), expected) << "plan " << static_cast<int>(plan);
    }
  }
  EXPECT_GT(non_empty, kSearches / 3) << "the searches should mostly find something";
}

// Names change after the index was filled: the triggers keep it in step.
TEST_F(ItemSearch, RenamedAndDeletedItemsAreFoundByTheirCurrentName) {
  ASSERT_TRUE(library().db().with_tx([](Connection& c) {
    return c.execute_batch(
        "UPDATE items SET display_name = 'zzq renamed' WHERE id = 'i1005';"
        "DELETE FROM items_fts WHERE rowid IN (SELECT rowid FROM items_fts_map WHERE item_id IN ('i1005', 'i1006'));"
        "UPDATE items SET display_name = 'zzq gone' WHERE id = 'i1006';"
        "DELETE FROM items WHERE id = 'i1006'");
  }));
  ItemFilter filter;
  filter.text = "ZZQ";
  for (TextPlan plan : {TextPlan::FromIndexes, TextPlan::RowByRow}) {
    EXPECT_EQ(page_by_plan(filter, plan, ItemSort::NameAsc, 10, 0), std::vector<std::string>{"i1005"});
  }
}

// Another program, writing without foreign keys, left a full-text row whose map row
// names no item: the items that hold the text are still all counted.
TEST_F(ItemSearch, AMapRowWithoutItemCountsNothingAndHidesNothing) {
  ASSERT_TRUE(library().db().with([](Connection& c) {
    return c.execute_batch(
        "UPDATE items SET display_name = 'zzq named' WHERE id = 'i1007';"
        "PRAGMA foreign_keys = OFF;"
        "INSERT INTO items_fts_map (item_id) VALUES ('nobody');"
        "INSERT INTO items_fts (rowid, display_name, file_name, memo, body)"
        " VALUES (last_insert_rowid(), 'zzq', 'zzq', '', 'zzq');"
        "PRAGMA foreign_keys = ON;");
  }));
  ItemFilter filter;
  filter.text = "zzq";
  auto page = query(library(), filter, ItemSort::NameAsc, 10, 0);
  ASSERT_TRUE(page) << page.error().display();
  EXPECT_EQ(page->total, 1);
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->items[0].item.id, "i1007");
}

struct PlanCase {
  int64_t total, all_items, offset, limit;
  TextPlan plan;
};

TEST(PageTextPlan, WalksTheSortOrderOnlyWhenThePageFillsSoonerThanTheMatchesAreRead) {
  for (const PlanCase& c : std::vector<PlanCase>{
           {120'000, 1'000'000, 0, 200, TextPlan::RowByRow},           // a common word: 1,700 rows walked
           {20, 1'000'000, 0, 200, TextPlan::FromIndexes},             // a rare one
           {120'000, 1'000'000, 100'000, 200, TextPlan::FromIndexes},  // deep in a common word's pages
           {0, 1'000, 0, 200, TextPlan::FromIndexes},
           {1'000, 1'000, 0, 1'000, TextPlan::FromIndexes},  // even: the matches are read
           {1'000, 1'000, 0, 999, TextPlan::RowByRow},
           {1'000, 1'000, INT64_MAX, 1'000, TextPlan::FromIndexes},
       }) {
    EXPECT_EQ(page_text_plan(c.total, c.all_items, c.offset, c.limit), c.plan)
        << c.total << " of " << c.all_items << " at " << c.offset << "+" << c.limit;
  }
}

}  // namespace
}  // namespace vespolin::services::item_service
