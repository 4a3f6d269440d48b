// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vespolin::test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `content` to `file`, creating its folders; fails the test when it cannot.
void write_file(const std::filesystem::path& file, std::string_view content);
// The whole content of `file`; fails the test when it cannot be read.
std::string read_file(const std::filesystem::path& file);

}  // namespace vespolin::test_support
