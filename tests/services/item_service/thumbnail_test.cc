#include "services/item_service/thumbnail.h"

#include <gtest/gtest.h>

#include <functional>

#include "services/import_service/import.h"
#include "services/item_service/rename.h"
#include "services/item_service/trash.h"
#include "support/image_tools.h"
#include "support/item_files.h"
#include "support/library_fixture.h"
#include "support/must.h"

namespace vespolin::services::item_service {
namespace {

using test_support::must;

// A job renders the item's file where it lies when the job runs, and writes the
// thumbnail whatever happened to the item meanwhile, unless it was deleted: an
// item deleted between the render and the write lost its thumbnail with it, and
// gets none back.
TEST(MakeThumbnail, FindsTheItemFileWhereItLiesAndLeavesNoneForADeletedItem) {
  test_support::OpenLibrary open;
  library::Library& library = open.library();
  test_support::TempDir dir;
  test_support::convert("-size 12x9 xc:orange " + test_support::shell_quoted(dir / "picture.png"));

  using Step = std::function<void(const std::string& id)>;
  const Step nothing = [](const std::string&) {};
  const Step to_trash = [&](const std::string& id) { must(trash(library, {id})); };
  const Step out_of_trash = [&](const std::string& id) { must(restore(library, {id})); };
  const Step new_name = [&](const std::string& id) { must(rename(library, id, "new " + id)); };
  const Step deletion = [&](const std::string& id) { must(delete_permanently(library, {id})); };
  struct Case {
    std::string id;
    Step before_render;
    Step before_write;
    bool written;
  };
  const Case cases[] = {
      {"kept", nothing, nothing, true},           {"trashed", to_trash, nothing, true},
      {"restored", to_trash, out_of_trash, true}, {"renamed", new_name, nothing, true},
      {"trashed-late", nothing, to_trash, true},  {"deleted", nothing, deletion, false},
  };
  for (const Case& c : cases) {
    const model::Item item = test_support::put_item(
        library, {c.id, c.id + ".png", model::ItemKind::Image, test_support::read_file(dir / "picture.png")});
    const model::ThumbnailJob job = import_service::import_thumbnail_job(library, item).value();
    c.before_render(c.id);
    auto webp = render_thumbnail(job);
    ASSERT_TRUE(webp) << c.id << ": " << webp.error().display();
    c.before_write(c.id);
    EXPECT_EQ(must(write_thumbnail(job, *webp)), c.written) << c.id;
    EXPECT_EQ(std::filesystem::exists(job.thumbnail), c.written) << c.id;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(library.root() / "thumbs"), {}), 5)
      << "nothing but the thumbnails is left in thumbs/";
}

}  // namespace
}  // namespace vespolin::services::item_service
