// Where the PDF rendering library is looked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vespolin::thumbnail {

inline constexpr const char* kPdfiumEnvironmentVariable = "VESPOLIN_PDFIUM";
inline constexpr std::string_view kPdfiumFileName = "libpdfium.so";

// The first of these that is an existing regular file (symbolic links followed):
//   1. `environment_value`, as a path (skipped when absent or not valid UTF-8);
//   2. libpdfium.so in `program_folder`;
//   3. in <program_folder>/resources/pdfium;
//   4. in <program_folder>/../Resources/resources/pdfium.
// Without a program folder only the first place is tried.
std::optional<std::filesystem::path> locate_pdfium(std::optional<std::string_view> environment_value,
                                                   const std::optional<std::filesystem::path>& program_folder);

// locate_pdfium() with this process's VESPOLIN_PDFIUM and the folder of its program.
std::optional<std::filesystem::path> locate_pdfium();

}  // namespace vespolin::thumbnail
