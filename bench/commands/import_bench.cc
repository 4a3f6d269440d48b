// The file import through the items_import command, timed from the call to its
// reply (the thumbnails it then starts in the background are not run):
//   - 2,000 JPEG photos of about 1 MB with EXIF (capture time, GPS position),
//     side by side with `cp -r` of the same files to the same disk;
//   - 10,000 small text files, reported as files per second.
// Every run imports into a fresh library; the sources stay in the page cache
// for both the import and cp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/router.h"
#include "json/json.h"
#include "library/library.h"

namespace vespolin::bench {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPhotoCount = 2'000;
constexpr size_t kSmallFileCount = 10'000;

fs::path data_dir() {
  const char* value = std::getenv("VESPOLIN_BENCH_DATA");
  return (value != nullptr ? fs::path(value) : fs::path(VESPOLIN_BENCH_DATA_DEFAULT)) / "import";
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The files of `folder`, sorted; made by `make(index, path)` for each missing one.
std::vector<fs::path> cached_files(const fs::path& folder, size_t count, const std::string& extension,
                                   const std::function<void(size_t, const fs::path&)>& make) {
  fs::create_directories(folder);
  std::vector<fs::path> files;
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%05zu.%s", i, extension.c_str());
    files.push_back(folder / name);
    if (!fs::exists(files.back())) make(i, files.back());
  }
  return files;
}

// 2,000 distinct photos: one noisy 1400 x 1000 JPEG (about 1.1 MB, incompressible
// like a real photo) with a capture time and a position, each copy made unique by
// a JPEG comment after its start marker.
const std::vector<fs::path>& photos() {
  static const std::vector<fs::path> files = [] {
    const fs::path base = data_dir() / "base.jpg";
    if (!fs::exists(base)) {
      fs::create_directories(data_dir());
      run("convert -seed 3 -size 1400x1000 xc: +noise Random -quality 88 " + quoted(base));
      run("exiftool -q -overwrite_original -DateTimeOriginal='2021:01:02 03:04:05' -GPSLatitude=35.68 "
          "-GPSLatitudeRef=N -GPSLongitude=139.76 -GPSLongitudeRef=E " +
          quoted(base));
    }
    const std::string jpeg = read_all(base);
    return cached_files(data_dir() / "photos", kPhotoCount, "jpg", [&](size_t index, const fs::path& file) {
      const std::string text = "photo " + std::to_string(index);
      std::string comment = {'\xFF', '\xFE', '\0', static_cast<char>(text.size() + 2)};
      write_all(file, jpeg.substr(0, 2) + comment + text + jpeg.substr(2));
    });
  }();
  return files;
}

const std::vector<fs::path>& small_files() {
  static const std::vector<fs::path> files =
      cached_files(data_dir() / "small", kSmallFileCount, "txt", [](size_t index, const fs::path& file) {
        write_all(file, "メモ " + std::to_string(index) + ": a few words of text in a small file\n");
      });
  return files;
}

// Desktop facilities that items_import never reaches, or whose effects are not measured.
class NoEvents : public platform::EventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};
class NoFileScope : public platform::LocalFileScope {
 public:
  Result<void> allow_directory(const fs::path&) override { return {}; }
};
class NoClipboard : public platform::ClipboardReader {
 public:
  Result<platform::ClipboardImage> read_image() override { return AppError::invalid_input("none"); }
};
class NoLauncher : public platform::Launcher {
 public:
  Result<void> open_default(const fs::path&) override { return {}; }
  Result<void> open_with(const fs::path&, const fs::path&) override { return {}; }
  Result<void> reveal(const fs::path&) override { return {}; }
};

// Holds the tasks the router starts, so the bench runs the command's own task and
// drops the thumbnail task it leaves behind.
class QueuePool : public platform::BlockingPool {
 public:
  void spawn(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
  void run_first_and_drop_the_rest() {
    auto task = std::move(tasks_.front());
    tasks_.clear();
    task();
    tasks_.clear();
  }

 private:
  std::deque<std::function<void()>> tasks_;
};

// The router with a fresh library open in `root`.
class ImportApp {
 public:
  explicit ImportApp(const fs::path& root) {
    fs::remove_all(root);
    auto opened = library::Library::create(root);
    if (!opened) throw std::runtime_error(opened.error().display());
    state_.library.value.emplace(std::move(opened).value());
  }

  // Calls items_import with `paths` and returns the number of imported files.
  size_t import(const std::vector<fs::path>& paths) {
    json::Value list = json::Value::array();
    for (const fs::path& path : paths) list.push_back(path.string());
    std::optional<platform::CommandReply> reply;
    router_.handle_text("items_import", json::write(json::Value{{"paths", list}}),
                        [&](platform::CommandReply answer) { reply = std::move(answer); });
    pool_.run_first_and_drop_the_rest();
    if (!reply || reply->kind != platform::CommandReply::Kind::Ok) return 0;
    return reply->value["imported"].size();
  }

 private:
  commands::AppState state_;
  NoEvents events_;
  QueuePool pool_;
  NoFileScope file_scope_;
  NoClipboard clipboard_;
  NoLauncher launcher_;
  commands::Router router_{commands::Context{state_, events_, pool_, file_scope_, clipboard_, launcher_,
                                             data_dir() / "recent_libraries.json"},
                           commands::make_command_thread()};
};

void import_files(benchmark::State& state, const std::vector<fs::path>& files) {
  const fs::path root = data_dir() / "target.vespolin";
  for (auto _ : state) {
    ImportApp app(root);
    ::sync();  // both this and cp start without dirty pages waiting to be written
    const auto start = std::chrono::steady_clock::now();
    const size_t imported = app.import(files);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (imported != files.size()) state.SkipWithError("not every file was imported");
  }
  fs::remove_all(root);
  state.counters["files_per_second"] =
      benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImportCommand_Photos(benchmark::State& state) {
  import_files(state, photos());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPhotoCount * fs::file_size(photos()[0])));
}

void BM_Cp_Photos(benchmark::State& state) {
  const fs::path target = data_dir() / "cp-target";
  const std::string command = "cp -r " + quoted(photos()[0].parent_path()) + " " + quoted(target);
  for (auto _ : state) {
    fs::remove_all(target);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    if (!run(command)) state.SkipWithError("cp failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  fs::remove_all(target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPhotoCount * fs::file_size(photos()[0])));
}

void BM_ImportCommand_SmallFiles(benchmark::State& state) { import_files(state, small_files()); }

BENCHMARK(BM_ImportCommand_Photos)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Cp_Photos)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportCommand_SmallFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vespolin::bench
