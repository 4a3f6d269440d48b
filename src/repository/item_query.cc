#include "repository/item_query.h"

#include <algorithm>
#include <array>
#include <utility>

#include "repository/items.h"
#include "text/text.h"

namespace vespolin::repository::item_query {
namespace {

using model::ItemFilter;
using model::ItemSort;

// Below this many characters a text is too short for the trigram index, so only
// display names are searched.
constexpr size_t kFullTextMinChars = 3;

constexpr std::string_view kLive = "trashed_at IS NULL";
constexpr std::string_view kTrashed = "trashed_at IS NOT NULL";

// The rowid of the item of a full-text map row. Rows written by a program that
// names only the item id hold no rowid; their item is looked up by its id.
constexpr std::string_view kMatchedItemRowid =
    "COALESCE(items_fts_map.item_rowid, (SELECT items.rowid FROM items WHERE items.id = items_fts_map.item_id))";

void append_list(BoundSql& where, std::string_view prefix, const std::vector<std::string>& values) {
  where.text += prefix;
  where.text += repository::placeholders(values.size());
  where.text += ')';
  where.values.insert(where.values.end(), values.begin(), values.end());
}

void append_bound(BoundSql& where, std::string_view fragment, const std::optional<int64_t>& value) {
  if (!value) return;
  where.text += fragment;
  where.values.emplace_back(*value);
}

// Each tag id once, first occurrence first: an id given twice must not raise the
// number of distinct tags an item needs in "and" mode.
std::vector<std::string> distinct_in_order(const std::vector<std::string>& ids) {
  std::vector<std::string> distinct;
  for (const auto& id : ids) {
    if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
  }
  return distinct;
}

void append_tags(BoundSql& where, const ItemFilter& filter) {
  if (filter.tag_ids.empty()) return;
  std::vector<std::string> tag_ids = distinct_in_order(filter.tag_ids);
  where.text += " AND id IN (SELECT item_id FROM item_tags WHERE tag_id IN (";
  where.text += repository::placeholders(tag_ids.size());
  where.text += ") GROUP BY item_id";
  if (filter.tag_mode == model::TagMode::And) {
    where.text += " HAVING COUNT(DISTINCT tag_id) = " + std::to_string(tag_ids.size());
  }
  where.text += ')';
  where.values.insert(where.values.end(), tag_ids.begin(), tag_ids.end());
}

// The trimmed search text; none when it adds no condition.
std::optional<std::string_view> search_text(const ItemFilter& filter) {
  if (!filter.text) return std::nullopt;
  std::string_view trimmed = text::trim_white_space(*filter.text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// SQLite's LIKE and MATCH read a pattern only up to a NUL, so a text holding one
// would be searched as its beginning, or fail as a broken phrase. Names never hold
// a NUL (they are path components), and the index cannot be asked for one: such a
// text finds nothing.
bool holds_nul(std::string_view trimmed) { return trimmed.find('\0') != std::string_view::npos; }

bool is_full_text(std::string_view trimmed) {
  return !holds_nul(trimmed) && text::char_count(trimmed) >= kFullTextMinChars;
}

void append_text(BoundSql& where, const ItemFilter& filter, TextPlan plan) {
  std::optional<std::string_view> trimmed = search_text(filter);
  if (!trimmed) return;
  if (holds_nul(*trimmed)) {
    where.text += " AND 0";
    return;
  }
  where.values.emplace_back(like_pattern(*trimmed));
  if (!is_full_text(*trimmed)) {
    where.text += " AND display_name LIKE ? ESCAPE '\\'";
    return;
  }
  std::string phrase = fts_phrase(*trimmed);
  if (plan == TextPlan::RowByRow) {
    // Each row reached finds its full-text row through the item id; only the rowids
    // of the phrase's matches are gathered first.
    where.text +=
        " AND (display_name LIKE ? ESCAPE '\\' OR EXISTS (\n"
        "                        SELECT 1 FROM items_fts_map WHERE items_fts_map.item_id = items.id\n"
        "                        AND items_fts_map.rowid IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?)))";
    where.values.emplace_back(std::move(phrase));
    return;
  }
  // Both branches give item rowids from an index, so SQLite unites two integer
  // sets. The name index finds every name that can contain the text (it folds more
  // letters than LIKE); LIKE then keeps exactly those that do. Each full-text match
  // finds its item's rowid in its map row.
  where.text +=
      " AND (display_name LIKE ? ESCAPE '\\' AND rowid IN (\n"
      "                        SELECT rowid FROM items_names_fts WHERE items_names_fts MATCH ?)\n"
      "                    OR rowid IN (\n"
      "                        SELECT " +
      std::string(kMatchedItemRowid) +
      " FROM items_fts\n"
      "                        JOIN items_fts_map ON items_fts_map.rowid = items_fts.rowid\n"
      "                        WHERE items_fts MATCH ?))";
  where.values.emplace_back(phrase);
  where.values.emplace_back(std::move(phrase));
}

// The number of items, live or trashed, whose name or full text holds `trimmed`,
// then the number of all items. Counted in two parts that, for a full-text match,
// read no item row: the matches' item rowids are gathered once, and the state of
// each is read from the narrow index over that state alone (idx_items_count).
// Only a name found without a full-text match (one whose index row is out of
// date) is read, to test it with LIKE.
BoundSql text_search_count(bool in_trash, std::string_view trimmed) {
  std::string text =
      "WITH text_matches(item_rowid) AS MATERIALIZED (\n"
      "    SELECT " +
      std::string(kMatchedItemRowid) +
      " FROM items_fts\n"
      "    JOIN items_fts_map ON items_fts_map.rowid = items_fts.rowid\n"
      "    WHERE items_fts MATCH ?)\n"
      "SELECT (SELECT COUNT(*) FROM items WHERE (trashed_at IS NULL) = ";
  text += in_trash ? "0" : "1";
  text += " AND rowid IN text_matches)\n     + (SELECT COUNT(*) FROM items WHERE ";
  text += in_trash ? kTrashed : kLive;
  text +=
      " AND display_name LIKE ? ESCAPE '\\'\n"
      "            AND rowid IN (SELECT rowid FROM items_names_fts WHERE items_names_fts MATCH ?\n"
      "                          EXCEPT SELECT item_rowid FROM text_matches)),\n"
      "       (SELECT COUNT(*) FROM items)";
  std::string phrase = fts_phrase(trimmed);
  return {std::move(text), {phrase, like_pattern(trimmed), phrase}};
}

std::string replace_all(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

constexpr std::array<std::pair<ItemSort, std::string_view>, 10> kOrderBy{{
    {ItemSort::ImportedDesc, "imported_at DESC, id DESC"},
    {ItemSort::ImportedAsc, "imported_at ASC, id ASC"},
    {ItemSort::ModifiedDesc, "modified_at DESC, id DESC"},
    {ItemSort::ModifiedAsc, "modified_at ASC, id ASC"},
    {ItemSort::CreatedDesc, "created_at DESC, id DESC"},
    {ItemSort::CreatedAsc, "created_at ASC, id ASC"},
    {ItemSort::NameAsc, "display_name COLLATE NOCASE ASC, id ASC"},
    {ItemSort::NameDesc, "display_name COLLATE NOCASE DESC, id DESC"},
    {ItemSort::SizeDesc, "size DESC, id DESC"},
    {ItemSort::SizeAsc, "size ASC, id ASC"},
}};

}  // namespace

std::vector<repository::Param> BoundSql::params() const {
  std::vector<repository::Param> params;
  params.reserve(values.size());
  for (const auto& value : values) {
    std::visit([&](const auto& v) { params.emplace_back(v); }, value);
  }
  return params;
}

BoundSql build_where(const ItemFilter& filter, TextPlan plan) {
  BoundSql where;
  where.text = filter.in_trash ? kTrashed : kLive;
  if (!filter.kinds.empty()) {
    std::vector<std::string> words;
    for (model::ItemKind kind : filter.kinds) words.emplace_back(model::kind_word(kind));
    append_list(where, " AND kind IN (", words);
  }
  if (filter.has_location) where.text += " AND latitude IS NOT NULL AND longitude IS NOT NULL";
  append_bound(where, " AND modified_at >= ?", filter.modified_from);
  append_bound(where, " AND modified_at < ?", filter.modified_to);
  append_bound(where, " AND created_at >= ?", filter.created_from);
  append_bound(where, " AND created_at < ?", filter.created_to);
  if (filter.ids) {
    if (filter.ids->empty()) {
      where.text += " AND 0";
    } else {
      append_list(where, " AND id IN (", *filter.ids);
    }
  }
  if (filter.untagged_only) where.text += " AND NOT EXISTS (SELECT 1 FROM item_tags WHERE item_id = items.id)";
  append_tags(where, filter);
  append_text(where, filter, plan);
  return where;
}

bool searches_full_text(const ItemFilter& filter) {
  std::optional<std::string_view> trimmed = search_text(filter);
  return trimmed && is_full_text(*trimmed);
}

BoundSql count_statement(const ItemFilter& filter) {
  BoundSql where = build_where(filter);
  if (where.text == kLive) {
    // Counting a whole index needs only its pages, not its entries; the trashed
    // items are few and have an index of their own.
    return {"SELECT (SELECT COUNT(*) FROM items) - (SELECT COUNT(*) FROM items WHERE trashed_at IS NOT NULL)", {}};
  }
  ItemFilter tagged_or_not = filter;
  tagged_or_not.untagged_only = false;
  if (filter.untagged_only && build_where(tagged_or_not).text == kLive) {
    // Both sides come in id order from their indexes and are merged, instead of
    // looking up every live item among the tag pairs.
    return {"SELECT COUNT(*) FROM (SELECT id FROM items WHERE trashed_at IS NULL EXCEPT SELECT item_id FROM item_tags)",
            {}};
  }
  const bool counts_all_items = searches_full_text(filter);
  if (counts_all_items) {
    ItemFilter without_text = filter;
    without_text.text.reset();
    if (build_where(without_text).text == (filter.in_trash ? kTrashed : kLive)) {
      return text_search_count(filter.in_trash, *search_text(filter));
    }
  }
  where.text = (counts_all_items ? "SELECT COUNT(*), (SELECT COUNT(*) FROM items) FROM items WHERE "
                                 : "SELECT COUNT(*) FROM items WHERE ") +
               where.text;
  return where;
}

ItemSort reversed(ItemSort sort) {
  switch (sort) {
    case ItemSort::ImportedDesc:
      return ItemSort::ImportedAsc;
    case ItemSort::ImportedAsc:
      return ItemSort::ImportedDesc;
    case ItemSort::ModifiedDesc:
      return ItemSort::ModifiedAsc;
    case ItemSort::ModifiedAsc:
      return ItemSort::ModifiedDesc;
    case ItemSort::CreatedDesc:
      return ItemSort::CreatedAsc;
    case ItemSort::CreatedAsc:
      return ItemSort::CreatedDesc;
    case ItemSort::NameAsc:
      return ItemSort::NameDesc;
    case ItemSort::NameDesc:
      return ItemSort::NameAsc;
    case ItemSort::SizeDesc:
      return ItemSort::SizeAsc;
    case ItemSort::SizeAsc:
      return ItemSort::SizeDesc;
  }
  return sort;
}

PageWindow page_window(ItemSort sort, int64_t limit, int64_t offset, int64_t total) {
  // Past the end the page is empty whichever way it is read.
  if (offset >= total) return {sort, limit, offset, false};
  const int64_t end = std::min(total, offset + limit);
  if (total - offset >= offset + limit) return {sort, limit, offset, false};
  return {reversed(sort), end - offset, total - end, true};
}

TextPlan page_text_plan(int64_t total, int64_t all_items, int64_t offset, int64_t limit) {
  const double walked = (static_cast<double>(offset) + static_cast<double>(limit)) * static_cast<double>(all_items);
  const double matches = static_cast<double>(total);
  return walked < matches * matches ? TextPlan::RowByRow : TextPlan::FromIndexes;
}

std::string_view order_by(ItemSort sort) {
  auto entry = std::find_if(kOrderBy.begin(), kOrderBy.end(), [&](const auto& e) { return e.first == sort; });
  return entry->second;
}

std::string like_pattern(std::string_view text) {
  std::string escaped = replace_all(text, '\\', "\\\\");
  escaped = replace_all(escaped, '%', "\\%");
  escaped = replace_all(escaped, '_', "\\_");
  return "%" + escaped + "%";
}

std::string fts_phrase(std::string_view text) { return "\"" + replace_all(text, '"', "\"\"") + "\""; }

Result<Count> count(Connection& connection, const ItemFilter& filter) {
  BoundSql statement = count_statement(filter);
  const bool with_all_items = searches_full_text(filter);
  VESPOLIN_TRY_ASSIGN(
      found, connection.query_first<Count>(statement.text, statement.params(), [&](const Row& row) -> Result<Count> {
        VESPOLIN_TRY_ASSIGN(total, row.integer(0));
        if (!with_all_items) return Count{total, std::nullopt};
        VESPOLIN_TRY_ASSIGN(all_items, row.integer(1));
        return Count{total, all_items};
      }));
  return found.value_or(Count{});
}

Result<std::vector<model::Item>> page(Connection& connection, const ItemFilter& filter, const Count& count,
                                      ItemSort sort, int64_t limit, int64_t offset) {
  const PageWindow window = page_window(sort, limit, offset, count.total);
  TextPlan plan = count.all_items ? page_text_plan(count.total, *count.all_items, window.offset, window.limit)
                                  : TextPlan::FromIndexes;
  BoundSql where = build_where(filter, plan);
  std::string sql = "SELECT " + std::string(items::kItemColumns) + " FROM items WHERE " + where.text + " ORDER BY " +
                    std::string(order_by(window.sort)) + " LIMIT " + std::to_string(window.limit) + " OFFSET " +
                    std::to_string(window.offset);
  VESPOLIN_TRY_ASSIGN(rows, connection.query<model::Item>(sql, where.params(), items::row_to_item));
  if (window.read_reversed) std::reverse(rows.begin(), rows.end());
  return rows;
}

}  // namespace vespolin::repository::item_query
