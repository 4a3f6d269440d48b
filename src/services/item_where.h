// The SQL condition of an item query, built from an ItemFilter.
//
// Pure: no database, no clock. Everything that comes from the filter is a bound
// value; the only text built at run time is fixed fragments, lists of "?" and the
// number of tag ids, which the program counts itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/item.h"
#include "repository/sqlite.h"

namespace vespolin::services::item_service {

// SQL text and the values of its "?", bound in order by position.
struct BoundSql {
  using Value = std::variant<int64_t, std::string>;

  std::string text;
  std::vector<Value> values;

  // Parameters that refer to `values`: valid while this clause lives unchanged.
  std::vector<repository::Param> params() const;
};

// The condition over the items table that keeps exactly the items `filter` describes.
BoundSql build_where(const model::ItemFilter& filter);

// The statement whose one value is the number of items `filter` keeps: always that of
// "SELECT COUNT(*) FROM items WHERE " with build_where's condition, but for the views a
// browse starts from (everything live, untagged live items) in a form that reads whole
// indexes in order instead of testing each item on its own.
BoundSql count_statement(const model::ItemFilter& filter);

// The ORDER BY text of a sort; every one ends with the id in the same direction.
std::string_view order_by(model::ItemSort sort);

// The LIKE pattern that finds `text` anywhere, with "\" as the escape character.
std::string like_pattern(std::string_view text);

// `text` as one full-text phrase: in double quotes, inner double quotes doubled.
std::string fts_phrase(std::string_view text);

}  // namespace vespolin::services::item_service
