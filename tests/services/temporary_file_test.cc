/*
 * Checks the life of a file written by TemporaryFile::write, which takes a folder prefix, a file
 * name and a body. Each test works under the root of a TmpdirOverride, where the new folders are
 * expected to appear. A successful write yields an owner whose end removes the folder, and moving
 * the owner passes that duty on. Refused names and failed writes must yield an error and leave the
 * root empty.
 */
#include "services/temporary_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/tmpdir_override.h"

namespace vespolin::services::temporary_file {
namespace {

namespace fs = std::filesystem;

// The folder name pattern in the first test spells this prefix out again, so the two must change
// together.
constexpr std::string_view kPrefix = "vespolin-dl-";

// GoogleTest builds a new fixture object for each test, so every test starts with its own override
// and no SetUp or TearDown is needed.
class TemporaryFileTest : public testing::Test {
 protected:
  bool root_is_empty() const { return tmpdir_.is_empty(); }

  test_support::TmpdirOverride tmpdir_;
  // A reference into tmpdir_, so it must stay declared after it: members are initialised in the
  // order of declaration.
  const fs::path& root_ = tmpdir_.path();
};

// Opened as binary so that the bytes come back unchanged; a file that cannot be opened gives an
// empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(TemporaryFileTest, WritesTheBodyIntoAPrivateFolderAndRemovesIt) {
  // Holds a NUL and a byte that is not UTF-8, to show that the body is stored as raw bytes. The
  // explicit length, 12, carries it past the NUL.
  const std::string body("binary\0body\xFF", 12);
  {
    auto download = TemporaryFile::write(kPrefix, "report.pdf", body);
    ASSERT_TRUE(download) << download.error().display();
    EXPECT_EQ(download->folder().parent_path(), root_);
    // The 26 characters after the prefix differ between folders, so only their form is checked.
    EXPECT_TRUE(std::regex_match(download->folder().filename().string(), std::regex("vespolin-dl-[0-9a-z]{26}")));
    EXPECT_EQ(download->file(), download->folder() / "report.pdf");
    EXPECT_EQ(read_file(download->file()), body);
    struct stat status {};
    ASSERT_EQ(::stat(download->folder().c_str(), &status), 0);
    // Only the permission bits are compared: the owner has full access, group and others have
    // none.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Every download gets a folder of its own.
    auto second = TemporaryFile::write(kPrefix, "report.pdf", "other");
    ASSERT_TRUE(second);
    EXPECT_NE(second->folder(), download->folder());
    EXPECT_EQ(read_file(download->file()), body);
  }
  // Both downloads went out of scope with the block above, so their folders must be gone by now.
  EXPECT_TRUE(root_is_empty());
}

TEST_F(TemporaryFileTest, MovingHandsOverTheFolder) {
  auto written = TemporaryFile::write(kPrefix, "a.txt", "a");
  ASSERT_TRUE(written);
  fs::path folder = written->folder();
  {
    TemporaryFile owner = std::move(written).value();
    {
      TemporaryFile taker = std::move(owner);
      // written and owner are both still alive here but moved from; the folder exists because
      // taker holds it.
      EXPECT_TRUE(fs::exists(folder));
    }
    EXPECT_FALSE(fs::exists(folder));
  }
  auto first = TemporaryFile::write(kPrefix, "b.txt", "b");
  auto second = TemporaryFile::write(kPrefix, "c.txt", "c");
  ASSERT_TRUE(first && second);
  // Taken before the move assignment, after which first refers to the other folder. That the old
  // one is gone at once shows the assignment cleans up what it replaces.
  fs::path replaced = first->folder();
  *first = std::move(second).value();
  EXPECT_FALSE(fs::exists(replaced));
  EXPECT_EQ(read_file(first->file()), "c");
}

TEST_F(TemporaryFileTest, StoresAnOverlongNameFittedToTheFileSystem) {
  std::string stem;
  for (int i = 0; i < 100; ++i) stem += "写";
  auto download = TemporaryFile::write(kPrefix, stem + ".pdf", "x");
  ASSERT_TRUE(download) << download.error().display();
  // Shortening cuts the stem between characters and keeps the extension: 83 characters of 3 bytes
  // plus ".pdf" make 253 bytes, and an 84th would pass 255.
  EXPECT_EQ(download->file().filename().string(), stem.substr(0, 249) + ".pdf");
  EXPECT_EQ(read_file(download->file()), "x");
}

TEST_F(TemporaryFileTest, RefusesNamesThatAreNotOnePathComponent) {
  // The last name needs its length, 3 + 1 + 4 = 8, or the string would end at the NUL and be an
  // ordinary name.
  const std::string names[] = {"", ".", "..", "../escape", "a/b", std::string("nul\0byte", 8)};
  for (const std::string& name : names) {
    auto download = TemporaryFile::write(kPrefix, name, "x");
    ASSERT_FALSE(download) << name;
    EXPECT_EQ(download.error().kind(), ErrorKind::Library) << name;
  }
  // Refusal must come without leftovers, so not even the download's folder may remain.
  EXPECT_TRUE(root_is_empty());
  EXPECT_FALSE(fs::exists(root_.parent_path() / "escape"));
}

TEST_F(TemporaryFileTest, AFailedWriteLeavesNothingBehind) {
  // The file-size limit makes the write fail half way, as a full disk would.
  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Must come before the limit is lowered: the signal's default action would kill the test program
  // instead of letting the write fail.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  // The hard limit stays as it was, which lets the test raise the soft limit again afterwards.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the signal handler are restored right after this call, ahead of the assertions,
  // since a failed ASSERT returns from the test at once.
  auto download = TemporaryFile::write(kPrefix, "big.bin", std::string(64, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(download);
  EXPECT_EQ(download.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(root_is_empty());
}

TEST_F(TemporaryFileTest, AMissingTemporaryFolderIsAnIoError) {
  ::setenv("TMPDIR", (root_ / "missing").c_str(), 1);
  // The folder named by TMPDIR does not exist, and the write has to fail instead of making it.
  auto download = TemporaryFile::write(kPrefix, "a.txt", "a");
  ASSERT_FALSE(download);
  EXPECT_EQ(download.error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace vespolin::services::temporary_file
