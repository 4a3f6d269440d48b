// One pending thumbnail: which item, where its file lay when the job was made
// and what it held, and where the thumbnail goes. The import, the refresh and
// the integrity check build these from the items' rows; the commands run them
// later, when the item may have been trashed, restored or renamed, so a job
// looks its file up again when it runs (services/item_folder.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vespolin::model {

struct ThumbnailJob {
  std::string item_id;
  std::filesystem::path library_root;
  bool trashed = false;             // as the item's row said
  std::string file_name;            // as the item's row said
  std::string ext;                  // as the item's row said
  int64_t size = 0;                 // as the item's row said
  std::filesystem::path thumbnail;  // <library root>/thumbs/<id>.webp

  bool operator==(const ThumbnailJob&) const = default;
};

}  // namespace vespolin::model
