/*
 * Leaves the trimming to trim_white_space(), turns an empty remainder into the caller's message
 * and returns a copy otherwise.
 */
#include "text/names.h"

#include "text/text.h"

namespace vespolin::text::names {

Result<std::string> trimmed(std::string_view name, std::string_view empty_message) {
  std::string_view kept = text::trim_white_space(name);
  if (kept.empty()) return AppError::invalid_input(std::string(empty_message));
  return std::string(kept);
}

}  // namespace vespolin::text::names
