/*
 * Builds a short ordered list of places for the PDF library and returns the first that is a
 * regular file. The overload without parameters reads the environment and the program's folder,
 * then hands both to the other, whose result depends on nothing else but the file system.
 */
#include "thumbnail/pdfium_locator.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "text/text.h"

namespace vespolin::thumbnail {
namespace {

// The error_code overload turns a missing or unreadable path into false instead of an exception,
// so the search moves on.
bool is_existing_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Follows Linux's /proc/self/exe link; without it the folder-based places drop out.
std::optional<std::filesystem::path> program_folder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return std::nullopt;
  return program.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> locate_pdfium(std::optional<std::string_view> environment_value,
                                                   const std::optional<std::filesystem::path>& program_folder) {
  std::vector<std::filesystem::path> candidates;
  if (environment_value && !environment_value->empty() &&
      text::to_valid_utf8(*environment_value) == *environment_value) {
    candidates.emplace_back(*environment_value);
  }
  if (program_folder) {
    candidates.push_back(*program_folder / kPdfiumFileName);
    candidates.push_back(*program_folder / "resources/pdfium" / kPdfiumFileName);
    candidates.push_back(*program_folder / "../Resources/resources/pdfium" / kPdfiumFileName);
  }
  for (const auto& candidate : candidates) {
    if (is_existing_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> locate_pdfium() {
  const char* value = std::getenv(kPdfiumEnvironmentVariable);
  // A string_view must not be built from a null pointer, hence the test.
  return locate_pdfium(value != nullptr ? std::optional<std::string_view>(value) : std::nullopt, program_folder());
}

}  // namespace vespolin::thumbnail
