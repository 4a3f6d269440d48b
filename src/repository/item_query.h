// The item query: its SQL condition built from an ItemFilter, the count of its
// matches and the page of them in a sort order.
//
// Building the statements is pure: no database, no clock. Everything that comes
// from the filter is a bound value; the only text built at run time is fixed
// fragments, lists of "?" and the number of tag ids, which the program counts itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"
#include "model/item.h"
#include "repository/sqlite.h"

namespace vespolin::repository::item_query {

// SQL text and the values of its "?", bound in order by position.
struct BoundSql {
  using Value = std::variant<int64_t, std::string>;

  std::string text;
  std::vector<Value> values;

  // Parameters that refer to `values`: valid while this clause lives unchanged.
  std::vector<Param> params() const;
};

// How the condition on a text of three characters or more finds its items. Both
// forms keep exactly the same items: a display name that contains the text (LIKE),
// or a full-text row that holds it as a phrase.
enum class TextPlan {
  // Reads the matches from the trigram indexes of the names and of the full text,
  // then tests only those: costs what the matches cost, whatever the library's size.
  FromIndexes,
  // Tests each row as the sort order reaches it: a page of a common word is full
  // after a few rows, without reading every match.
  RowByRow,
};

// The condition over the items table that keeps exactly the items `filter` describes.
BoundSql build_where(const model::ItemFilter& filter, TextPlan plan = TextPlan::FromIndexes);

// True when the text of `filter` is searched in the trigram indexes (three characters or more).
bool searches_full_text(const model::ItemFilter& filter);

// The statement whose first value is the number of items `filter` keeps: always that
// of "SELECT COUNT(*) FROM items WHERE " with build_where's condition, but for the views
// a browse starts from (everything live, untagged live items) in a form that reads whole
// indexes in order instead of testing each item on its own, and for a search by text
// alone in a form that reads no item row for a full-text match. For a full-text search
// a second value gives the number of all items, which page_text_plan needs.
BoundSql count_statement(const model::ItemFilter& filter);

// The sort that gives the rows of `sort` in the opposite order: every sort ends
// with the id, so each order is total and its reverse exact.
model::ItemSort reversed(model::ItemSort sort);

// The rows a page reads. A page in the far half of the `total` matches is read
// from the other end in the reversed sort (and turned round by the caller), so
// that the database walks past the fewer rows.
struct PageWindow {
  model::ItemSort sort;
  int64_t limit;
  int64_t offset;
  bool read_reversed;
};
PageWindow page_window(model::ItemSort sort, int64_t limit, int64_t offset, int64_t total);

// The cheaper text plan for a page of a full-text search with `total` matches among
// `all_items`: walking the sort order reads about (offset + limit) * all_items / total
// rows before the page is full, reading the matches about `total`.
TextPlan page_text_plan(int64_t total, int64_t all_items, int64_t offset, int64_t limit);

// The ORDER BY text of a sort; every one ends with the id in the same direction.
std::string_view order_by(model::ItemSort sort);

// The LIKE pattern that finds `text` anywhere, with "\" as the escape character.
std::string like_pattern(std::string_view text);

// `text` as one full-text phrase: in double quotes, inner double quotes doubled.
std::string fts_phrase(std::string_view text);

// How many items a filter keeps.
struct Count {
  int64_t total = 0;
  // Given for a full-text search only: the number of all items, for page_text_plan.
  std::optional<int64_t> all_items;
};
// Runs count_statement.
Result<Count> count(Connection& connection, const model::ItemFilter& filter);

// The items of the page `limit` rows long from `offset` on in `sort` order, among
// the `count` matches of `filter` (read from the nearer end, in the cheaper text plan).
Result<std::vector<model::Item>> page(Connection& connection, const model::ItemFilter& filter, const Count& count,
                                      model::ItemSort sort, int64_t limit, int64_t offset);

}  // namespace vespolin::repository::item_query
