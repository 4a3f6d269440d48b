// The thumbnails of one import of 1,000 photos (4000 x 3000 JPEG), from the start
// of the runner to the last `thumbnail:ready`, on a blocking pool as large as the
// desktop program's; side by side with `vipsthumbnail -s 512` over the same files
// on every core (`xargs -P $(nproc)`). The peak resident size of the process is
// reported after the runner's repetitions. The photos are the items of a
// library, linked into its item folders, since a job finds its item's file there.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/thumbnail_jobs.h"
#include "platform/thread_pool.h"
#include "repository/items.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPhotoCount = 1'000;

fs::path data_dir() { return bench_data_folder() / "thumbnail-import"; }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 1,000 distinct 4000 x 3000 photos: one photo-like JPEG, each copy made unique by
// a JPEG comment after its start marker.
const std::vector<fs::path>& photos() {
  static const std::vector<fs::path> files = [] {
    const fs::path base = data_dir() / "base.jpg";
    fs::create_directories(data_dir() / "photos");
    if (!fs::exists(base)) run("convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1 -quality 90 " + quoted(base));
    const std::string jpeg = read_all(base);
    std::vector<fs::path> paths;
    for (size_t i = 0; i < kPhotoCount; ++i) {
      paths.push_back(data_dir() / "photos" / ("photo-" + std::to_string(i) + ".jpg"));
      if (fs::exists(paths.back())) continue;
      const std::string text = "photo " + std::to_string(i);
      const std::string comment = {'\xFF', '\xFE', '\0', static_cast<char>(text.size() + 2)};
      std::ofstream(paths.back(), std::ios::binary) << jpeg.substr(0, 2) + comment + text + jpeg.substr(2);
    }
    return paths;
  }();
  return files;
}

// A new library at `root` with an item for each photo, its id the photo's stem
// and its file a link to the photo.
Result<library::Library> library_of(const fs::path& root, const std::vector<fs::path>& photos) {
  fs::remove_all(root);
  VESPOLIN_TRY_ASSIGN(library, library::Library::create(root));
  for (const fs::path& photo : photos) {
    VESPOLIN_TRY_ASSIGN(file, library.item_file(photo.stem().string(), false, photo.filename().string()));
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (!error) fs::create_symlink(photo, file, error);
    if (error) return AppError::from_errno(error.value(), file.string());
  }
  VESPOLIN_TRY(library.db().with_tx([&](repository::Connection& connection) -> Result<void> {
    for (const fs::path& photo : photos) {
      model::Item item;
      item.id = photo.stem().string();
      item.display_name = item.id;
      item.file_name = photo.filename().string();
      item.ext = "jpg";
      item.kind = model::ItemKind::Image;
      VESPOLIN_TRY(repository::items::insert(connection, item, item.id, ""));
    }
    return {};
  }));
  return library;
}

// Counts the announcements and wakes the bench at the last one.
class CountingEvents : public platform::EventSink {
 public:
  void emit(std::string_view, const json::Value&) override {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  void wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
};

double peak_resident_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ThumbnailsOfAnImport(benchmark::State& state) {
  commands::AppState app;
  auto library = library_of(data_dir() / "library.vespolin", photos());
  if (!library) return state.SkipWithError(library.error().display().c_str());
  app.library.value.emplace(std::move(library).value());
  const fs::path root = app.library.value->root();
  const fs::path thumbs = root / "thumbs";
  std::vector<model::ThumbnailJob> jobs;
  for (const fs::path& photo : photos()) {
    const std::string id = photo.stem().string();
    jobs.push_back({id, root, false, photo.filename().string(), "jpg", static_cast<int64_t>(fs::file_size(photo)),
                    thumbs / (id + ".webp")});
  }
  platform::ThreadPool pool(std::max<size_t>(4, commands::thumbnail_workers()));
  for (auto _ : state) {
    fs::remove_all(thumbs);
    fs::create_directories(thumbs);
    CountingEvents events;
    const auto start = std::chrono::steady_clock::now();
    commands::spawn_thumbnail_jobs(app, pool, events, jobs, {commands::kThumbnailSkipped, "bench"});
    events.wait_for(jobs.size());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["peak_rss_mib"] = peak_resident_mib();
  state.counters["workers"] = static_cast<double>(commands::thumbnail_workers());
}

void BM_VipsthumbnailOnEveryCore(benchmark::State& state) {
  const fs::path out = data_dir() / "vips";
  const std::string command = "ls " + quoted(data_dir() / "photos") + "/*.jpg | xargs -P " +
                              std::to_string(std::thread::hardware_concurrency()) + " -n 16 vipsthumbnail -s 512 -o " +
                              quoted(out / "%s.webp[Q=80]");
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    (void)photos();
    const auto start = std::chrono::steady_clock::now();
    if (!run(command)) state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

BENCHMARK(BM_ThumbnailsOfAnImport)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_VipsthumbnailOnEveryCore)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vespolin::bench
