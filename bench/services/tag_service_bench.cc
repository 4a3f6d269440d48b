// The tag list with counts (reloaded after every tag change) and tagging a large
// selection, on generated libraries.
#include <benchmark/benchmark.h>

#include "library/library.h"
#include "services/tag_service.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

library::Library open_generated(benchmark::State& state) {
  auto library = library::Library::open(cached_library(static_cast<size_t>(state.range(0))));
  if (!library) {
    state.SkipWithError(library.error().display().c_str());
    std::abort();
  }
  return std::move(library).value();
}

void BM_TagsList(benchmark::State& state) {
  library::Library library = open_generated(state);
  size_t tags = 0;
  for (auto _ : state) {
    auto listed = services::tag_service::list(library.db());
    if (!listed) return state.SkipWithError(listed.error().display().c_str());
    tags = listed->size();
  }
  state.counters["tags"] = static_cast<double>(tags);
}
BENCHMARK(BM_TagsList)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Tags a selection of `range(1)` items with a tag made for the run, then takes it
// off again outside the timing so that every round starts from the same library.
void BM_AddTagsToSelection(benchmark::State& state) {
  library::Library library = open_generated(state);
  auto selection = library.db().with([&](repository::Connection& c) {
    return c.query<std::string>("SELECT id FROM items ORDER BY id LIMIT ?1", {state.range(1)},
                                [](const repository::Row& row) { return row.text(0); });
  });
  auto tag = services::tag_service::get_or_create(library.db(), "bench-selection-tag");
  if (!selection || !tag) return state.SkipWithError("setting up the selection failed");
  for (auto _ : state) {
    if (auto added = services::tag_service::add_to_items(library.db(), *selection, {tag->id}); !added) {
      return state.SkipWithError(added.error().display().c_str());
    }
    state.PauseTiming();
    (void)services::tag_service::remove_from_items(library.db(), *selection, {tag->id});
    state.ResumeTiming();
  }
  (void)services::tag_service::remove(library.db(), tag->id);
}
BENCHMARK(BM_AddTagsToSelection)->Args({100'000, 10'000})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vespolin::bench
