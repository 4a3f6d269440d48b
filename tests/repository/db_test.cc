/*
 * Drives Db mostly against real SQLite files, each in a temporary folder, and compares what
 * opening and transactions leave in the file or report. The upgrade tests share one path: open
 * once to get the current schema, let that Db close with its block, reshape the file through
 * run_sql, then open again and look at the result. The close has to come first, because an open Db
 * keeps the file locked against other connections. Error texts are compared in full in many
 * places, so new wording in SQLite or in the prefix shows up here. The later tests turn to
 * transactions, savepoints, small SQL helpers and the constraints of the schema.
 */
#include "repository/db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <set>

#include "repository/migrations.h"
#include "support/temp_dir.h"

namespace vespolin::repository {
namespace {

using test_support::TempDir;

// Lists tables, indexes and triggers alike, since sqlite_master holds them all. Names that begin
// with sqlite_ are left out: SQLite makes those itself, for instance for the index behind a UNIQUE
// column. A failed query gives an empty list, not an error.
std::vector<std::string> schema_names(Db& db) {
  auto names = db.with([](Connection& c) {
    return c.query<std::string>("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name", {},
                                [](const Row& row) { return row.text(0); });
  });
  return names ? *names : std::vector<std::string>{};
}

// Gives the version as the text in the row, not as a number, so that "+1" and "01" can be told
// from "1". A missing row and a failed query both come back as nullopt.
std::optional<std::string> stored_version_text(Db& db) {
  auto value = db.with([](Connection& c) {
    return c.query_first<std::string>("SELECT value FROM meta WHERE key = 'schema_version'", {},
                                      [](const Row& row) { return row.text(0); });
  });
  return value ? *value : std::nullopt;
}

// Runs raw SQL on a database file outside of Db, as another program would.
void run_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* raw = nullptr;
  // ASSERT_EQ returns from this helper only; the calling test goes on after a failed open.
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  char* message = nullptr;
  // SQLite leaves message null on success, so it is tested before it is streamed.
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  // The text was allocated by SQLite and has to go back through sqlite3_free, which accepts null.
  sqlite3_free(message);
  // Closing gives up the locks; a Db could not take the file for itself while this connection held
  // any.
  sqlite3_close(raw);
}

TEST(DbOpen, NewFileGetsTheWholeSchemaAtVersionOne) {
  TempDir dir;
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db) << db.error().display();
  // ORDER BY compares bytes, so a new table, index or trigger belongs at its sorted place in this
  // list. Each full-text table brings shadow tables along (_config, _data, _docsize, _idx). A
  // _content table is absent for both, since FTS5 makes one only where the index stores its own
  // copy of the text.
  EXPECT_EQ(schema_names(*db), (std::vector<std::string>{"idx_item_links_to",
                                                         "idx_item_tags_tag",
                                                         "idx_item_tags_tag_item",
                                                         "idx_items_count",
                                                         "idx_items_created",
                                                         "idx_items_hash",
                                                         "idx_items_imported",
                                                         "idx_items_kind",
                                                         "idx_items_live_created",
                                                         "idx_items_live_id",
                                                         "idx_items_live_imported",
                                                         "idx_items_live_modified",
                                                         "idx_items_live_name",
                                                         "idx_items_live_size",
                                                         "idx_items_trashed",
                                                         "item_links",
                                                         "item_tags",
                                                         "items",
                                                         "items_fts",
                                                         "items_fts_config",
                                                         "items_fts_data",
                                                         "items_fts_docsize",
                                                         "items_fts_idx",
                                                         "items_fts_map",
                                                         "items_fts_map_item_rowid_update",
                                                         "items_names_fts",
                                                         "items_names_fts_config",
                                                         "items_names_fts_data",
                                                         "items_names_fts_delete",
                                                         "items_names_fts_docsize",
                                                         "items_names_fts_idx",
                                                         "items_names_fts_insert",
                                                         "items_names_fts_rename",
                                                         "meta",
                                                         "smart_filters",
                                                         "tag_groups",
                                                         "tags"}));
  EXPECT_EQ(stored_version_text(*db), "1");
  auto mode = db->with([](Connection& c) {
    return c.query_first<std::string>("PRAGMA journal_mode", {}, [](const Row& row) { return row.text(0); });
  });
  // Two dereferences: the outer one opens the Result, the inner one the optional row.
  EXPECT_EQ(**mode, "wal");
}

