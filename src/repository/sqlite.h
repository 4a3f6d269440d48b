// A thin, checked layer over one SQLite connection.
//
// Every value is bound by position; every failure becomes AppError::Db with
// SQLite's own message. Column readers check the storage class and name the
// column on a mismatch, so a damaged row is an error, never a silent default.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vespolin::repository {

class Statement;

// A bindable value: text, integer, real or NULL.
class Param {
 public:
  Param(std::nullptr_t) : type_(Type::Null) {}                        // NOLINT
  Param(std::string_view text) : type_(Type::Text), text_(text) {}    // NOLINT
  Param(const std::string& text) : type_(Type::Text), text_(text) {}  // NOLINT
  Param(const char* text) : type_(Type::Text), text_(text) {}         // NOLINT
  Param(int64_t value) : type_(Type::Integer), integer_(value) {}     // NOLINT
  Param(int value) : type_(Type::Integer), integer_(value) {}         // NOLINT
  Param(double value) : type_(Type::Real), real_(value) {}            // NOLINT
  template <class T>
  Param(const std::optional<T>& value) : Param(nullptr) {  // NOLINT
    if (value) *this = Param(*value);
  }

 private:
  friend class Statement;
  enum class Type { Null, Text, Integer, Real };
  Type type_;
  std::string_view text_;
  int64_t integer_ = 0;
  double real_ = 0;
};

// A row of a running statement; valid until the statement steps again.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  Result<std::string> text(int index) const;
  Result<std::optional<std::string>> optional_text(int index) const;
  Result<int64_t> integer(int index) const;
  Result<std::optional<int64_t>> optional_integer(int index) const;
  // A real, or an integer taken as a real.
  Result<std::optional<double>> optional_real(int index) const;

 private:
  AppError type_error(int index, std::string_view found) const;
  sqlite3_stmt* stmt_;
};

class StatementCache;

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt, StatementCache* cache = nullptr) : db_(db), stmt_(stmt), cache_(cache) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Binds ?1, ?2, ... in order; the number of values must match the statement.
  Result<void> bind(std::initializer_list<Param> params);
  Result<void> bind_all(const std::vector<Param>& params);
  // Steps once: true with a row available, false when done.
  Result<bool> step();
  Row row() const { return Row(stmt_); }
  void reset();

 private:
  Result<void> bind_one(int index, const Param& param);
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  StatementCache* cache_;  // where the statement goes back to when done; null: finalized
};

// Prepared statements kept for reuse, by SQL text. Repository functions run the
// same few statements many times; preparing each once saves most of their cost.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // A ready statement for `sql`: a kept one when there is one, else a new one.
  Result<Statement> take(std::string_view sql);
  // Takes a finished statement back (reset), or finalizes it when the cache is full.
  void give_back(sqlite3_stmt* stmt);

 private:
  static constexpr size_t kCapacity = 64;
  sqlite3* db_;
  std::vector<sqlite3_stmt*> idle_;
};

// One open connection. Not thread-safe: Db's mutex serialises every use.
class Connection {
 public:
  // Opens read-write, creating the file; URI names allowed; extended result codes on.
  // A file this process may only read is refused ("attempt to write a readonly
  // database") and left as it was.
  static Result<Connection> open(const std::string& path);
  Connection(Connection&& other) noexcept : db_(other.db_), cache_(std::move(other.cache_)) { other.db_ = nullptr; }
  Connection& operator=(Connection&& other) = delete;
  Connection(const Connection&) = delete;
  ~Connection();

  // Prepares a statement; finished statements are kept for the next use of the same SQL.
  Result<Statement> prepare(std::string_view sql);
  // Runs one statement with its parameters; returns the number of changed rows.
  Result<int64_t> execute(std::string_view sql, std::initializer_list<Param> params = {});
  Result<int64_t> execute_all(std::string_view sql, const std::vector<Param>& params);
  // Runs several statements without parameters.
  Result<void> execute_batch(std::string_view sql);
  // Runs a query and maps each row; the first failing row fails the whole list.
  template <class T, class F>
  Result<std::vector<T>> query(std::string_view sql, const std::vector<Param>& params, F map_row);
  // Maps the first row, or gives none when there is none.
  template <class T, class F>
  Result<std::optional<T>> query_first(std::string_view sql, const std::vector<Param>& params, F map_row);

  int64_t last_insert_rowid() const;
  // True while a transaction is open (SQLite's autocommit flag is off).
  bool in_transaction() const;
  Result<void> set_busy_timeout(int milliseconds);
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>(db)) {}
  sqlite3* db_;
  std::unique_ptr<StatementCache> cache_;  // destroyed before the connection closes
};

// "?,?,?" with one placeholder per value, for an IN list whose length the program chooses.
std::string placeholders(size_t count);

// True when the query gives at least one row.
Result<bool> finds_row(Connection& connection, std::string_view sql, const std::vector<Param>& params);

// Runs `work` under the savepoint `name` (a fixed word of the caller's): released
// when `work` succeeds, rolled back to and released when it or the release fails.
template <class F>
Result<void> with_savepoint(Connection& connection, std::string_view name, F work);

// The AppError::Db of the connection's last failure.
AppError db_error(sqlite3* db);
// Error texts shared with callers that require a row.
inline AppError no_rows_error() { return AppError::db("Query returned no rows"); }

template <class T, class F>
Result<std::vector<T>> Connection::query(std::string_view sql, const std::vector<Param>& params, F map_row) {
  VESPOLIN_TRY_ASSIGN(stmt, prepare(sql));
  VESPOLIN_TRY(stmt.bind_all(params));
  std::vector<T> out;
  while (true) {
    VESPOLIN_TRY_ASSIGN(has_row, stmt.step());
    if (!has_row) break;
    Result<T> mapped = map_row(stmt.row());
    if (!mapped) return std::move(mapped).error();
    out.push_back(std::move(mapped).value());
  }
  return out;
}

template <class T, class F>
Result<std::optional<T>> Connection::query_first(std::string_view sql, const std::vector<Param>& params, F map_row) {
  VESPOLIN_TRY_ASSIGN(stmt, prepare(sql));
  VESPOLIN_TRY(stmt.bind_all(params));
  VESPOLIN_TRY_ASSIGN(has_row, stmt.step());
  if (!has_row) return std::optional<T>();
  Result<T> mapped = map_row(stmt.row());
  if (!mapped) return std::move(mapped).error();
  return std::optional<T>(std::move(mapped).value());
}

template <class F>
Result<void> with_savepoint(Connection& connection, std::string_view name, F work) {
  const std::string savepoint(name);
  VESPOLIN_TRY(connection.execute_batch("SAVEPOINT " + savepoint));
  Result<void> done = work();
  if (done) done = connection.execute_batch("RELEASE " + savepoint);
  if (!done) (void)connection.execute_batch("ROLLBACK TO " + savepoint + "; RELEASE " + savepoint);
  return done;
}

}  // namespace vespolin::repository
