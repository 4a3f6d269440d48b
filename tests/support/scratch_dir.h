// A fresh folder under the system's temporary folder, removed with everything in
// it when the test ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace vespolin::testing {

class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, replacing it; fails the calling test on error.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vespolin::testing
