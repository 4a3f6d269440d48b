// The refresh of a library whose files did not change: what opening a library
// costs in the background when nothing happened on disk.
#include <benchmark/benchmark.h>

#include "library/library.h"
#include "services/item_service/refresh.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

void BM_RefreshUnchangedLibrary(benchmark::State& state) {
  auto items = static_cast<size_t>(state.range(0));
  auto library = library::Library::open(cached_library(items, ItemFiles::Written));
  if (!library) return state.SkipWithError(library.error().display().c_str());
  for (auto _ : state) {
    auto refreshed = services::item_service::refresh_from_disk(*library, std::nullopt);
    if (!refreshed || !refreshed->empty()) return state.SkipWithError("the refresh failed or changed items");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RefreshUnchangedLibrary)->Arg(100'000)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
}  // namespace vespolin::bench
