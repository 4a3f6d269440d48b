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

// A condition over the items table and its values, bound in order by position.
struct WhereClause {
  using Value = std::variant<int64_t, std::string>;

  std::string text;
  std::vector<Value> values;

  // Parameters that refer to `values`: valid while this clause lives unchanged.
  std::vector<repository::Param> params() const;
};

// The condition that keeps exactly the items `filter` describes.
WhereClause build_where(const model::ItemFilter& filter);

// The ORDER BY text of a sort; every one ends with the id in the same direction.
std::string_view order_by(model::ItemSort sort);

// The LIKE pattern that finds `text` anywhere, with "\" as the escape character.
std::string like_pattern(std::string_view text);

// `text` as one full-text phrase: in double quotes, inner double quotes doubled.
std::string fts_phrase(std::string_view text);

}  // namespace vespolin::services::item_service
