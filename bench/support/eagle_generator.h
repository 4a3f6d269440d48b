// Eagle library folders at scale for the importer's benchmark: images/<id>.info
// folders, each with metadata.json and one photo, as Eagle holds them: JPEGs
// (half of them with an EXIF block, some of those with a position) and PNGs.
#pragma once

#include <cstddef>
#include <filesystem>

namespace vespolin::bench {

struct EagleOptions {
  size_t items = 5'000;
  size_t file_bytes = 200 * 1024;  // each file roughly within ±25 % of this
  size_t tags = 60;                // names in the tag set; items carry 0-5 of them
};

// An Eagle library under the benchmark data folder, made on first use and
// reused after. Every image differs from the others (each has noise of its
// own); names and deleted marks are not varied beyond what makes each item import.
std::filesystem::path cached_eagle_library(const EagleOptions& options);

}  // namespace vespolin::bench
