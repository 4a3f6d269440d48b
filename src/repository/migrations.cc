#include "repository/migrations.h"

#include <charconv>

#include "repository/db.h"

namespace vespolin::repository::migrations {
namespace {

// Schema version 1, in the order its tables depend on each other.
constexpr std::string_view kSchemaV1 = R"SQL(
CREATE TABLE items (
    id           TEXT PRIMARY KEY,
    display_name TEXT NOT NULL,
    file_name    TEXT NOT NULL,
    ext          TEXT NOT NULL DEFAULT '',
    kind         TEXT NOT NULL,
    size         INTEGER NOT NULL,
    content_hash TEXT NOT NULL,
    memo         TEXT NOT NULL DEFAULT '',
    excerpt      TEXT,
    width        INTEGER,
    height       INTEGER,
    latitude     REAL,
    longitude    REAL,
    trashed_at   INTEGER,
    imported_at  INTEGER NOT NULL,
    modified_at  INTEGER NOT NULL,
    created_at   INTEGER NOT NULL
);
CREATE INDEX idx_items_kind ON items(kind) WHERE trashed_at IS NULL;
CREATE INDEX idx_items_imported ON items(imported_at) WHERE trashed_at IS NULL;
CREATE INDEX idx_items_created ON items(created_at) WHERE trashed_at IS NULL;
CREATE INDEX idx_items_hash ON items(content_hash);

CREATE TABLE tag_groups (
    id         TEXT PRIMARY KEY,
    name       TEXT NOT NULL UNIQUE,
    color      TEXT,
    sort_order INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE tags (
    id           TEXT PRIMARY KEY,
    name         TEXT NOT NULL UNIQUE COLLATE NOCASE,
    group_id     TEXT REFERENCES tag_groups(id) ON DELETE SET NULL,
    sort_order   INTEGER NOT NULL DEFAULT 0,
    created_at   INTEGER NOT NULL,
    last_used_at INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE item_tags (
    item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
    tag_id  TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
    PRIMARY KEY (item_id, tag_id)
);
CREATE INDEX idx_item_tags_tag ON item_tags(tag_id);

CREATE TABLE item_links (
    from_id    TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
    to_id      TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (from_id, to_id)
);
CREATE INDEX idx_item_links_to ON item_links(to_id);

CREATE TABLE smart_filters (
    id         TEXT PRIMARY KEY,
    name       TEXT NOT NULL UNIQUE COLLATE NOCASE,
    query      TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);

CREATE VIRTUAL TABLE items_fts USING fts5(
    display_name, file_name, memo, body,
    content = '',
    contentless_delete = 1,
    tokenize = 'trigram'
);

CREATE TABLE items_fts_map (
    rowid   INTEGER PRIMARY KEY,
    item_id TEXT NOT NULL UNIQUE REFERENCES items(id) ON DELETE CASCADE
);
)SQL";

// Step i brings a database from version i to version i + 1.
constexpr std::string_view kSteps[] = {kSchemaV1};

// Every item query keeps to live items (or to trashed ones), so these cover only live
// rows. Each sort gets an index in its exact order, id last, so the first page is
// read without sorting; the name index and the id index also carry trashed_at, so
// that a count over names or over ids never visits the table rows. (tag_id,
// item_id) answers a tag filter from the index alone. The few trashed items get an
// index of their own, so that the tag counts can take their pairs away without
// reading every item. The number of all items is read from the pages of the
// narrowest index over every row, one on an expression that only the count of a
// text search names, so that it steers no other search; that count reads the live
// or trashed state of its full-text matches from it instead of from their rows.
constexpr std::string_view kQueryIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS idx_items_live_imported ON items(imported_at, id) WHERE trashed_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_items_live_created ON items(created_at, id) WHERE trashed_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_items_live_modified ON items(modified_at, id) WHERE trashed_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_items_live_size ON items(size, id) WHERE trashed_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_items_live_name ON items(display_name COLLATE NOCASE, id, trashed_at)
    WHERE trashed_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_items_live_id ON items(id, trashed_at) WHERE trashed_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_item_tags_tag_item ON item_tags(tag_id, item_id);
CREATE INDEX IF NOT EXISTS idx_items_trashed ON items(id) WHERE trashed_at IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_items_count ON items(trashed_at IS NULL);
)SQL";

// A trigram index over the display names alone, so that a name search of three
// characters or more reads the few names that can match instead of every name.
// It is keyed by the items' rowid and kept in step by triggers, which also run
// for any other program that writes the items. A library that lacks it gets it,
// filled with every name, in one transaction on its first open.
constexpr std::string_view kNameIndexTable = "items_names_fts";
constexpr std::string_view kNameIndex = R"SQL(
CREATE VIRTUAL TABLE items_names_fts USING fts5(
    display_name,
    content = '',
    contentless_delete = 1,
    tokenize = 'trigram'
);
INSERT INTO items_names_fts (rowid, display_name) SELECT rowid, display_name FROM items;
CREATE TRIGGER IF NOT EXISTS items_names_fts_insert AFTER INSERT ON items BEGIN
    INSERT INTO items_names_fts (rowid, display_name) VALUES (new.rowid, new.display_name);
END;
CREATE TRIGGER IF NOT EXISTS items_names_fts_rename AFTER UPDATE OF display_name ON items BEGIN
    DELETE FROM items_names_fts WHERE rowid = old.rowid;
    INSERT INTO items_names_fts (rowid, display_name) VALUES (new.rowid, new.display_name);
END;
CREATE TRIGGER IF NOT EXISTS items_names_fts_delete AFTER DELETE ON items BEGIN
    DELETE FROM items_names_fts WHERE rowid = old.rowid;
END;
)SQL";

// Each full-text map row also holds its item's rowid, so that the full-text
// matches and the name matches are sets of the same integer keys, which SQLite
// unites and looks up without going through the items' text ids. Our writers give
// it; a row written by another program or an older build, which names only the
// item id, holds none, and the search looks its item up by id. There is no insert
// trigger to fill it: a trigger makes every insert of a map row open a statement
// savepoint, at which the full-text index writes out the terms it holds in memory,
// so a transaction that indexes many items would write a segment per item. A
// library that lacks the column gets it, filled from the items, in one transaction
// on its first open.
constexpr std::string_view kMapItemRowidColumn = "item_rowid";
constexpr std::string_view kMapItemRowid = R"SQL(
ALTER TABLE items_fts_map ADD COLUMN item_rowid INTEGER;
UPDATE items_fts_map SET item_rowid = (SELECT rowid FROM items WHERE items.id = items_fts_map.item_id);
CREATE TRIGGER IF NOT EXISTS items_fts_map_item_rowid_update AFTER UPDATE OF item_id ON items_fts_map BEGIN
    UPDATE items_fts_map SET item_rowid = (SELECT rowid FROM items WHERE items.id = new.item_id)
        WHERE rowid = new.rowid;
END;
)SQL";
// The insert trigger an earlier build of this version added.
constexpr std::string_view kMapItemRowidInsertTrigger = "items_fts_map_item_rowid_insert";

