#include "repository/db.h"

#include "repository/migrations.h"

namespace vespolin::repository {

Result<Db> Db::open(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(connection, Connection::open(path.string()));
  VESPOLIN_TRY(connection.set_busy_timeout(5000));
  // A library is open in one process at a time (its lock file), and there on this
  // one connection: it locks the database file for as long as it is open. In
  // this exclusive mode, set before the log is first read, SQLite keeps the
  // index of the write-ahead log in memory instead of in a memory-mapped
  // vespolin.db-shm, whose pages a full disk may fail to back when they are
  // first written, which would kill the process (SIGBUS) instead of failing
  // the write.
  // In WAL mode, NORMAL syncs at checkpoints instead of at every commit: the
  // database cannot be corrupted, but the last commits before a power loss may be
  // lost. A sync per commit would cost an import, which commits once per file,
  // more than copying the files does. A page cache of 64 MiB (instead of 2 MiB)
  // holds the pages that rebuilding the full-text index of a large library merges
  // again and again, which would otherwise be read back from the file each time.
  VESPOLIN_TRY(connection.execute_batch(
      "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
      "PRAGMA foreign_keys = ON; PRAGMA cache_size = -65536;"));
  VESPOLIN_TRY(
      connection.execute_batch("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"));
  VESPOLIN_TRY_ASSIGN(version, migrations::stored_version(connection));
  if (version > kSchemaVersion) {
    return AppError::library(
        format_message("このライブラリはより新しいバージョンの Vespolin で作成されています (schema v{} > 対応 v{})",
                       {std::to_string(version), std::to_string(kSchemaVersion)}));
  }
  if (version < 0) {
    return AppError::library(
        format_message("このライブラリのスキーマバージョンが不正です (schema v{})", {std::to_string(version)}));
  }
  VESPOLIN_TRY(migrations::migrate(connection, version));
  VESPOLIN_TRY(migrations::add_query_indexes(connection));
  return Db(std::move(connection));
}

void Db::rollback_if_open() {
  if (connection_.in_transaction()) (void)connection_.execute_batch("ROLLBACK");
}

}  // namespace vespolin::repository
