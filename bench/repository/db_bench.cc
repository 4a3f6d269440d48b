// Generating libraries at scale and opening a large one.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "library/library.h"
#include "repository/db.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

// Generation starts from an empty path in the temporary folder on each iteration, with the removal
// of the previous library kept off the clock. The two opening benchmarks instead get their library
// from cached_library() before the loop, so only the opening is repeated. A failure in any of them
// marks the run as skipped with the error's text.
void BM_GenerateLibrary(benchmark::State& state) {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "vespolin-bench-generate.vespolin";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(root);
    state.ResumeTiming();
    GeneratorOptions options;
    options.items = static_cast<size_t>(state.range(0));
    if (auto made = generate_library(root, options); !made) state.SkipWithError(made.error().display().c_str());
  }
  std::filesystem::remove_all(root);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GenerateLibrary)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DbOpen(benchmark::State& state) {
  std::filesystem::path root = cached_library(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The handle lives for one iteration, so its destruction is timed along with the opening.
    auto db = repository::Db::open(root / "vespolin.db");
    if (!db) state.SkipWithError(db.error().display().c_str());
  }
}
BENCHMARK(BM_DbOpen)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_LibraryOpen(benchmark::State& state) {
  std::filesystem::path root = cached_library(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Declared inside the loop so that each library is destroyed before the next open of the same
    // root.
    auto library = library::Library::open(root);
    if (!library) state.SkipWithError(library.error().display().c_str());
  }
}
BENCHMARK(BM_LibraryOpen)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vespolin::bench
