// BLAKE3 of a 1 GiB file (kept in the page cache by the repetitions), against
// `b3sum --no-mmap`, which also reads the file and hashes it on one thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/hashing.h"

namespace vespolin::bench {
namespace {

// Both benchmarks get their input from gibibyte_file() before the timed loop, so writing the file
// on a first run is not measured. One then hashes it in process and the other through a shell
// command. Each counts kFileSize bytes per iteration, which makes the two throughputs directly
// comparable.
constexpr uint64_t kFileSize = uint64_t{1} << 30;

// Pseudo-random bytes (xorshift), made once and kept in the data folder.
std::filesystem::path gibibyte_file() {
  const char* value = std::getenv("VESPOLIN_BENCH_DATA");
  const std::filesystem::path folder =
      value != nullptr ? std::filesystem::path(value) : std::filesystem::path(VESPOLIN_BENCH_DATA_DEFAULT);
  const std::filesystem::path path = folder / "hashing" / "1GiB.bin";
  std::error_code ignored;
  // For a missing file the error_code overload returns the largest uintmax_t, which never equals
  // kFileSize, so absent and partly written files are both made anew.
  if (std::filesystem::file_size(path, ignored) == kFileSize) return path;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // 2^17 words of 8 bytes make 1 MiB, so 1,024 blocks end exactly at 2^30. A block size that does
  // not divide kFileSize would overshoot, and the size check above would then rewrite the file on
  // every call.
  std::vector<uint64_t> block(1 << 17);
  // Xorshift needs a nonzero seed, since zero only yields zero again.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (uint64_t written = 0; written < kFileSize; written += block.size() * sizeof(uint64_t)) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * sizeof(uint64_t)));
  }
  return path;
}

void BM_Blake3File(benchmark::State& state) {
  const std::filesystem::path file = gibibyte_file();
  for (auto _ : state) {
    auto hex = media::hashing::blake3_file_hex(file);
    if (!hex) state.SkipWithError(hex.error().display().c_str());
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_B3sumNoMmap(benchmark::State& state) {
  const std::string command = "b3sum --no-mmap '" + gibibyte_file().string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("b3sum failed (is it installed?)");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Wall time is needed for the comparison, as b3sum works in a child process whose CPU time is not
// counted as this one's.
BENCHMARK(BM_Blake3File)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_B3sumNoMmap)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vespolin::bench
