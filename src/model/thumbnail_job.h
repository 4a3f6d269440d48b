// One pending thumbnail: which item, its file, and where the thumbnail goes. The
// import, the refresh and the integrity check build these; the commands run them.
#pragma once

#include <filesystem>
#include <string>

namespace vespolin::model {

struct ThumbnailJob {
  std::string item_id;
  std::filesystem::path source;     // the item's file
  std::filesystem::path thumbnail;  // <library root>/thumbs/<id>.webp

  bool operator==(const ThumbnailJob&) const = default;
};

}  // namespace vespolin::model
