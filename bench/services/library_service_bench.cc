// The integrity check of a large library in which nothing is amiss (every file
// and every thumbnail present), and its costliest step, the rebuild of the
// full-text index, on its own.
#include <benchmark/benchmark.h>

#include <fstream>

#include "library/library.h"
#include "repository/item_maintenance.h"
#include "repository/items.h"
#include "services/library_service.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

// Gives every picture the thumbnail file the check looks for, once per library:
// the generated pictures are no images, so the thumbnails are stand-ins.
Result<void> put_missing_thumbnails(library::Library& library) {
  VESPOLIN_TRY_ASSIGN(checked, services::library_service::check(library));
  for (const auto& job : checked.jobs) {
    if (!(std::ofstream(job.thumbnail, std::ios::binary) << "webp")) {
      return AppError::io("cannot write " + job.thumbnail.string());
    }
  }
  return {};
}

void BM_CheckLibrary(benchmark::State& state) {
  auto items = static_cast<size_t>(state.range(0));
  auto library = library::Library::open(cached_library(items, ItemFiles::Written));
  if (!library) return state.SkipWithError(library.error().display().c_str());
  if (auto put = put_missing_thumbnails(*library); !put) return state.SkipWithError(put.error().display().c_str());
  for (auto _ : state) {
    auto checked = services::library_service::check(*library);
    if (!checked) return state.SkipWithError(checked.error().display().c_str());
    if (checked->report.fts_rebuilt != items) return state.SkipWithError("not every item was indexed");
    if (checked->report.thumbs_queued != 0) return state.SkipWithError("a thumbnail was missing");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CheckLibrary)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The index rebuild with bodies as short as the generated files hold.
void BM_RebuildFullTextIndex(benchmark::State& state) {
  auto library = library::Library::open(cached_library(static_cast<size_t>(state.range(0)), ItemFiles::Written));
  if (!library) return state.SkipWithError(library.error().display().c_str());
  auto sources = library->db().with(repository::items::fts_sources);
  if (!sources) return state.SkipWithError(sources.error().display().c_str());
  std::vector<repository::items::FtsEntry> entries;
  for (auto& source : *sources) {
    std::string body = "content of " + source.display_name;
    entries.push_back({source.id, source.display_name, source.file_name, source.memo, std::move(body)});
  }
  for (auto _ : state) {
    auto rebuilt = library->db().with_tx(
        [&](repository::Connection& connection) { return repository::items::rebuild_fts(connection, entries); });
    if (!rebuilt) return state.SkipWithError(rebuilt.error().display().c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildFullTextIndex)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vespolin::bench