// Runs `work` between BEGIN and COMMIT; when it or the commit fails, nothing of it stays.
template <class F>
Result<void> in_one_transaction(Connection& connection, F&& work) {
  VESPOLIN_TRY(connection.execute_batch("BEGIN"));
  Result<void> done = work();
  if (done) done = connection.execute_batch("COMMIT");
  if (!done && connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
  return done;
}

}  // namespace

std::optional<int64_t> parse_version(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse the magnitude as unsigned so that INT64_MIN is accepted.
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative) {
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

Result<int64_t> stored_version(Connection& connection) {
  VESPOLIN_TRY_ASSIGN(value, connection.query_first<std::string>("SELECT value FROM meta WHERE key = 'schema_version'",
                                                                 {}, [](const Row& row) { return row.text(0); }));
  if (!value) return int64_t{0};
  return parse_version(*value).value_or(0);
}

Result<void> migrate(Connection& connection, int64_t from) {
  for (int64_t version = from; version < kSchemaVersion; ++version) {
    VESPOLIN_TRY(in_one_transaction(connection, [&]() -> Result<void> {
      VESPOLIN_TRY(connection.execute_batch(kSteps[version]));
      VESPOLIN_TRY(
          connection.execute("INSERT INTO meta(key, value) VALUES ('schema_version', ?1)\n"
                             "             ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                             {std::to_string(version + 1)}));
      return {};
    }));
  }
  return {};
}

Result<void> add_query_indexes(Connection& connection) {
  VESPOLIN_TRY(connection.execute_batch(kQueryIndexes));
  VESPOLIN_TRY_ASSIGN(has_name_index,
                      connection.query_first<int64_t>("SELECT 1 FROM sqlite_master WHERE name = ?1", {kNameIndexTable},
                                                      [](const Row& row) { return row.integer(0); }));
  if (!has_name_index) {
    VESPOLIN_TRY(in_one_transaction(connection, [&] { return connection.execute_batch(kNameIndex); }));
  }
  VESPOLIN_TRY_ASSIGN(has_item_rowid, connection.query_first<int64_t>(
                                          "SELECT 1 FROM pragma_table_info('items_fts_map') WHERE name = ?1",
                                          {kMapItemRowidColumn}, [](const Row& row) { return row.integer(0); }));
  if (!has_item_rowid) {
    return in_one_transaction(connection, [&] { return connection.execute_batch(kMapItemRowid); });
  }
  VESPOLIN_TRY_ASSIGN(
      has_insert_trigger,
      connection.query_first<int64_t>("SELECT 1 FROM sqlite_master WHERE name = ?1", {kMapItemRowidInsertTrigger},
                                      [](const Row& row) { return row.integer(0); }));
  if (!has_insert_trigger) return {};
  return connection.execute_batch("DROP TRIGGER items_fts_map_item_rowid_insert");
}

}  // namespace vespolin::repository::migrations
