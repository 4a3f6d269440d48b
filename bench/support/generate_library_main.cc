// generate_library <folder.vespolin> <items>: fills a new library with synthetic items.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/library_generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generate_library <folder.vespolin> <items>\n");
    return 2;
  }
  vespolin::bench::GeneratorOptions options;
  options.items = std::stoul(argv[2]);
  auto made = vespolin::bench::generate_library(argv[1], options);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().display().c_str());
    return 1;
  }
  return 0;
}
