// Thumbnails of a 4000 x 3000 photo, as JPEG and as PNG, against vipsthumbnail
// (`-s 512`, WebP at the same quality) on the same files. vipsthumbnail runs as
// a process of its own; its run on a 1 x 1 picture shows what starting it costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "thumbnail/generator.h"

namespace vespolin::bench {
namespace {

std::filesystem::path data_dir() {
  const char* value = std::getenv("VESPOLIN_BENCH_DATA");
  return (value != nullptr ? std::filesystem::path(value) : std::filesystem::path(VESPOLIN_BENCH_DATA_DEFAULT)) /
         "thumbnail";
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// `file` in the data folder, made once by ImageMagick from `recipe` and kept.
std::filesystem::path cached_picture(const std::string& file, const std::string& recipe) {
  const std::filesystem::path path = data_dir() / file;
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(path.parent_path());
    run("convert " + recipe + " " + quoted(path));
  }
  return path;
}

// A photo-like 4000 x 3000 picture: soft fractal colour clouds.
std::filesystem::path photo(const std::string& extension) {
  const std::filesystem::path master = cached_picture("photo.ppm", "-seed 7 -size 4000x3000 plasma:fractal -blur 0x1");
  return cached_picture("photo." + extension, quoted(master) + " -depth 8 -quality 90");
}

void BM_Thumbnail(benchmark::State& state, const std::filesystem::path& source) {
  const std::filesystem::path thumb = std::filesystem::temp_directory_path() / "vespolin-bench-thumbs" / "item.webp";
  for (auto _ : state) {
    if (auto made = thumbnail::generate(source, thumb); !made) state.SkipWithError(made.error().display().c_str());
  }
}

void BM_Vipsthumbnail(benchmark::State& state, const std::filesystem::path& source) {
  const std::filesystem::path thumb = std::filesystem::temp_directory_path() / "vespolin-bench-vips.webp";
  const std::string command = "vipsthumbnail " + quoted(source) + " -s 512 -o '" + thumb.string() + "[Q=80]'";
  for (auto _ : state) {
    if (!run(command)) state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
  }
}

void median_of_runs(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(BM_Thumbnail, jpeg_4000x3000, photo("jpg"))->Apply(median_of_runs);
BENCHMARK_CAPTURE(BM_Vipsthumbnail, jpeg_4000x3000, photo("jpg"))->Apply(median_of_runs);
BENCHMARK_CAPTURE(BM_Thumbnail, png_4000x3000, photo("png"))->Apply(median_of_runs);
BENCHMARK_CAPTURE(BM_Vipsthumbnail, png_4000x3000, photo("png"))->Apply(median_of_runs);
BENCHMARK_CAPTURE(BM_Vipsthumbnail, start_1x1, cached_picture("pixel.png", "-size 1x1 xc:red"))->Apply(median_of_runs);

}  // namespace
}  // namespace vespolin::bench
