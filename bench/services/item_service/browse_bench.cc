// The item query on generated libraries: the first page (200 items) with its total
// count, as the page asks for it when a view opens or a filter changes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "library/library.h"
#include "services/item_service/browse.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

using model::ItemFilter;
using model::ItemSort;

constexpr int64_t kFirstPage = 200;

// One open library per size for the whole run: opening takes the lock file.
library::Library& generated_library(size_t items) {
  static std::map<size_t, std::unique_ptr<library::Library>> opened;
  auto& slot = opened[items];
  if (!slot) {
    auto library = library::Library::open(cached_library(items));
    if (!library) {
      std::fprintf(stderr, "opening the generated library failed: %s\n", library.error().display().c_str());
      std::abort();
    }
    slot = std::make_unique<library::Library>(std::move(library).value());
  }
  return *slot;
}

// The ids of the first tags the generator made; they carry the most items.
std::vector<std::string> popular_tags(library::Library& library, int64_t count) {
  auto ids = library.db().with([&](repository::Connection& connection) {
    return connection.query<std::string>("SELECT id FROM tags ORDER BY created_at LIMIT ?1", {count},
                                         [](const repository::Row& row) { return row.text(0); });
  });
  return ids ? *ids : std::vector<std::string>();
}

void run_query(benchmark::State& state, const ItemFilter& filter, ItemSort sort, int64_t offset = 0) {
  library::Library& library = generated_library(static_cast<size_t>(state.range(0)));
  int64_t total = 0;
  for (auto _ : state) {
    auto page = services::item_service::query(library, filter, sort, kFirstPage, offset);
    if (!page) {
      state.SkipWithError(page.error().display().c_str());
      return;
    }
    total = page->total;
    benchmark::DoNotOptimize(page->items.data());
  }
  state.counters["total"] = static_cast<double>(total);
}

void BM_QueryFirstPage(benchmark::State& state) {
  run_query(state, ItemFilter(), static_cast<ItemSort>(state.range(1)));
}

// The page a view asks for when it has been scrolled to the end of the whole library.
void BM_QueryLastPage(benchmark::State& state) {
  run_query(state, ItemFilter(), static_cast<ItemSort>(state.range(1)), state.range(0) - kFirstPage);
}

// Two words in about an eighth of the names, and a number in a few names only.
void BM_QueryText3Chars(benchmark::State& state) {
  static constexpr const char* kWords[] = {"rep", "議事録", "77777"};
  ItemFilter filter;
  filter.text = kWords[state.range(1)];
  run_query(state, filter, ItemSort::ImportedDesc);
}

void BM_QueryThreeTagsAnd(benchmark::State& state) {
  ItemFilter filter;
  filter.tag_ids = popular_tags(generated_library(static_cast<size_t>(state.range(0))), 3);
  filter.tag_mode = model::TagMode::And;
  run_query(state, filter, ItemSort::ImportedDesc);
}

void BM_QueryUntaggedOnly(benchmark::State& state) {
  ItemFilter filter;
  filter.untagged_only = true;
  run_query(state, filter, ItemSort::ImportedDesc);
}

void SortsAtScale(benchmark::internal::Benchmark* bench) {
  for (int64_t items : {100'000, 1'000'000}) {
    for (int64_t sort = 0; sort <= static_cast<int64_t>(ItemSort::SizeAsc); ++sort) bench->Args({items, sort});
  }
}

BENCHMARK(BM_QueryFirstPage)->Apply(SortsAtScale)->ArgNames({"items", "sort"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryLastPage)->Apply(SortsAtScale)->ArgNames({"items", "sort"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryText3Chars)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1, 2}})
    ->ArgNames({"items", "word"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryThreeTagsAnd)->Arg(100'000)->Arg(1'000'000)->ArgName("items")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryUntaggedOnly)->Arg(100'000)->Arg(1'000'000)->ArgName("items")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vespolin::bench
