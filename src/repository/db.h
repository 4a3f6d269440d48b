// Db: a library's database, one SQLite connection behind a mutex.
//
// All statements of the process on one library run on this connection, one at a
// time; it holds the database file locked while it is open, so no second
// connection, in this process or another, can read it meanwhile. Reads go
// through with(); writes through with_tx(), which wraps the work in one deferred
// transaction, commits on success and rolls back on failure. Work given to
// either never calls with() or with_tx() again (no nesting).
// Lock order: the application's library slot first, then this mutex.
#pragma once

#include <filesystem>
#include <mutex>
#include <type_traits>

#include "error.h"
#include "repository/sqlite.h"

namespace vespolin::repository {

// The schema version this program writes and understands.
inline constexpr int64_t kSchemaVersion = 1;

class Db {
 public:
  // Opens (creating when missing) and brings the schema to kSchemaVersion.
  // Fails with AppError::Db, or AppError::Library for a newer or negative version.
  static Result<Db> open(const std::filesystem::path& path);

  Db(Db&& other) noexcept : connection_(std::move(other.connection_)) {}
  Db& operator=(Db&&) = delete;

  // Runs read work under the mutex; each statement is its own implicit transaction.
  template <class F>
  auto with(F&& work) -> std::invoke_result_t<F, Connection&> {
    std::lock_guard lock(mutex_);
    return work(connection_);
  }

  // Runs write work inside BEGIN DEFERRED ... COMMIT; on failure rolls back and
  // returns the work's error (or the failed BEGIN/COMMIT as AppError::Db).
  template <class F>
  auto with_tx(F&& work) -> std::invoke_result_t<F, Connection&> {
    std::lock_guard lock(mutex_);
    if (auto begun = connection_.execute_batch("BEGIN DEFERRED"); !begun) return std::move(begun).error();
    auto result = work(connection_);
    if (!result) {
      rollback_if_open();
      return result;
    }
    if (auto committed = connection_.execute_batch("COMMIT"); !committed) {
      rollback_if_open();
      return std::move(committed).error();
    }
    return result;
  }

 private:
  explicit Db(Connection connection) : connection_(std::move(connection)) {}
  void rollback_if_open();

  std::mutex mutex_;
  Connection connection_;
};

}  // namespace vespolin::repository
