/*
 * Checks that a downloaded body is stored in a folder of its own and that the folder lives as long
 * as the object owning it. The fixture points TMPDIR at a fresh root, so whatever
 * TemporaryDownload::write creates can be found, and counted, there. write returns either the
 * owner or an error, and the tests follow the owner through scope ends, moves and failures. After
 * the owners are gone, or after a refused or failed write, the root must be empty again.
 */
#include "services/temporary_download.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

namespace vespolin::services::download {
namespace {

namespace fs = std::filesystem;

// Points the system's temporary folder (TMPDIR) at a fresh folder of the test's own.
class TemporaryDownloadTest : public ::testing::Test {
 protected:
  // The root is made under the old temporary folder, so its path has to be worked out before
  // TMPDIR is changed.
  void SetUp() override {
    const char* previous = std::getenv("TMPDIR");
    // The value is copied because the pointer from getenv may not stay valid once setenv changes
    // the variable.
    if (previous != nullptr) previous_tmpdir_ = previous;
    std::string folder_template = (fs::temp_directory_path() / "vespolin-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // writable buffer and root_ is set only afterwards.
    ASSERT_NE(::mkdtemp(folder_template.data()), nullptr);
    root_ = folder_template;
    ::setenv("TMPDIR", root_.c_str(), 1);
  }
  // GoogleTest runs this after a failed assertion too, so one test's TMPDIR does not leak into the
  // next.
  void TearDown() override {
    if (previous_tmpdir_) {
      ::setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(root_);
  }

  bool root_is_empty() const { return fs::is_empty(root_); }

  fs::path root_;
  // Empty when TMPDIR was not set, in which case TearDown unsets it again.
  std::optional<std::string> previous_tmpdir_;
};

// A file that cannot be opened reads as an empty string, so compare the result with a body that
// has content.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(TemporaryDownloadTest, WritesTheBodyIntoAPrivateFolderAndRemovesIt) {
  // The length is given because the NUL would end the literal early: 6 + 1 + 4 + 1 = 12 bytes.
  const std::string body("binary\0body\xFF", 12);
  {
    auto download = TemporaryDownload::write("report.pdf", body);
    ASSERT_TRUE(download) << download.error().display();
    EXPECT_EQ(download->folder().parent_path(), root_);
    EXPECT_TRUE(std::regex_match(download->folder().filename().string(), std::regex("vespolin-dl-[0-9a-z]{26}")));
    EXPECT_EQ(download->file(), download->folder() / "report.pdf");
    EXPECT_EQ(read_file(download->file()), body);
    struct stat status {};
    ASSERT_EQ(::stat(download->folder().c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions, which must give access to the
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Every download gets a folder of its own.
    auto second = TemporaryDownload::write("report.pdf", "other");
    ASSERT_TRUE(second);
    EXPECT_NE(second->folder(), download->folder());
    // The second download has the same file name, so this shows that it did not overwrite the
    // first.
    EXPECT_EQ(read_file(download->file()), body);
  }
  EXPECT_TRUE(root_is_empty());
}

TEST_F(TemporaryDownloadTest, MovingHandsOverTheFolder) {
  auto written = TemporaryDownload::write("a.txt", "a");
  ASSERT_TRUE(written);
  fs::path folder = written->folder();
  {
    // Ownership goes from written to owner to taker. The folder must vanish when taker's scope
    // ends, while owner still exists but no longer owns anything.
    TemporaryDownload owner = std::move(written).value();
    {
      TemporaryDownload taker = std::move(owner);
      EXPECT_TRUE(fs::exists(folder));
    }
    EXPECT_FALSE(fs::exists(folder));
  }
  auto first = TemporaryDownload::write("b.txt", "b");
  auto second = TemporaryDownload::write("c.txt", "c");
  ASSERT_TRUE(first && second);
  // The path is kept now because after the assignment first->folder() names the folder taken over
  // from second. The replaced folder must be deleted by the assignment itself.
  fs::path replaced = first->folder();
  *first = std::move(second).value();
  EXPECT_FALSE(fs::exists(replaced));
  EXPECT_EQ(read_file(first->file()), "c");
}

TEST_F(TemporaryDownloadTest, StoresAnOverlongNameFittedToTheFileSystem) {
  std::string stem;
  for (int i = 0; i < 100; ++i) stem += "写";
  auto download = TemporaryDownload::write(stem + ".pdf", "x");
  ASSERT_TRUE(download) << download.error().display();
  // The full name would take 100 * 3 + 4 = 304 bytes, over the usual limit of 255. With ".pdf"
  // kept, 251 bytes are left for the stem, which fit 83 whole characters of 3 bytes, or 249; one
  // more would make 256.
  EXPECT_EQ(download->file().filename().string(), stem.substr(0, 249) + ".pdf");
  EXPECT_EQ(read_file(download->file()), "x");
}

TEST_F(TemporaryDownloadTest, RefusesNamesThatAreNotOnePathComponent) {
  const std::string names[] = {"", ".", "..", "../escape", "a/b", std::string("nul\0byte", 8)};
  for (const std::string& name : names) {
    auto download = TemporaryDownload::write(name, "x");
    ASSERT_FALSE(download) << name;
    // A refused name is a Library error, which tells it apart from the Io error of a failing file
    // system.
    EXPECT_EQ(download.error().kind(), ErrorKind::Library) << name;
  }
  // A download folder lies directly in root_, so "../escape" would have ended up in root_ and
  // shows here.
  EXPECT_TRUE(root_is_empty());
  EXPECT_FALSE(fs::exists(root_.parent_path() / "escape"));
}

TEST_F(TemporaryDownloadTest, AFailedWriteLeavesNothingBehind) {
  // The file-size limit makes the write fail half way, as a full disk would.
  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default SIGXFSZ ends the process. It is ignored before the limit is lowered, so that the
  // write returns an error instead.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  // Only the soft limit changes; with the hard limit left alone, the old value can be set again
  // without special rights.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Only 4 of the 64 bytes fit. The limit holds for the whole process, so it is lifted before the
  // assertions, which could leave the test early or write output.
  auto download = TemporaryDownload::write("big.bin", std::string(64, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(download);
  EXPECT_EQ(download.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(root_is_empty());
}

// write must report the missing folder, not create it. TearDown puts TMPDIR back after the change
// made here.
TEST_F(TemporaryDownloadTest, AMissingTemporaryFolderIsAnIoError) {
  ::setenv("TMPDIR", (root_ / "missing").c_str(), 1);
  auto download = TemporaryDownload::write("a.txt", "a");
  ASSERT_FALSE(download);
  EXPECT_EQ(download.error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace vespolin::services::download
