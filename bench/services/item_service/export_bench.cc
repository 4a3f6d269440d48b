// Export of many items of one file name into one folder: each copy after the
// first needs a numbered name, which an export looks for after the last one it
// used instead of from " (2)" again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library.h"
#include "services/item_service/export.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

namespace fs = std::filesystem;

library::Library open_generated(size_t items) {
  auto library = library::Library::open(cached_library(items, ItemFiles::Written));
  if (!library) {
    std::fprintf(stderr, "opening the generated library failed: %s\n", library.error().display().c_str());
    std::abort();
  }
  return std::move(library).value();
}

std::string first_item_id(library::Library& library) {
  auto id = library.db().with([](repository::Connection& connection) {
    return connection.query_first<std::string>("SELECT id FROM items ORDER BY id LIMIT 1", {},
                                               [](const repository::Row& row) { return row.text(0); });
  });
  return id && *id ? **id : std::string();
}

// range(0): how many copies of one item's file go into an empty folder.
void BM_ExportCopiesOfOneName(benchmark::State& state) {
  library::Library library = open_generated(1'000);
  const std::vector<std::string> ids(static_cast<size_t>(state.range(0)), first_item_id(library));
  const fs::path folder = bench_data_folder() / "export-target";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    auto copied = services::item_service::export_files(library, ids, folder);
    if (!copied) {
      state.SkipWithError(copied.error().display().c_str());
      return;
    }
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_ExportCopiesOfOneName)->Arg(300)->Arg(3'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vespolin::bench
