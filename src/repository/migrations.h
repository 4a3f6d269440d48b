// The library database schema and the steps that bring a database up to date.
#pragma once

#include <optional>
#include <string_view>

#include "error.h"
#include "repository/sqlite.h"

namespace vespolin::repository::migrations {

// The stored schema version: none when no row; values that are not a decimal
// integer in the signed 64-bit range (optional sign, digits only) read as 0.
Result<int64_t> stored_version(Connection& connection);

// Parses a stored version text; none when it is not a plain decimal integer.
std::optional<int64_t> parse_version(std::string_view text);

// Runs every step from `from` up to the current version, each step together with
// the write of its version in one transaction, so a failed step leaves nothing.
Result<void> migrate(Connection& connection, int64_t from);

// Adds the indexes that keep the item query fast on large libraries, when missing.
// They lie outside the versioned schema: the schema version does not change, and a
// program that does not know them keeps them up to date like any other index (the
// trigram index of display names through its triggers).
Result<void> add_query_indexes(Connection& connection);

}  // namespace vespolin::repository::migrations