// The log's index lives in memory, not in a memory-mapped vespolin.db-shm (a
// full disk could leave its pages unbacked); the price is that the database
// stays locked while it is open: another connection cannot even read it.
TEST(DbOpen, KeepsTheLogIndexInMemoryAndTheFileToItself) {
  TempDir dir;
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db) << db.error().display();
  // A committed write goes to the log first, so there is a -wal file to look for while the Db is
  // open.
  ASSERT_TRUE(db->with_tx([](Connection& c) { return c.execute("INSERT INTO meta VALUES ('written', '1')"); }));
  EXPECT_TRUE(std::filesystem::exists(dir / "vespolin.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(dir / "vespolin.db-shm"));

  sqlite3* other = nullptr;
  // sqlite3_open succeeds even on a locked file, because SQLite does not read the file until the
  // first statement. The lock is therefore met by the SELECT, which answers SQLITE_BUSY at once,
  // as this connection has no busy timeout.
  ASSERT_EQ(sqlite3_open((dir / "vespolin.db").c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "SELECT count(*) FROM meta", nullptr, nullptr, nullptr), SQLITE_BUSY);
  sqlite3_close(other);
}

TEST(DbOpen, ReopensCurrentVersionsWithoutRunningTheSchema) {
  // All three texts parse to 1, but "+1" and "01" differ from what a new file gets, so a rewritten
  // row would be noticed.
  for (const char* text : {"1", "+1", "01"}) {
    TempDir dir;
    { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
    // The first Db was a temporary and closed at the end of its statement, which is what lets
    // another connection write here. The UPDATE has no WHERE and sets each row of meta,
    // schema_version among them.
    run_sql(dir / "vespolin.db", std::string("UPDATE meta SET value = '") + text + "'");
    auto db = Db::open(dir / "vespolin.db");
    ASSERT_TRUE(db) << text << ": " << db.error().display();
    EXPECT_EQ(stored_version_text(*db), text) << "the version row must not be rewritten";
  }
}

TEST(DbOpen, AddsTheQueryIndexesToAnOlderFileWithoutChangingItsVersion) {
  TempDir dir;
  { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
  // Dropping the indexes from a new file gives it the shape of one written before they existed,
  // while its version row still says 1. The version alone therefore cannot tell the open that
  // something is missing.
  run_sql(dir / "vespolin.db",
          "DROP INDEX idx_items_live_imported; DROP INDEX idx_items_live_created; DROP INDEX idx_items_live_modified; "
          "DROP INDEX idx_items_live_size; DROP INDEX idx_items_live_name; "
          "DROP INDEX idx_items_live_id; DROP INDEX idx_item_tags_tag_item;");
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db) << db.error().display();
  auto names = schema_names(*db);
  // Two of the seven dropped indexes are looked up, one on items and one on item_tags.
  EXPECT_NE(std::find(names.begin(), names.end(), "idx_items_live_name"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "idx_item_tags_tag_item"), names.end());
  // The version has to stay at 1: a build that supports only version 1 refuses a file with a
  // higher number, and an added index gives no reason to shut it out.
  EXPECT_EQ(stored_version_text(*db), "1");
}

// A library written before the name index existed gets it, filled with the names
// it already holds, and the triggers keep it in step from then on.
TEST(DbOpen, AddsTheNameIndexToAnOlderFileFilledWithItsNames) {
  TempDir dir;
  { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
  // The triggers go before the rows are inserted, so nothing indexes the two names at this point.
  // A match for "photo" right after the next open can come only from the fill done by that open.
  run_sql(dir / "vespolin.db",
          "DROP TABLE items_names_fts; DROP TRIGGER items_names_fts_insert; DROP TRIGGER items_names_fts_rename;"
          "DROP TRIGGER items_names_fts_delete;"
          "INSERT INTO items (id, display_name, file_name, kind, size, content_hash, imported_at, modified_at,"
          " created_at) VALUES ('a', 'Holiday photo', 'a.jpg', 'image', 1, 'h', 1, 1, 1),"
          " ('b', 'invoice', 'b.pdf', 'document', 1, 'h2', 1, 1, 1)");
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db) << db.error().display();
  // Finds items through their rowid, which the name index shares with items. A failed query gives
  // the list "error", which equals none of the expected lists and so cannot pass for an empty
  // result.
  auto matches = [&](const std::string& phrase) {
    auto ids = db->with([&](Connection& c) {
      return c.query<std::string>(
          "SELECT id FROM items WHERE rowid IN (SELECT rowid FROM items_names_fts WHERE items_names_fts MATCH ?1)"
          " ORDER BY id",
          {phrase}, [](const Row& row) { return row.text(0); });
    });
    return ids ? *ids : std::vector<std::string>{"error"};
  };
  EXPECT_EQ(matches("\"photo\""), std::vector<std::string>{"a"});
  // Tries the rename and delete triggers in one transaction. "photo" has to move from a to b, and
  // "holiday" must find nothing, since its only holder is gone. An entry left behind for the old
  // name of b or for a would show in the next two checks.
  ASSERT_TRUE(db->with_tx([](Connection& c) {
    return c.execute_batch(
        "UPDATE items SET display_name = 'photo invoice' WHERE id = 'b'; DELETE FROM items WHERE id = 'a'");
  }));
  EXPECT_EQ(matches("\"photo\""), std::vector<std::string>{"b"});
  EXPECT_EQ(matches("\"holiday\""), std::vector<std::string>{});
  EXPECT_EQ(stored_version_text(*db), "1");
}

// A library written before the map rows held their item's rowid gets the column,
// filled from the items; rows written later by a program that names only the item
// id hold none, and a changed item id changes the rowid with it.
TEST(DbOpen, FillsTheItemRowidsOfAnOlderFullTextMap) {
  TempDir dir;
  { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
  // The trigger goes first, because SQLite refuses to drop a column that a trigger still uses. The
  // items get rowids 7, 3, 5 and 9 by hand, unlike the low rowids the map gives its own first
  // rows, so a fill that copied the map's rowid in place of the item's would be seen.
  run_sql(dir / "vespolin.db",
          "DROP TRIGGER items_fts_map_item_rowid_update; ALTER TABLE items_fts_map DROP COLUMN item_rowid;"
          "INSERT INTO items (rowid, id, display_name, file_name, kind, size, content_hash, imported_at, modified_at,"
          " created_at) VALUES (7, 'a', 'a', 'a.txt', 'document', 1, 'h', 1, 1, 1),"
          " (3, 'b', 'b', 'b.txt', 'document', 1, 'h2', 1, 1, 1), (5, 'c', 'c', 'c.txt', 'document', 1, 'h3', 1, 1, 1),"
          " (9, 'd', 'd', 'd.txt', 'document', 1, 'h4', 1, 1, 1);"
          "INSERT INTO items_fts_map (item_id) VALUES ('a'), ('b');");
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db) << db.error().display();
  // The insert names only item_id, as a program that does not know the new column would. The
  // update then points the row of a at item d.
  ASSERT_TRUE(db->with_tx([](Connection& c) {
    return c.execute_batch(
        "INSERT INTO items_fts_map (item_id) VALUES ('c');"
        "UPDATE items_fts_map SET item_id = 'd' WHERE item_id = 'a'");
  }));
  auto pairs = db->with([](Connection& c) {
    // IFNULL is needed because || with a NULL operand gives NULL, which would lose the item id as
    // well.
    return c.query<std::string>("SELECT item_id || '=' || IFNULL(item_rowid, '') FROM items_fts_map ORDER BY item_id",
                                {}, [](const Row& row) { return row.text(0); });
  });
  ASSERT_TRUE(pairs) << pairs.error().display();
  // b has the 3 filled in by the open. c was inserted afterwards without a rowid and stays NULL,
  // shown as nothing after the sign. d was a with 7 until its item id changed, and now holds the 9
  // of item d.
  EXPECT_EQ(*pairs, (std::vector<std::string>{"b=3", "c=", "d=9"}));
  EXPECT_EQ(stored_version_text(*db), "1");
}

// An insert trigger on the map makes every insert open a statement savepoint, at
// which the full-text index writes out its pending terms: opening drops the one an
// earlier build added.
TEST(DbOpen, DropsTheMapInsertTriggerOfAnEarlierBuild) {
  TempDir dir;
  { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
  // The file is current in all but this trigger, and its version row still says 1, so the open has
  // to go by the trigger itself and not by the version.
  run_sql(dir / "vespolin.db",
          "CREATE TRIGGER items_fts_map_item_rowid_insert AFTER INSERT ON items_fts_map WHEN new.item_rowid IS NULL"
          " BEGIN UPDATE items_fts_map SET item_rowid = 0 WHERE rowid = new.rowid; END;");
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db) << db.error().display();
  auto names = schema_names(*db);
  EXPECT_EQ(std::find(names.begin(), names.end(), "items_fts_map_item_rowid_insert"), names.end());
}

TEST(DbOpen, RefusesNewerSchemaAndLeavesItUntouched) {
  TempDir dir;
  { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
  run_sql(dir / "vespolin.db", "UPDATE meta SET value = '2'");
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_FALSE(db);
  // The kind is Library and not Db: SQLite reads the file without trouble, and it is the stored
  // number that rules it out.
  EXPECT_EQ(db.error().kind(), ErrorKind::Library);
  EXPECT_EQ(db.error().display(),
            "このライブラリはより新しいバージョンの Vespolin で作成されています (schema v2 > 対応 v1)");
}

TEST(DbOpen, RefusesNegativeSchemaVersion) {
  TempDir dir;
  { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
  // "-1" is a well-formed integer, so it parses and is then refused for its range with a message
  // of its own. Text that does not parse at all takes another path, shown in the next test.
  run_sql(dir / "vespolin.db", "UPDATE meta SET value = '-1'");
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind(), ErrorKind::Library);
  EXPECT_EQ(db.error().display(), "このライブラリのスキーマバージョンが不正です (schema v-1)");
}

TEST(DbOpen, TablesWithoutReadableVersionFailOnTheFirstCreate) {
  // No row, a decimal point and a leading space each leave no version that parses. The open then
  // runs the schema as for a new file, and its first CREATE meets the items table that is already
  // there.
  for (const char* update : {"DELETE FROM meta", "UPDATE meta SET value = '1.0'", "UPDATE meta SET value = ' 1'"}) {
    TempDir dir;
    { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
    run_sql(dir / "vespolin.db", update);
    auto db = Db::open(dir / "vespolin.db");
    ASSERT_FALSE(db) << update;
    EXPECT_EQ(db.error().display(), "データベースエラー: table items already exists") << update;
  }
}

TEST(DbOpen, FailedMigrationLeavesNothingBehind) {
  TempDir dir;
  // A stray table that the schema also creates makes the batch fail half-way.
  run_sql(dir / "vespolin.db", "CREATE TABLE smart_filters (x)");
  // The file has no meta table either, so the schema is started from the beginning. It creates
  // items before smart_filters, so tables have already been made when the stray one stops the
  // batch.
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().display(), "データベースエラー: table smart_filters already exists");
  run_sql(dir / "vespolin.db", "DROP TABLE smart_filters");
  // With the stray table gone, an items table left over from the failed run would stop this open
  // with "table items already exists". Success therefore shows that the whole batch was taken
  // back.
  auto retried = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(retried) << "a failed migration must not leave tables that block the next open: "
                       << retried.error().display();
}

TEST(DbOpen, FileThatIsNoDatabaseIsADbError) {
  TempDir dir;
  // The bytes lack the SQLite header. SQLite looks at the header only when it first reads the
  // file, so the failure comes from a statement after the handle is open, and Db::open has to pass
  // that on too.
  test_support::write_file(dir / "vespolin.db", std::string(8192, 'z'));
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind(), ErrorKind::Db);
}

// Root may write any file, so the open runs as an ordinary user, in a child. The
// folder stays writable: SQLite could make its log files there.
TEST(DbOpen, AFileTheUserMayOnlyReadIsRefusedAndNothingIsLeftBehind) {
  constexpr uid_t kNobody = 65534;
  TempDir dir;
  { ASSERT_TRUE(Db::open(dir / "vespolin.db")); }
  // The child may run as another user and still has to reach and write the folder. Without this
  // the open could fail because of the folder, not because of the file's mode.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  // Takes the write permission from the owner too, so the test also holds when it is not started
  // as root and the child keeps its user.
  ASSERT_EQ(::chmod((dir / "vespolin.db").c_str(), 0444), 0);
  // Collects bare names in a set, because directory_iterator gives entries in no fixed order.
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) found.insert(entry.path().filename());
    return found;
  };
  const std::set<std::string> before = names();
  // SQLite removes its log when the last connection closes, so the database stands alone here. A
  // log already present would hide whether the child made one.
  ASSERT_EQ(before, std::set<std::string>{"vespolin.db"});
  // The block runs in a child process, so giving up root does not reach the other tests. The group
  // changes before the user, since after setuid the process may no longer change its group. Exit
  // code 2 means the ids could not be changed, 3 that the open succeeded, 4 that files were added
  // or removed. _Exit skips destructors, so the child does not run the one of the folder the
  // parent still uses. The error text must appear in what the child writes to stderr.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) std::_Exit(2);
        auto db = Db::open(dir / "vespolin.db");
        if (db) std::_Exit(3);
        std::cerr << db.error().display() << '\n';
        for (const std::string& name : names()) std::cerr << "left: " << name << '\n';
        std::_Exit(names() == before ? 0 : 4);
      },
      testing::ExitedWithCode(0), "データベースエラー: attempt to write a readonly database");
}

