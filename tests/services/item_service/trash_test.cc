/*
 * Deletes an item for good from a real library in a temporary folder while its file layer reports
 * a full disk, once for writes and once for flushes. The row and the folder must go all the same,
 * with one warning left in the log.
 */
#include "services/item_service/trash.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "repository/items.h"
#include "support/faulty_files.h"
#include "support/item_files.h"
#include "support/log_capture.h"
#include "support/must.h"
#include "support/temp_dir.h"

namespace vespolin::services::item_service {
namespace {

namespace fs = std::filesystem;
using test_support::FaultyFiles;

// A full disk has no room for the record of a deletion, which is what makes
// room: the deletion goes on without it and says so in the log.
TEST(DeletePermanently, GoesOnWithoutItsRecordWhenTheDiskHasNoRoomForIt) {
  for (FaultyFiles::Call failing : {FaultyFiles::Call::Write, FaultyFiles::Call::Sync}) {
    SCOPED_TRACE(failing == FaultyFiles::Call::Write ? "write" : "flush");
    test_support::TempDir dir;
    FaultyFiles files;
    library::Library library = test_support::must(library::Library::create(dir / "test.vespolin", files));
    test_support::put_item(library, {"a", "a.txt", model::ItemKind::Document, "text"});
    // Armed only after the library and the item are set up, so the failure can meet nothing but
    // the deletion.
    files.fail_from(failing, 1, ENOSPC);
    test_support::LogCapture log;

    ASSERT_TRUE(delete_permanently(library, {"a"}));
    EXPECT_FALSE(test_support::must(
        library.db().with([](repository::Connection& c) { return repository::items::exists(c, "a"); })));
    // A default-made directory iterator is the end, so the distance counts the entries of files/.
    EXPECT_EQ(std::distance(fs::directory_iterator(library.root() / "files"), fs::directory_iterator()), 0)
        << "neither the item's folder nor a list is left";
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, platform::LogLevel::Warn);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(lines[0].message.rfind("完全削除の記録を書けないまま削除します: ", 0), 0u) << lines[0].message;
    EXPECT_NE(lines[0].message.find(test_support::os_error_text(ENOSPC)), std::string::npos) << lines[0].message;
  }
}

}  // namespace
}  // namespace vespolin::services::item_service
