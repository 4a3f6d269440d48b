// Migrating an Eagle library of 5,000 photos of about 200 KB, against copying its
// images folder with `cp -r` on the same disk: the cost of hashing, reading the
// images' EXIF blocks, the database and its transactions on top of the copy
// itself. Each repetition starts with the dirty pages of the previous one
// written out (sync), from a warm cache.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>

#include "library/library.h"
#include "lodestow/importer.h"
#include "support/eagle_generator.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern "C" char** environ;

bool run_command(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_MigrateAgainstCopy(benchmark::State& state) {
  const EagleOptions options{.items = static_cast<size_t>(state.range(0))};
  const fs::path eagle = cached_eagle_library(options);
  const fs::path copy = bench_data_folder() / "eagle-images-copy";
  const fs::path target = bench_data_folder() / "eagle-migrated.vespolin";
  std::ostream discard(nullptr);
  double copy_seconds = 0, migrate_seconds = 0;

  for (auto _ : state) {
    fs::remove_all(copy);
    ::sync();
    Clock::time_point start = Clock::now();
    if (!run_command({"cp", "-r", (eagle / "images").string(), copy.string()})) {
      return state.SkipWithError("cp -r failed");
    }
    copy_seconds = seconds_since(start);

    fs::remove_all(target);
    if (!library::Library::create(target)) return state.SkipWithError("cannot create the target library");
    ::sync();
    start = Clock::now();
    {
      auto library = library::Library::open(target);
      if (!library) return state.SkipWithError(library.error().display().c_str());
      auto walked = lodestow::migrate_images(*library, eagle / "images", discard, [] { return false; });
      if (!walked || walked->counters.imported != options.items) {
        return state.SkipWithError("the migration did not import every item");
      }
    }
    migrate_seconds = seconds_since(start);
    state.SetIterationTime(migrate_seconds);
  }
  state.counters["cp_s"] = copy_seconds;
  state.counters["migrate_s"] = migrate_seconds;
  state.counters["ratio"] = migrate_seconds / copy_seconds;
  fs::remove_all(copy);
  fs::remove_all(target);
}
BENCHMARK(BM_MigrateAgainstCopy)
    ->Arg(5'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vespolin::bench
