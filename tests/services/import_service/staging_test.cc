#include "services/import_service/staging.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace vespolin::services::import_staging {
namespace {

namespace fs = std::filesystem;
using test_support::FaultyFiles;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The next open takes back the folders named in the list, so an id must be in
// it before the import can give a folder that name.
TEST(BatchList, ListsEachIdBeforeHandingItOutABlockAtATime) {
  test_support::TempDir dir;
  const fs::path list = dir / ".importing-batch-1";
  std::set<std::string> handed_out;
  {
    BatchList batch(io::Files::system(), list, 2);
    EXPECT_FALSE(fs::exists(list));
    for (size_t i = 0; i < 5; ++i) {
      auto id = batch.next_id();
      ASSERT_TRUE(id) << id.error().display();
      const std::vector<std::string> listed = lines_of(test_support::read_file(list));
      EXPECT_EQ(listed.size(), (i / 2 + 1) * 2) << "a block is written when the one before is used up";
      ASSERT_LT(i, listed.size());
      EXPECT_EQ(listed[i], *id) << "ids are handed out in the order they are listed";
      EXPECT_TRUE(handed_out.insert(*id).second);
    }
  }
  EXPECT_FALSE(fs::exists(list)) << "removed with the batch";

  BatchList nowhere(io::Files::system(), dir / "missing" / "list", 1);
  auto id = nowhere.next_id();
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().kind(), ErrorKind::Io);
}

// Opening reads the list line by line: an id written after one that was cut off
// part way must not be glued to it, or its folder would never be taken back.
TEST(BatchList, AnIdAfterATornLineHasALineOfItsOwn) {
  test_support::TempDir dir;
  FaultyFiles files;
  BatchList list(files, dir / ".importing-batch-list", 1);
  files.write_at_most(5);
  files.fail_from(FaultyFiles::Call::Write, 2, EIO);
  ASSERT_FALSE(list.next_id());
  files.fail_from(FaultyFiles::Call::Write, 0, 0);
  auto next = list.next_id();
  ASSERT_TRUE(next) << next.error().display();
  const std::vector<std::string> lines = lines_of(test_support::read_file(dir / ".importing-batch-list"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 5u);
  EXPECT_EQ(lines[1], *next);
}

}  // namespace
}  // namespace vespolin::services::import_staging
