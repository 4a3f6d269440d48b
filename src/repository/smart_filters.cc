/*
 * Stores named filter queries and reads them back in display order. The query is kept as plain
 * text and is not parsed or checked here.
 */
#include "repository/smart_filters.h"

namespace vespolin::repository::smart_filters {

// Reads by position, so the SELECT in list must keep this column order.
Result<SmartFilter> row_to_smart_filter(const Row& row) {
  VESPOLIN_TRY_ASSIGN(id, row.text(0));
  VESPOLIN_TRY_ASSIGN(name, row.text(1));
  VESPOLIN_TRY_ASSIGN(query, row.text(2));
  VESPOLIN_TRY_ASSIGN(sort_order, row.integer(3));
  return SmartFilter{std::move(id), std::move(name), std::move(query), sort_order};
}

// NOCASE folds ASCII letters only: "Photos" finds "photos", but "Ä" and "ä" stay different.
Result<std::optional<std::string>> find_by_name(Connection& connection, std::string_view name) {
  return connection.query_first<std::string>("SELECT id FROM smart_filters WHERE name = ?1 COLLATE NOCASE", {name},
                                             [](const Row& row) { return row.text(0); });
}

Result<void> insert(Connection& connection, std::string_view id, std::string_view name, std::string_view query,
                    int64_t created_at) {
  VESPOLIN_TRY(connection.execute("INSERT INTO smart_filters (id, name, query, created_at) VALUES (?1, ?2, ?3, ?4)",
                                  {id, name, query, created_at}));
  return {};
}

// No function here writes sort_order, so filters added by insert share 0 and come out by creation
// time.
Result<std::vector<SmartFilter>> list(Connection& connection) {
  return connection.query<SmartFilter>(
      "SELECT id, name, query, sort_order FROM smart_filters\n"
      "         ORDER BY sort_order, created_at",
      {}, row_to_smart_filter);
}

// A name that another filter holds under NOCASE fails on the unique constraint; changing only the
// case of the filter's own name works.
Result<void> rename(Connection& connection, std::string_view id, std::string_view name) {
  VESPOLIN_TRY(connection.execute("UPDATE smart_filters SET name = ?2 WHERE id = ?1", {id, name}));
  return {};
}

Result<void> remove(Connection& connection, std::string_view id) {
  VESPOLIN_TRY(connection.execute("DELETE FROM smart_filters WHERE id = ?1", {id}));
  return {};
}

}  // namespace vespolin::repository::smart_filters
