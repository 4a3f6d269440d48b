#include "services/item_service/thumbnail.h"

#include <gtest/gtest.h>

#include <functional>

#include "services/item_service/trash.h"
#include "support/image_tools.h"
#include "support/item_files.h"
#include "support/library_fixture.h"
#include "support/must.h"
#include "thumbnail/generator.h"

namespace vespolin::services::item_service {
namespace {

using test_support::must;

// A thumbnail is rendered without the library slot; whatever happened to its item
// meanwhile, it is written only for an item the library still has. An item deleted
// between the render and the write lost its thumbnail with it, and gets none back.
TEST(WriteThumbnail, WritesOnlyForAnItemTheLibraryStillHas) {
  test_support::OpenLibrary open;
  library::Library& library = open.library();
  test_support::OpenLibrary other;
  test_support::TempDir dir;
  test_support::convert("-size 12x9 xc:orange " + test_support::shell_quoted(dir / "picture.png"));
  const std::vector<uint8_t> webp = must(thumbnail::render(dir / "picture.png"));

  struct Case {
    std::string id;
    std::function<void()> meanwhile;  // what happens to the item between render and write
    bool written;
    bool job_of_other_library = false;
  };
  const Case cases[] = {
      {"kept", [] {}, true},
      {"trashed", [&] { must(trash(library, {"trashed"})); }, true},
      {"deleted", [&] { must(delete_permanently(library, {"deleted"})); }, false},
      {"elsewhere", [] {}, false, true},
  };
  for (const Case& c : cases) {
    test_support::put_item(library, {c.id, c.id + ".png", model::ItemKind::Image, "picture"});
    const model::ThumbnailJob job{c.id, dir / "picture.png",
                                  must((c.job_of_other_library ? other.library() : library).thumb_path(c.id))};
    c.meanwhile();
    EXPECT_EQ(must(write_thumbnail(library, job, webp)), c.written) << c.id;
    EXPECT_EQ(std::filesystem::exists(job.thumbnail), c.written) << c.id;
    EXPECT_EQ(std::filesystem::exists(must(library.thumb_path(c.id))), c.written) << c.id;
  }
}

}  // namespace
}  // namespace vespolin::services::item_service
