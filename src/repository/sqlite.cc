/*
 * Runs SQL on one SQLite connection and turns its return codes into Result values. A Connection
 * takes a Statement from its StatementCache, binds the parameters, steps it and reads columns
 * through Row; the Statement's destructor then hands the sqlite3_stmt back for the next use of the
 * same text. A Statement holds a plain pointer to the cache, so it must be gone before its
 * Connection is destroyed. Messages come from the connection's handle and are read right after the
 * failing call, before another call replaces them.
 */
#include "repository/sqlite.h"

#include <sqlite3.h>

namespace vespolin::repository {

std::string placeholders(size_t count) {
  std::string list;
  for (size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
}

Result<bool> finds_row(Connection& connection, std::string_view sql, const std::vector<Param>& params) {
  VESPOLIN_TRY_ASSIGN(row, connection.query_first<bool>(sql, params, [](const Row&) -> Result<bool> { return true; }));
  return row.has_value();
}

AppError db_error(sqlite3* db) {
  if (db == nullptr) return AppError::db("out of memory");
  return AppError::db(sqlite3_errmsg(db));
}

// ---- Row ----

AppError Row::type_error(int index, std::string_view found) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return AppError::db("Invalid column type " + std::string(found) + " at index: " + std::to_string(index) +
                      ", name: " + (name ? name : "?"));
}

namespace {
std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}
}  // namespace

