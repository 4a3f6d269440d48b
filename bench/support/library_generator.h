// Fills libraries with synthetic items for benchmarks at scale.
//
// Items get varied names (Latin and Japanese words), kinds, sizes, times spread
// over ten years, positions on some, 0-4 tags from a fixed tag set (about a tenth
// untagged), and a link for every tenth item. Everything goes through the
// repository, as the application writes it. The same seed gives the same library.
// Item files are written only on request: most benchmarks need the catalogue alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "error.h"

namespace vespolin::bench {

enum class ItemFiles {
  Absent,   // the catalogue only; sizes spread up to 20 MB
  Written,  // each item's small file under files/<id>/, its size and modification time as stored
};

struct GeneratorOptions {
  size_t items = 100'000;
  size_t tags = 300;
  size_t items_per_transaction = 20'000;
  uint64_t seed = 42;
  ItemFiles item_files = ItemFiles::Absent;
};

// Creates the library folder `root` (which must not exist) and fills it.
Result<void> generate_library(const std::filesystem::path& root, const GeneratorOptions& options);

// Where generated benchmark data is kept: VESPOLIN_BENCH_DATA, else build/bench-data.
std::filesystem::path bench_data_folder();

// A generated library of `items` items under the benchmark data folder
// (VESPOLIN_BENCH_DATA, else build/bench-data), made on first use and reused after.
std::filesystem::path cached_library(size_t items, ItemFiles item_files = ItemFiles::Absent);

}  // namespace vespolin::bench
