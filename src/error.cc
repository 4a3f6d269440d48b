/*
 * Turns an error's kind and stored text into what leaves the program, a short code and a readable
 * message that to_ipc_error() pairs for the page, while format_message() separately fills
 * placeholders in message texts.
 */
#include "error.h"

#include <cstring>

namespace vespolin {

// from_errno(2, "open /a/b") gives "open /a/b: No such file or directory (os error 2)"; with an
// empty context the text starts at the system's message.
AppError AppError::from_errno(int error_number, std::string_view context) {
  std::string text(context);
  if (!text.empty()) text += ": ";
  text += std::strerror(error_number);
  text += " (os error " + std::to_string(error_number) + ")";
  return io(std::move(text));
}

std::string_view AppError::code() const {
  switch (kind_) {
    case ErrorKind::Io:
      return "io";
    case ErrorKind::Db:
      return "db";
    case ErrorKind::Json:
      return "json";
    case ErrorKind::InvalidInput:
      return "invalid_input";
    case ErrorKind::NoLibraryOpen:
      return "no_library_open";
    case ErrorKind::Library:
      return "library";
  }
  return "library";
}

std::string AppError::display() const {
  switch (kind_) {
    case ErrorKind::Io:
      return "I/O エラー: " + detail_;
    case ErrorKind::Db:
      return "データベースエラー: " + detail_;
    case ErrorKind::Json:
      return "設定の読み書きに失敗しました: " + detail_;
    case ErrorKind::NoLibraryOpen:
      return "ライブラリが開かれていません";
    case ErrorKind::InvalidInput:
    case ErrorKind::Library:
      return detail_;
  }
  return detail_;
}

nlohmann::ordered_json AppError::to_ipc_error() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["code"] = std::string(code());
  object["message"] = display();
  return object;
}

std::string format_message(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  size_t pos = 0;
  while (pos < pattern.size()) {
    size_t mark = pattern.find("{}", pos);
    // Whichever runs out first, the rest of the pattern is copied as it stands: "({}): {}" with
    // the single value "a" gives "(a): {}", and surplus values are ignored. The search runs over
    // the pattern only, so a "{}" inside a value is not filled.
    if (mark == std::string_view::npos || next == values.end()) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, mark - pos));
    out.append(*next++);
    pos = mark + 2;
  }
  return out;
}

}  // namespace vespolin