Result<std::string> Row::text(int index) const {
  // The type is read before sqlite3_column_text, which may convert the value and leave its type
  // undefined. An integer is thus an error here, not its digits as text.
  int type = sqlite3_column_type(stmt_, index);
  if (type != SQLITE_TEXT) return type_error(index, storage_class_name(type));
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

Result<std::optional<std::string>> Row::optional_text(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::optional<std::string>();
  VESPOLIN_TRY_ASSIGN(value, text(index));
  return std::optional<std::string>(std::move(value));
}

Result<int64_t> Row::integer(int index) const {
  int type = sqlite3_column_type(stmt_, index);
  // A real is refused even when it is whole: 2.0 in column 3 gives "Invalid column type Real at
  // index: 3".
  if (type != SQLITE_INTEGER) return type_error(index, storage_class_name(type));
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::optional<int64_t>> Row::optional_integer(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::optional<int64_t>();
  VESPOLIN_TRY_ASSIGN(value, integer(index));
  return std::optional<int64_t>(value);
}

Result<std::optional<double>> Row::optional_real(int index) const {
  int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_NULL) return std::optional<double>();
  if (type == SQLITE_FLOAT) return std::optional<double>(sqlite3_column_double(stmt_, index));
  // SQLite can hold a whole number as an integer in a column without REAL affinity, so 35 is
  // accepted and becomes 35.0.
  if (type == SQLITE_INTEGER) return std::optional<double>(static_cast<double>(sqlite3_column_int64(stmt_, index)));
  return type_error(index, storage_class_name(type));
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_), cache_(other.cache_) {
  // The destructor does nothing on a null stmt_, so the statement is given back once, by its new
  // owner.
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (cache_ != nullptr) {
    cache_->give_back(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

// ---- StatementCache ----

StatementCache::~StatementCache() {
  for (sqlite3_stmt* stmt : idle_) sqlite3_finalize(stmt);
}

// Compares the SQL byte for byte, so other spacing means another statement. A match leaves idle_
// while in use, so two live statements with the same SQL never share one sqlite3_stmt.
Result<Statement> StatementCache::take(std::string_view sql) {
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    if (std::string_view(sqlite3_sql(*it)) == sql) {
      sqlite3_stmt* stmt = *it;
      idle_.erase(it);
      return Statement(db_, stmt, this);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return db_error(db_);
  // SQL holding only spaces or comments prepares with SQLITE_OK but yields no statement.
  if (stmt == nullptr) return AppError::db("empty statement");
  return Statement(db_, stmt, this);
}

void StatementCache::give_back(sqlite3_stmt* stmt) {
  // A query left after its first row, as in query_first, still holds its read open; the reset ends
  // it. Its return code only repeats an error that step already reported.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (idle_.size() >= kCapacity) {
    // Statements leave on take and return at the back, so the front is the one unused for longest;
    // with 64 kept, the next return drops it.
    sqlite3_finalize(idle_.front());
    idle_.erase(idle_.begin());
  }
  idle_.push_back(stmt);
}

Result<void> Statement::bind_one(int index, const Param& param) {
  int rc = SQLITE_OK;
  switch (param.type_) {
    case Param::Type::Null:
      rc = sqlite3_bind_null(stmt_, index);
      break;
    case Param::Type::Text:
      // SQLITE_TRANSIENT makes SQLite copy the text, as Param only views it and the caller's
      // string may be gone before the statement steps.
      rc = sqlite3_bind_text64(stmt_, index, param.text_.data(), param.text_.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case Param::Type::Integer:
      rc = sqlite3_bind_int64(stmt_, index, param.integer_);
      break;
    case Param::Type::Real:
      rc = sqlite3_bind_double(stmt_, index, param.real_);
      break;
  }
  if (rc != SQLITE_OK) return db_error(db_);
  return {};
}

Result<void> Statement::bind_all(const std::vector<Param>& params) {
  // This is the highest parameter index, so a repeated ?1 counts once. Without the check a
  // forgotten value would run as NULL.
  int expected = sqlite3_bind_parameter_count(stmt_);
  if (static_cast<size_t>(expected) != params.size()) {
    return AppError::db("Wrong number of parameters passed to query. Got " + std::to_string(params.size()) +
                        ", needed " + std::to_string(expected));
  }
  int index = 1;
  for (const auto& param : params) VESPOLIN_TRY(bind_one(index++, param));
  return {};
}

Result<void> Statement::bind(std::initializer_list<Param> params) { return bind_all(std::vector<Param>(params)); }

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return db_error(db_);
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// ---- Connection ----

Result<Connection> Connection::open(const std::string& path) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still gives a handle: its message is read first, then the handle is
    // closed.
    AppError error = db_error(db);
    sqlite3_close(db);
    return error;
  }
  // SQLite falls back to reading a file it may not write. Refused here, before
  // any statement, as every write would be refused later: a first read would
  // already leave a write-ahead log owned by this user in the library.
  if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    return AppError::db(sqlite3_errstr(SQLITE_READONLY));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::~Connection() {
  // Idle statements are finalized while the handle is still open. A moved-from connection has
  // neither cache nor handle, so nothing happens.
  cache_.reset();
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

Result<Statement> Connection::prepare(std::string_view sql) { return cache_->take(sql); }

Result<int64_t> Connection::execute_all(std::string_view sql, const std::vector<Param>& params) {
  VESPOLIN_TRY_ASSIGN(stmt, prepare(sql));
  VESPOLIN_TRY(stmt.bind_all(params));
  while (true) {
    VESPOLIN_TRY_ASSIGN(has_row, stmt.step());
    if (!has_row) break;
  }
  // SQLite reports the latest INSERT, UPDATE or DELETE here; any other kind of statement leaves
  // the earlier count in place.
  return static_cast<int64_t>(sqlite3_changes64(db_));
}

Result<int64_t> Connection::execute(std::string_view sql, std::initializer_list<Param> params) {
  return execute_all(sql, std::vector<Param>(params));
}

Result<void> Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a NUL-terminated string, which a string_view does not promise. It stops at
  // the first failing statement; earlier ones keep their effect unless a transaction around them
  // is rolled back.
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    AppError error = AppError::db(message != nullptr ? message : sqlite3_errmsg(db_));
    sqlite3_free(message);
    return error;
  }
  return {};
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Result<void> Connection::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) return db_error(db_);
  return {};
}

}  // namespace vespolin::repository
