#include "commands/library.h"

namespace vespolin::commands::library {

void spawn_refresh_from_disk(Context&) {
  // The background refresh of items changed on disk starts here. It is built
  // with the refresh and thumbnail work of the maintenance commands; until then
  // opening a library starts nothing in the background.
}

}  // namespace vespolin::commands::library
