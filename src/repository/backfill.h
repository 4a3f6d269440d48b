// The queries of the one-time backfills that opening a library runs: the rows
// they work on and the marker rows of the meta table that say they are done.
//
// Each row is mapped on its own, so a row that cannot be read (a value of the
// wrong storage class) is handed back as its error instead of failing the whole
// list: one damaged row must not keep a library from opening.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "repository/sqlite.h"

namespace vespolin::repository::backfill {

// Marker keys of the meta table; only the presence of the row counts.
inline constexpr std::string_view kTextMarker = "text_content_backfilled";
inline constexpr std::string_view kGpsMarker = "exif_gps_backfilled";

Result<bool> is_done(Connection& connection, std::string_view marker);
// Writes the marker row (value "1"), replacing an existing one.
Result<void> mark_done(Connection& connection, std::string_view marker);

struct TextRow {
  std::string id;
  std::string display_name;
  std::string file_name;
  std::string memo;
  bool trashed = false;
  std::string ext;
  int64_t size = 0;
};

// Items, live and trashed, whose extension is one of `extensions`.
Result<std::vector<Result<TextRow>>> text_rows(Connection& connection, std::span<const std::string_view> extensions);

// Sets the excerpt of a text item; an empty text stays empty, never NULL.
Result<void> set_excerpt(Connection& connection, std::string_view id, std::string_view excerpt);

struct ImageRow {
  std::string id;
  std::string file_name;
  bool trashed = false;
  std::string ext;
  int64_t size = 0;
};

// Items of kind image without a latitude, live and trashed.
Result<std::vector<Result<ImageRow>>> images_without_location(Connection& connection);

}  // namespace vespolin::repository::backfill
