// Library folders for tests: a fresh library in a temporary folder, and raw access
// to its database for checking what the code under test wrote.
#pragma once

#include <filesystem>

#include "library/library.h"
#include "support/temp_dir.h"

namespace vespolin::test_support {

// Makes the folder `root` a library: its folders and a meta file (format version 1).
void make_library_folder(const std::filesystem::path& root);

// A library folder in its own temporary folder, opened.
class OpenLibrary {
 public:
  OpenLibrary();
  library::Library& library() { return *library_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  TempDir dir_;
  std::filesystem::path root_;
  std::optional<library::Library> library_;
};

}  // namespace vespolin::test_support
