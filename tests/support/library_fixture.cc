/*
 * Makes library folders for tests; OpenLibrary's members are destroyed in reverse order, so the
 * library goes before its temporary folder.
 */
#include "support/library_fixture.h"

#include "support/must.h"

namespace vespolin::test_support {

void make_library_folder(const std::filesystem::path& root) {
  must(library::make_folders(root, library::LibraryMeta{1, 1'700'000'000}));
}

OpenLibrary::OpenLibrary() : root_(dir_ / "test.vespolin") { library_.emplace(must(library::Library::create(root_))); }

}  // namespace vespolin::test_support
