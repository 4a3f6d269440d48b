#include "services/import_service/staging.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace vespolin::services::import_staging {
namespace {

using test_support::FaultyFiles;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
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
