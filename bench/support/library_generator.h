// Fills libraries with synthetic items for benchmarks at scale.
//
// Items get varied names (Latin and Japanese words), kinds, sizes, times spread
// over ten years, positions on some, 0-4 tags from a fixed tag set (about a tenth
// untagged), and a link for every tenth item. Everything goes through the
// repository, as the application writes it. The same seed gives the same library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "error.h"

namespace vespolin::bench {

struct GeneratorOptions {
  size_t items = 100'000;
  size_t tags = 300;
  size_t items_per_transaction = 20'000;
  uint64_t seed = 42;
};

// Creates the library folder `root` (which must not exist) and fills it.
Result<void> generate_library(const std::filesystem::path& root, const GeneratorOptions& options);

// A generated library of `items` items under the benchmark data folder
// (VESPOLIN_BENCH_DATA, else build/bench-data), made on first use and reused after.
std::filesystem::path cached_library(size_t items);

}  // namespace vespolin::bench