TEST(ParseVersion, PlainDecimalIntegersOnly) {
  EXPECT_EQ(migrations::parse_version("1"), 1);
  EXPECT_EQ(migrations::parse_version("+1"), 1);
  // The smallest int64 has to parse although its digits without the sign are one more than
  // INT64_MAX. Reading the digits as a positive int64 and negating them afterwards would overflow.
  EXPECT_EQ(migrations::parse_version("-9223372036854775808"), INT64_MIN);
  // One above INT64_MAX gives nullopt; it is neither clamped nor wrapped.
  EXPECT_EQ(migrations::parse_version("9223372036854775808"), std::nullopt);
  // strtoll in base 10 would take a number from each of these, 1 from "1.0" and " 1", 0 from ""
  // and "0x1". The parser has to use up the whole text and find at least one digit.
  for (const char* bad : {"", "+", "1.0", " 1", "1 ", "0x1", "1e0"})
    EXPECT_EQ(migrations::parse_version(bad), std::nullopt) << bad;
}

TEST(DbWithTx, FailedWorkLeavesNoChange) {
  TempDir dir;
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db);
  auto result = db->with_tx([](Connection& c) -> Result<void> {
    VESPOLIN_TRY(c.execute("INSERT INTO tag_groups (id, name) VALUES ('g1', 'one')"));
    // The name differs, so only the repeated id can fail. The macro returns the error from the
    // lambda, and with_tx rolls back because it got an error.
    VESPOLIN_TRY(c.execute("INSERT INTO tag_groups (id, name) VALUES ('g1', 'two')"));
    return {};
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "データベースエラー: UNIQUE constraint failed: tag_groups.id");
  auto count = db->with([](Connection& c) {
    return c.query_first<int64_t>("SELECT COUNT(*) FROM tag_groups", {}, [](const Row& row) { return row.integer(0); });
  });
  // The first insert succeeded by itself, so a count of 1 would mean that the work before the
  // failure had been committed.
  EXPECT_EQ(**count, 0);
  // SQLite does not allow a BEGIN inside an open transaction, so a first transaction that had not
  // ended would show here.
  EXPECT_TRUE(db->with_tx([](Connection& c) {
    return c.execute("INSERT INTO tag_groups (id, name) VALUES ('g2', 'x')");
  })) << "the connection must be usable after a rollback";
}

