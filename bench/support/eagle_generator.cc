#include "support/eagle_generator.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "json/json.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kExtensions = {"jpg", "png", "jpg", "gif", "webp", "mp4"};

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    std::abort();
  }
}

std::string random_bytes(std::mt19937_64& random, size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; i += 8) {
    uint64_t word = random();
    for (size_t b = 0; b < 8 && i + b < count; ++b) bytes[i + b] = static_cast<char>(word >> (8 * b));
  }
  return bytes;
}

void write_item(const fs::path& images, size_t index, const EagleOptions& options, std::mt19937_64& random) {
  const std::string name = "image " + std::to_string(index);
  const std::string ext(kExtensions[random() % kExtensions.size()]);
  json::Value tags = json::Value::array();
  for (size_t count = random() % 6; count > 0; --count) {
    tags.push_back("tag " + std::to_string(random() % options.tags));
  }
  json::Value metadata = json::Value::object();
  metadata["id"] = "K" + std::to_string(index);
  metadata["name"] = name;
  metadata["ext"] = ext;
  metadata["tags"] = std::move(tags);
  metadata["folders"] = json::Value::array();
  metadata["isDeleted"] = false;
  metadata["palettes"] = json::Value::array({json::Value::object({{"color", {12, 34, 56}}, {"ratio", 40}})});

  const fs::path folder = images / ("K" + std::to_string(index) + ".info");
  fs::create_directories(folder);
  write_bytes(folder / "metadata.json", json::write(metadata));
  const size_t spread = options.file_bytes / 2;
  write_bytes(folder / (name + "." + ext), random_bytes(random, options.file_bytes - spread / 2 + random() % spread));
}

}  // namespace

fs::path cached_eagle_library(const EagleOptions& options) {
  const fs::path root = bench_data_folder() / ("eagle-" + std::to_string(options.items) + "x" +
                                               std::to_string(options.file_bytes) + ".library");
  if (fs::exists(root / ".complete")) return root;
  fs::remove_all(root);
  std::mt19937_64 random(7);
  for (size_t i = 0; i < options.items; ++i) write_item(root / "images", i, options, random);
  write_bytes(root / ".complete", "done\n");
  return root;
}

}  // namespace vespolin::bench
