// generate_library <folder.vespolin> <items> [files]: fills a new library with synthetic
// items; with "files", each item gets its small file too.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/library_generator.h"

int main(int argc, char** argv) {
  const bool files = argc == 4 && std::string(argv[3]) == "files";
  if (argc != 3 && !files) {
    std::fprintf(stderr, "usage: generate_library <folder.vespolin> <items> [files]\n");
    return 2;
  }
  vespolin::bench::GeneratorOptions options;
  options.items = std::stoul(argv[2]);
  if (files) options.item_files = vespolin::bench::ItemFiles::Written;
  auto made = vespolin::bench::generate_library(argv[1], options);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().display().c_str());
    return 1;
  }
  return 0;
}