// A failing step under a savepoint takes back its own rows only; the transaction
// around it goes on and commits what came before and after.
TEST(DbWithTx, AFailedSavepointTakesBackItsOwnRowsOnly) {
  TempDir dir;
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db);
  // ?1 serves as both id and name, so using the same text again breaks two unique rules at once.
  auto insert = [](Connection& c, const char* id) {
    return c.execute("INSERT INTO tag_groups (id, name) VALUES (?1, ?1)", {id});
  };
  // Declared outside the transaction, so the inner error can be read after the outer one has
  // committed.
  Result<void> failed;
  ASSERT_TRUE(db->with_tx([&](Connection& c) -> Result<void> {
    VESPOLIN_TRY(insert(c, "before"));
    // This step succeeds, and its row becomes part of the surrounding transaction. The savepoint
    // name is used again right after it.
    VESPOLIN_TRY(with_savepoint(c, "step", [&]() -> Result<void> {
      VESPOLIN_TRY(insert(c, "kept"));
      return {};
    }));
    // The result is kept, not passed to VESPOLIN_TRY: the macro would return the error from the
    // outer lambda, and with_tx would then roll back "before" and "kept" as well.
    failed = with_savepoint(c, "step", [&]() -> Result<void> {
      VESPOLIN_TRY(insert(c, "taken back"));
      VESPOLIN_TRY(insert(c, "before"));  // fails on the unique name
      return {};
    });
    // Has to work after the failed step, which shows that only the savepoint was rolled back and
    // the transaction is still open.
    VESPOLIN_TRY(insert(c, "after"));
    return {};
  }));
  ASSERT_FALSE(failed);
  // Id and name both repeat, yet one error is reported, the one for the name.
  EXPECT_EQ(failed.error().display(), "データベースエラー: UNIQUE constraint failed: tag_groups.name");
  auto ids = db->with([](Connection& c) {
    return c.query<std::string>("SELECT id FROM tag_groups ORDER BY id", {},
                                [](const Row& row) { return row.text(0); });
  });
  ASSERT_TRUE(ids);
  // "taken back" is missing although its own insert succeeded: it shared the savepoint with the
  // insert that failed.
  EXPECT_EQ(*ids, (std::vector<std::string>{"after", "before", "kept"}));
}

