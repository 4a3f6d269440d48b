/*
 * Pins down the SQL text and bound values that build_where and count_statement make from an
 * ItemFilter, without opening a database. Each table case has a function that changes a default
 * filter and the text that must come out of it, so a change in spacing alone is enough to fail.
 * Values are bound by position, so their order has to follow the question marks in the text. Count
 * cases compare their values with those of build_where for the same filter, which keeps the two in
 * step. The page tests use numbers only and check when a page is read from the far end of the sort
 * order.
 */
#include "repository/item_query.h"

#include <gtest/gtest.h>

#include <functional>

namespace vespolin::repository::item_query {
namespace {

using model::ItemFilter;
using model::ItemKind;
using model::TagMode;
using Values = std::vector<BoundSql::Value>;

// set starts from a default filter, so a case names only the keys it is about. text is the whole
// condition, with one question mark for each entry of values, in the same order.
struct WhereCase {
  const char* name;
  std::function<void(ItemFilter&)> set;
  std::string text;
  Values values;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WhereCase& where_case, std::ostream* out) { *out << where_case.name; }

// A default filter leaves out the trash, so this text opens the condition of each case that does
// not set in_trash.
const std::string kLive = "trashed_at IS NULL";
// The three marks take the LIKE pattern, the phrase for the name index and the same phrase for the
// full-text index. A hit in the name index also has to pass LIKE. The second branch goes from a
// full-text row through the map to the item; COALESCE looks the item up by id where the map row
// holds no item_rowid. The line breaks and the indentation are part of the expected text.
const std::string kFullText =
    " AND (display_name LIKE ? ESCAPE '\\' AND rowid IN (\n"
    "                        SELECT rowid FROM items_names_fts WHERE items_names_fts MATCH ?)\n"
    "                    OR rowid IN (\n"
    "                        SELECT COALESCE(items_fts_map.item_rowid, (SELECT items.rowid FROM items WHERE "
    "items.id = items_fts_map.item_id)) FROM items_fts\n"
    "                        JOIN items_fts_map ON items_fts_map.rowid = items_fts.rowid\n"
    "                        WHERE items_fts MATCH ?))";

class BuildWhere : public testing::TestWithParam<WhereCase> {};

TEST_P(BuildWhere, GivesTextAndValuesInTableOrder) {
  ItemFilter filter;
  GetParam().set(filter);
  BoundSql where = build_where(filter);
  EXPECT_EQ(where.text, GetParam().text);
  EXPECT_EQ(where.values, GetParam().values);
  EXPECT_EQ(where.params().size(), where.values.size());
}

// Text is trimmed first, the wide space U+3000 included. Length counts characters, not bytes: 写真
// takes six bytes but is two characters, so only names are searched, by LIKE; from three on the
// indexes are used. In the pattern the backslash is doubled before % and _ are escaped, so a\%
// becomes a\\\%. The other way round, the backslash just added for % would be doubled too, and %
// would be a wildcard again. The phrase leaves those characters alone and doubles its quotes.
INSTANTIATE_TEST_SUITE_P(
    FilterKeys, BuildWhere,
    testing::Values(
        WhereCase{"Empty", [](ItemFilter&) {}, kLive, {}},
        WhereCase{"InTrash", [](ItemFilter& f) { f.in_trash = true; }, "trashed_at IS NOT NULL", {}},
        WhereCase{"Kinds",
                  [](ItemFilter& f) {
                    // Kinds are bound as their names in text, not as enum numbers.
                    f.kinds = {ItemKind::Note, ItemKind::Other};
                  },
                  kLive + " AND kind IN (?,?)",
                  {std::string("note"), std::string("other")}},
        WhereCase{"HasLocation",
                  [](ItemFilter& f) { f.has_location = true; },
                  kLive + " AND latitude IS NOT NULL AND longitude IS NOT NULL",
                  {}},
        WhereCase{"DateBounds",
                  [](ItemFilter& f) {
                    // The lower bound is included and the upper one is not: from 1 to 2 matches
                    // the time 1 only, and ranges that meet at a bound share no item.
                    f.modified_from = 1;
                    f.modified_to = 2;
                    f.created_from = 3;
                    f.created_to = 4;
                  },
                  kLive + " AND modified_at >= ? AND modified_at < ? AND created_at >= ? AND created_at < ?",
                  {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}}},
        WhereCase{
            "IdsEmptyMatchesNothing", [](ItemFilter& f) { f.ids = std::vector<std::string>(); }, kLive + " AND 0", {}},
        WhereCase{"Ids",
                  [](ItemFilter& f) {
                    // A list that is set needs one mark for each id. Unset ids add no condition,
                    // while a list that is set but empty adds " AND 0", as the case above shows.
                    f.ids = std::vector<std::string>{"a", "b", "c"};
                  },
                  kLive + " AND id IN (?,?,?)",
                  {std::string("a"), std::string("b"), std::string("c")}},
        WhereCase{"Untagged",
                  [](ItemFilter& f) { f.untagged_only = true; },
                  kLive + " AND NOT EXISTS (SELECT 1 FROM item_tags WHERE item_id = items.id)",
                  {}},
        WhereCase{"TagsAnd",
                  [](ItemFilter& f) {
                    // The tag rows of each item are grouped, and the group must hold as many
                    // different tags as were asked for. An item with t1 alone counts 1, not 2, and
                    // drops out.
                    f.tag_ids = {"t1", "t2"};
                  },
                  kLive + " AND id IN (SELECT item_id FROM item_tags WHERE tag_id IN (?,?) GROUP BY item_id"
                          " HAVING COUNT(DISTINCT tag_id) = 2)",
                  {std::string("t1"), std::string("t2")}},
        WhereCase{"TagsAndCountsARepeatedIdOnce",
                  [](ItemFilter& f) {
                    // The repeat has to go before counting: asking for 3 different tags out of t1
                    // and t2 would match no item. It is dropped from the marks and the values as
                    // well.
                    f.tag_ids = {"t1", "t2", "t1"};
                  },
                  kLive + " AND id IN (SELECT item_id FROM item_tags WHERE tag_id IN (?,?) GROUP BY item_id"
                          " HAVING COUNT(DISTINCT tag_id) = 2)",
                  {std::string("t1"), std::string("t2")}},
        WhereCase{"TagsOr",
                  [](ItemFilter& f) {
                    // One matching tag row is enough in this mode, so the HAVING part is left out.
                    f.tag_ids = {"t1", "t2"};
                    f.tag_mode = TagMode::Or;
                  },
                  kLive + " AND id IN (SELECT item_id FROM item_tags WHERE tag_id IN (?,?) GROUP BY item_id)",
                  {std::string("t1"), std::string("t2")}},
        WhereCase{"TagModeWithoutTagsAddsNothing", [](ItemFilter& f) { f.tag_mode = TagMode::Or; }, kLive, {}},
        WhereCase{"BlankTextAddsNothing", [](ItemFilter& f) { f.text = " \t\u3000 "; }, kLive, {}},
        WhereCase{"ShortTextSearchesNamesOnly",
                  [](ItemFilter& f) { f.text = " ab "; },
                  kLive + " AND display_name LIKE ? ESCAPE '\\'",
                  {std::string("%ab%")}},
        WhereCase{"TwoJapaneseCharactersAreShort",
                  [](ItemFilter& f) { f.text = "写真"; },
                  kLive + " AND display_name LIKE ? ESCAPE '\\'",
                  {std::string("%写真%")}},
        WhereCase{"ThreeCharactersUseTheIndex",
                  [](ItemFilter& f) { f.text = "abc"; },
                  kLive + kFullText,
                  {std::string("%abc%"), std::string("\"abc\""), std::string("\"abc\"")}},
        WhereCase{"ThreeJapaneseCharactersUseTheIndex",
                  [](ItemFilter& f) { f.text = "議事録"; },
                  kLive + kFullText,
                  {std::string("%議事録%"), std::string("\"議事録\""), std::string("\"議事録\"")}},
        WhereCase{"LikeWildcardsAreEscaped",
                  [](ItemFilter& f) { f.text = "50%_off"; },
                  kLive + kFullText,
                  {std::string("%50\\%\\_off%"), std::string("\"50%_off\""), std::string("\"50%_off\"")}},
        WhereCase{"BackslashesAreDoubledBeforeEscaping",
                  [](ItemFilter& f) { f.text = "a\\%"; },
                  kLive + kFullText,
                  {std::string("%a\\\\\\%%"), std::string("\"a\\%\""), std::string("\"a\\%\"")}},
        WhereCase{"QuotesAreDoubledInThePhrase",
                  [](ItemFilter& f) { f.text = "say \"hi\""; },
                  kLive + kFullText,
                  {std::string("%say \"hi\"%"), std::string("\"say \"\"hi\"\"\""), std::string("\"say \"\"hi\"\"\"")}},
        WhereCase{
            "AllKeysInTableOrder",
            [](ItemFilter& f) {
              // Two characters, so the short form is expected. Its pattern is bound last, because
              // the text condition closes the statement.
              f.text = "xy";
              f.tag_ids = {"t"};
              // No item can be untagged and carry t, but both conditions are still written out;
              // build_where does not resolve keys that exclude each other.
              f.untagged_only = true;
              f.kinds = {ItemKind::Image};
              f.in_trash = true;
              f.has_location = true;
              // One bound of each date range is set; the missing partners must add neither text
              // nor a value.
              f.modified_from = 5;
              f.created_to = 6;
              f.ids = std::vector<std::string>{"i"};
            },
            "trashed_at IS NOT NULL AND kind IN (?) AND latitude IS NOT NULL AND longitude IS NOT NULL"
            " AND modified_at >= ? AND created_at < ? AND id IN (?)"
            " AND NOT EXISTS (SELECT 1 FROM item_tags WHERE item_id = items.id)"
            " AND id IN (SELECT item_id FROM item_tags WHERE tag_id IN (?) GROUP BY item_id"
            " HAVING COUNT(DISTINCT tag_id) = 1)"
            " AND display_name LIKE ? ESCAPE '\\'",
            {std::string("image"), int64_t{5}, int64_t{6}, std::string("i"), std::string("t"), std::string("%xy%")}}),
    [](const testing::TestParamInfo<WhereCase>& param_info) { return std::string(param_info.param.name); });

// Walking the sort order, each row reached looks its full-text row up by its id.
TEST(BuildWhereRowByRow, BindsThePatternAndThePhraseOnce) {
  ItemFilter filter;
  filter.text = "abc";
  // This plan binds two values, not three: LIKE tests the name of the row at hand and the name
  // index is not used. The inner search on items_fts does not refer to the outer row; only the map
  // lookup does.
  BoundSql where = build_where(filter, TextPlan::RowByRow);
  EXPECT_EQ(
      where.text,
      kLive +
          " AND (display_name LIKE ? ESCAPE '\\' OR EXISTS (\n"
          "                        SELECT 1 FROM items_fts_map WHERE items_fts_map.item_id = items.id\n"
          "                        AND items_fts_map.rowid IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)))");
  EXPECT_EQ(where.values, (Values{std::string("%abc%"), std::string("\"abc\"")}));
  // Two characters do not reach the full-text index, so the plan makes no difference.
  filter.text = "ab";
  EXPECT_EQ(build_where(filter, TextPlan::RowByRow).text, build_where(filter).text);
}

TEST(PageWindow, ReadsAPageInTheFarHalfFromTheEnd) {
  using model::ItemSort;
  struct Case {
    int64_t limit, offset, total;
    PageWindow window;
  };
  // Reading forward walks offset + limit rows, reading from the end walks total - offset. At
  // offset 401 that is 601 against 599, so the sort is reversed and the new offset is 1000 - 401 -
  // 200 = 399. At 900 only 100 rows are left, and the limit must shrink to 100, or the reversed
  // read would also take 100 rows of the page before.
  for (const Case& c : std::vector<Case>{
           {200, 0, 1000, {ItemSort::NameAsc, 200, 0, false}},
           {200, 400, 1000, {ItemSort::NameAsc, 200, 400, false}},  // 600 rows walked either way
           {200, 401, 1000, {ItemSort::NameDesc, 200, 399, true}},
           {200, 800, 1000, {ItemSort::NameDesc, 200, 0, true}},
           {200, 900, 1000, {ItemSort::NameDesc, 100, 0, true}},      // the last, short page
           {200, 1000, 1000, {ItemSort::NameAsc, 200, 1000, false}},  // past the end: empty either way
           {5, INT64_MAX, 1000, {ItemSort::NameAsc, 5, INT64_MAX, false}},
       }) {
    // With an offset of INT64_MAX, offset + limit does not fit in an int64, so a page past the end
    // has to be recognised without that sum.
    PageWindow window = page_window(ItemSort::NameAsc, c.limit, c.offset, c.total);
    EXPECT_EQ(window.sort, c.window.sort) << c.offset;
    EXPECT_EQ(window.limit, c.window.limit) << c.offset;
    EXPECT_EQ(window.offset, c.window.offset) << c.offset;
    EXPECT_EQ(window.read_reversed, c.window.read_reversed) << c.offset;
  }
  // Walks the enum by number from 0, so SizeAsc has to stay its last value; a sort added after it
  // would not be tested.
  for (int sort = 0; sort <= static_cast<int>(ItemSort::SizeAsc); ++sort) {
    auto s = static_cast<ItemSort>(sort);
    // A sort that reversed to itself would make page_window read from the wrong end; reversing
    // twice has to give the first sort back.
    EXPECT_NE(reversed(s), s);
    EXPECT_EQ(reversed(reversed(s)), s);
  }
}

// Holds no values, as the test takes the expected ones from build_where.
struct CountCase {
  const char* name;
  std::function<void(ItemFilter&)> set;
  std::string text;
};

void PrintTo(const CountCase& count_case, std::ostream* out) { *out << count_case.name; }

// Live items are counted as all items less those in the trash: 10 items with 3 in the trash give
// 7.
const std::string kCountAllLive =
    "SELECT (SELECT COUNT(*) FROM items) - (SELECT COUNT(*) FROM items WHERE trashed_at IS NOT NULL)";
// EXCEPT takes the ids that have a tag row out of the live ones, which leaves the untagged.
const std::string kCountUntaggedLive =
    "SELECT COUNT(*) FROM (SELECT id FROM items WHERE trashed_at IS NULL EXCEPT SELECT item_id FROM item_tags)";

class CountStatement : public testing::TestWithParam<CountCase> {};

// The whole-index forms only where the condition is nothing but the live state
// (with or without the untagged flag); anything else counts the condition itself.
TEST_P(CountStatement, TakesTheIndexFormsOnlyForThePlainViews) {
  ItemFilter filter;
  GetParam().set(filter);
  BoundSql count = count_statement(filter);
  EXPECT_EQ(count.text, GetParam().text);
  if (count.text.find(" FROM items WHERE ") != std::string::npos) {
    // The values of the condition have to come through unchanged and in order. For the plain views
    // both sides are empty.
    EXPECT_EQ(count.values, build_where(filter).values);
  } else {
    EXPECT_TRUE(count.values.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, CountStatement,
    testing::Values(
        CountCase{"Empty", [](ItemFilter&) {}, kCountAllLive},
        CountCase{"BlankTextAndTagModeAddNothing",
                  [](ItemFilter& f) {
                    // Both keys are set, but neither adds a condition, so the short form must
                    // still be chosen. The choice has to follow the conditions that result, not
                    // the keys that were touched.
                    f.text = " \u3000";
                    f.tag_mode = TagMode::Or;
                  },
                  kCountAllLive},
        CountCase{"InTrash", [](ItemFilter& f) { f.in_trash = true; },
                  "SELECT COUNT(*) FROM items WHERE trashed_at IS NOT NULL"},
        CountCase{"Untagged", [](ItemFilter& f) { f.untagged_only = true; }, kCountUntaggedLive},
        CountCase{"UntaggedInTrash",
                  [](ItemFilter& f) {
                    // The EXCEPT form starts from the live items and cannot serve the trash, so
                    // the condition itself is counted.
                    f.untagged_only = true;
                    f.in_trash = true;
                  },
                  "SELECT COUNT(*) FROM items WHERE trashed_at IS NOT NULL"
                  " AND NOT EXISTS (SELECT 1 FROM item_tags WHERE item_id = items.id)"},
        CountCase{"UntaggedOfAKind",
                  [](ItemFilter& f) {
                    // One condition more than the live state and the untagged flag is enough to
                    // leave the short forms.
                    f.untagged_only = true;
                    f.kinds = {ItemKind::Note};
                  },
                  "SELECT COUNT(*) FROM items WHERE trashed_at IS NULL AND kind IN (?)"
                  " AND NOT EXISTS (SELECT 1 FROM item_tags WHERE item_id = items.id)"},
        CountCase{"EmptyIds", [](ItemFilter& f) { f.ids = std::vector<std::string>(); },
                  "SELECT COUNT(*) FROM items WHERE trashed_at IS NULL AND 0"},
        CountCase{"ShortText", [](ItemFilter& f) { f.text = "ab"; },
                  "SELECT COUNT(*) FROM items WHERE trashed_at IS NULL AND display_name LIKE ? ESCAPE '\\'"},
        CountCase{"FullTextWithAKindAlsoCountsAllItems",
                  [](ItemFilter& f) {
                    // Text long enough for the indexes adds a second column with the count of all
                    // items, which the short text above does not. Code that reads the row has to
                    // know which form it gets.
                    f.text = "abc";
                    f.kinds = {ItemKind::Note};
                  },
                  "SELECT COUNT(*), (SELECT COUNT(*) FROM items) FROM items WHERE trashed_at IS NULL AND kind IN (?)" +
                      kFullText}),
    [](const testing::TestParamInfo<CountCase>& param_info) { return std::string(param_info.param.name); });

// A search by text alone, live or in the trash, is counted by its own statement:
// the full-text matches once, then the names without one. Its totals are compared
// with the plain form in search_test.cc.
TEST(CountStatement, TextAloneIsCountedFromTheMatchesWithTheAllItemsCount) {
  for (bool in_trash : {false, true}) {
    ItemFilter filter;
    // Trimmed, this is a"%c: four characters, so long enough for the indexes, with one character
    // that matters to the phrase and one that matters to the pattern.
    filter.text = " a\"%c ";
    filter.in_trash = in_trash;
    BoundSql count = count_statement(filter);
    // Only the start, the end and the trash test are compared, so the middle may change.
    // MATERIALIZED makes SQLite work out the matches once and keep them.
    EXPECT_TRUE(count.text.starts_with("WITH text_matches(item_rowid) AS MATERIALIZED")) << count.text;
    EXPECT_TRUE(count.text.ends_with(",\n       (SELECT COUNT(*) FROM items)")) << count.text;
    // The trash state is written into the text as 0 or 1 and not bound, so both rounds expect the
    // same values.
    EXPECT_NE(count.text.find(in_trash ? "(trashed_at IS NULL) = 0" : "(trashed_at IS NULL) = 1"), std::string::npos);
    // The phrase doubles the quote and leaves % alone, the pattern escapes % and leaves the quote
    // alone. The phrase is bound twice, before and after the pattern.
    EXPECT_EQ(count.values, (std::vector<BoundSql::Value>{"\"a\"\"%c\"", "%a\"\\%c%", "\"a\"\"%c\""}));
  }
}

}  // namespace
}  // namespace vespolin::repository::item_query
