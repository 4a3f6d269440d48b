/*
 * Provides a temporary folder that lives as long as its object, and whole-file writing and reading
 * in binary mode, so bytes pass unchanged.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace vespolin::test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vespolin-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which would end the program
  // from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << "cannot write " << file;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Only records the failure; an unreadable file then gives an empty string, as an empty file
  // does.
  EXPECT_TRUE(in.good()) << "cannot read " << file;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace vespolin::test_support