TEST(DbSql, PlaceholdersAndFindsRow) {
  // n marks take n - 1 commas, so zero is the edge case: it gives empty text, with no stray comma.
  EXPECT_EQ(placeholders(0), "");
  EXPECT_EQ(placeholders(1), "?");
  EXPECT_EQ(placeholders(3), "?,?,?");

  TempDir dir;
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db);
  ASSERT_TRUE(
      db->with_tx([](Connection& c) { return c.execute("INSERT INTO tag_groups (id, name) VALUES ('g', 'g')"); }));
  // A query without a match is a success that holds false, not an error.
  for (const auto& [id, expected] : {std::pair{"g", true}, std::pair{"other", false}}) {
    auto found = db->with([&](Connection& c) { return finds_row(c, "SELECT 1 FROM tag_groups WHERE id = ?1", {id}); });
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, expected) << id;
  }
}

TEST(DbSchema, CascadesAndNameRules) {
  TempDir dir;
  auto db = Db::open(dir / "vespolin.db");
  ASSERT_TRUE(db);
  auto setup = db->with_tx([](Connection& c) -> Result<void> {
    // Only the id is bound. The two items share name, file name and hash, so none of these may be
    // unique in items.
    const char* item =
        "INSERT INTO items (id, display_name, file_name, kind, size, content_hash, imported_at, "
        "modified_at, created_at) VALUES (?1, 'n', 'n', 'note', 0, 'h', 0, 0, 0)";
    VESPOLIN_TRY(c.execute(item, {"a"}));
    VESPOLIN_TRY(c.execute(item, {"b"}));
    VESPOLIN_TRY(c.execute("INSERT INTO tags (id, name, created_at) VALUES ('t', 'Photo', 0)"));
    VESPOLIN_TRY(c.execute("INSERT INTO item_tags VALUES ('a', 't')"));
    // Links in both directions, so that deleting a has to cascade through either column of
    // item_links.
    VESPOLIN_TRY(c.execute("INSERT INTO item_links VALUES ('a', 'b', 0), ('b', 'a', 0)"));
    VESPOLIN_TRY(c.execute("INSERT INTO items_fts_map (item_id) VALUES ('a')"));
    // last_insert_rowid is still that of the map row written just before; another insert in
    // between would change it. The full-text row takes the same rowid, and that is what joins the
    // two tables.
    VESPOLIN_TRY(
        c.execute("INSERT INTO items_fts (rowid, display_name, file_name, memo, body) VALUES (?1, 'n', 'n', '', '')",
                  {c.last_insert_rowid()}));
    // Group names are told apart by case, so both go in. Tag names are not, as the clash of
    // "PHOTO" with "Photo" shows below.
    VESPOLIN_TRY(c.execute("INSERT INTO tag_groups (id, name) VALUES ('g1', 'Work'), ('g2', 'work')"));
    return {};
  });
  ASSERT_TRUE(setup) << setup.error().display();
  // COUNT(*) gives a row even for an empty table, so the optional inside the Result is filled.
  auto count = [&](const char* sql) {
    return **db->with(
        [&](Connection& c) { return c.query_first<int64_t>(sql, {}, [](const Row& row) { return row.integer(0); }); });
  };
  // SQLite leaves foreign keys off by default, so these cascades also show that Db turns them on
  // for its connection.
  ASSERT_TRUE(db->with_tx([](Connection& c) { return c.execute("DELETE FROM items WHERE id = 'a'"); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_tags"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_links"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items_fts_map"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items_fts"), 1) << "the index row is deleted by the caller, not by cascade";

  auto duplicate = db->with_tx(
      [](Connection& c) { return c.execute("INSERT INTO tags (id, name, created_at) VALUES ('u', 'PHOTO', 0)"); });
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().display(), "データベースエラー: UNIQUE constraint failed: tags.name");
  // Item b is still there, so only the missing tag can break the key.
  auto foreign = db->with_tx([](Connection& c) { return c.execute("INSERT INTO item_tags VALUES ('b', 'missing')"); });
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().display(), "データベースエラー: FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace vespolin::repository
