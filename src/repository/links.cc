#include "repository/links.h"

namespace vespolin::repository::links {

Result<void> add(Connection& connection, std::string_view from_id, std::string_view to_id, int64_t created_at) {
  VESPOLIN_TRY(connection.execute("INSERT OR IGNORE INTO item_links (from_id, to_id, created_at) VALUES (?1, ?2, ?3)",
                                  {from_id, to_id, created_at}));
  return {};
}

}  // namespace vespolin::repository::links
