#include "support/library_fixture.h"

#include <stdexcept>

namespace vespolin::testing {

void make_library_folder(const std::filesystem::path& root) {
  for (const char* folder : {"files", "trash", "thumbs"}) std::filesystem::create_directories(root / folder);
  write_file(root / "vespolin.json", library::LibraryMeta{1, 1'700'000'000}.serialize());
}

OpenLibrary::OpenLibrary() : root_(dir_ / "test.vespolin") {
  make_library_folder(root_);
  auto opened = library::Library::open(root_);
  if (!opened) throw std::runtime_error(opened.error().display());
  library_.emplace(std::move(opened).value());
}

}  // namespace vespolin::testing
