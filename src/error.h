// AppError: the one error type of the application.
//
// Every fallible operation returns its result or an AppError (see result.h).
// The kind selects the short code the page receives; display() is the message
// the page shows. Kinds that wrap a lower failure (Io, Db, Json) keep only that
// failure's text, so an AppError is a plain value that may cross threads.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.h"

namespace vespolin {

enum class ErrorKind { Io, Db, Json, InvalidInput, NoLibraryOpen, Library };

class AppError {
 public:
  // Wraps an operating-system error text for a file or folder operation.
  static AppError io(std::string detail) { return {ErrorKind::Io, std::move(detail)}; }
  // Wraps a database error text (SQLite's message, "Query returned no rows", ...).
  static AppError db(std::string detail) { return {ErrorKind::Db, std::move(detail)}; }
  // Wraps a JSON reader or writer error text (with line and column when read from text).
  static AppError json(std::string detail) { return {ErrorKind::Json, std::move(detail)}; }
  // The caller's input is wrong; the text is shown unchanged.
  static AppError invalid_input(std::string message) { return {ErrorKind::InvalidInput, std::move(message)}; }
  static AppError no_library_open() { return {ErrorKind::NoLibraryOpen, {}}; }
  // An operation cannot be carried out; the text is shown unchanged.
  static AppError library(std::string message) { return {ErrorKind::Library, std::move(message)}; }

  // An I/O error from errno, prefixed with what was being done ("open /a/b").
  static AppError from_errno(int error_number, std::string_view context);

  ErrorKind kind() const { return kind_; }
  // The wrapped text (Io, Db, Json) or the message (InvalidInput, Library).
  const std::string& detail() const { return detail_; }
  // The short code of the kind: "io", "db", "json", "invalid_input", "no_library_open", "library".
  std::string_view code() const;
  // The message the page shows.
  std::string display() const;
  // The page's error object: {"code": ..., "message": ...}, in this order.
  nlohmann::ordered_json to_ipc_error() const;

  bool operator==(const AppError&) const = default;

 private:
  AppError(ErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  ErrorKind kind_;
  std::string detail_;
};

// Formats "{}" placeholders of a message text in order; extra placeholders stay as they are.
std::string format_message(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace vespolin
