/*
 * Checks that writing, replacing and copying through Files either finish completely or leave the
 * folder as it was. The three operations are kept as values that take the Files to run on, so the
 * same code runs with a FaultyFiles that shortens or fails chosen system calls. Results are judged
 * by the names in the folder and by file contents. The last two tests cover taken names and the
 * naming pattern of temporary files.
 */
#include "io/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace vespolin::io {
namespace {

namespace fs = std::filesystem;
using test_support::FaultyFiles;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using Call = FaultyFiles::Call;

// A folder with a file to keep ("kept.txt") and a source to copy, larger than one write.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 100'000; ++i) source_.push_back(static_cast<char>('a' + i % 26));
    write_file(dir_ / "kept.txt", "old text");
    write_file(dir_ / "source.bin", source_);
  }

  // Returned as a set because directory iteration has no fixed order; two snapshots then compare
  // directly.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) found.insert(entry.path().filename().string());
    return found;
  }

  TempDir dir_;
  std::string source_;
};

struct Operation {
  const char* name;
  // Takes the Files by reference so that calls reach the overrides of the subclass a test passes
  // in.
  std::function<Result<void>(Files&, const fs::path& dir)> run;
  const char* written;  // the file the operation writes
};

const Operation kNewFile{"write_new_file",
                         [](Files& files, const fs::path& dir) { return files.write_new_file(dir / "new.txt", "new"); },
                         "new.txt"};
// At 4096 bytes per write, 50,000 bytes take 13 writes, so a failure from the third one strikes
// with 8192 bytes already written.
const Operation kReplace{
    "replace_file",
    [](Files& files, const fs::path& dir) { return files.replace_file(dir / "kept.txt", std::string(50'000, 'n')); },
    "kept.txt"};
const Operation kCopy{
    "copy_to_new_file",
    [](Files& files, const fs::path& dir) { return files.copy_to_new_file(dir / "source.bin", dir / "copy.bin"); },
    "copy.bin"};

// Whatever fails, the folder holds what it held before: no new file, no
// temporary one, the old content of a replaced file.
TEST_F(FilesTest, AFailedWriteLeavesTheFolderAsItWas) {
  struct Case {
    const Operation& operation;
    Call call;
    int error;
    size_t write_at_most;
    // Counted from 1: with 1 the very first call of that kind fails, with 3 the first two succeed.
    int failing_from;
  };
  // Stands for no limit, so in those cases the injected error is the only disturbance.
  const size_t whole = std::numeric_limits<size_t>::max();
  // The capped cases fail midway. "new" with 1 byte per write gets its first byte written and
  // fails on the second call, so a partly filled file has to be removed.
  const Case cases[] = {
      {kNewFile, Call::Write, ENOSPC, whole, 1}, {kNewFile, Call::Write, EIO, whole, 1},
      {kNewFile, Call::Write, ENOSPC, 1, 2},     {kReplace, Call::Write, ENOSPC, whole, 1},
      {kReplace, Call::Write, EIO, whole, 1},    {kReplace, Call::Write, ENOSPC, 4096, 3},
      {kReplace, Call::Sync, EIO, whole, 1},     {kReplace, Call::Rename, EIO, whole, 1},
      {kCopy, Call::Write, ENOSPC, whole, 1},    {kCopy, Call::Write, EIO, whole, 1},
      {kCopy, Call::Write, ENOSPC, 4096, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation.name) + ", " + std::strerror(c.error) + ", from call " +
                 std::to_string(c.failing_from));
    // Taken anew for each case, since all cases run in the same folder, one after the other.
    const std::set<std::string> before = names();
    FaultyFiles files;
    files.write_at_most(c.write_at_most);
    files.fail_from(c.call, c.failing_from, c.error);

    auto result = c.operation.run(files, dir_.path());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    // The message must name the injected error; a later cleanup step must not replace it with an
    // error of its own.
    EXPECT_NE(result.error().detail().find(test_support::os_error_text(c.error)), std::string::npos)
        << result.error().detail();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read_file(dir_ / "kept.txt"), "old text");
  }
}

// The folder moves away while its file is replaced: the replace fails, and
// leaves no temporary file behind, neither where the folder went nor where it was.
TEST_F(FilesTest, AReplaceWhoseFolderMovesAwayLeavesNoTemporaryFile) {
  class FolderMovedBeforeRename : public Files {
   public:
    FolderMovedBeforeRename(fs::path from, fs::path to) : from_(std::move(from)), to_(std::move(to)) {}

   protected:
    // Runs after the new content has been written to a temporary file but before it takes the
    // target's name. The base call then gets paths whose folder is gone and fails, while the
    // temporary file has moved along with the folder.
    int rename_call(const char* from, const char* to) override {
      fs::rename(from_, to_);
      return Files::rename_call(from, to);
    }

   private:
    fs::path from_;
    fs::path to_;
  };
  const fs::path folder = dir_ / "folder";
  const fs::path moved = dir_ / "moved";
  fs::create_directory(folder);
  write_file(folder / "kept.txt", "old text");
  FolderMovedBeforeRename files(folder, moved);

  ASSERT_FALSE(files.replace_file(folder / "kept.txt", "new text"));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(read_file(moved / "kept.txt"), "old text");
  // One entry means that kept.txt is alone, so the temporary file is gone from the moved folder
  // too.
  EXPECT_EQ(std::distance(fs::directory_iterator(moved), fs::directory_iterator()), 1);
}

// A write or a copy that moves fewer bytes than asked is carried on until all are written.
TEST_F(FilesTest, ShortWritesStillWriteEverything) {
  FaultyFiles files;
  // With 999 bytes per call the three operations need at least 1 + 51 + 101 = 153 writes, so a
  // count above 100 proves that the limit took effect.
  files.write_at_most(999);
  ASSERT_TRUE(kNewFile.run(files, dir_.path()));
  ASSERT_TRUE(kReplace.run(files, dir_.path()));
  ASSERT_TRUE(kCopy.run(files, dir_.path()));
  EXPECT_EQ(read_file(dir_ / "new.txt"), "new");
  EXPECT_EQ(read_file(dir_ / "kept.txt"), std::string(50'000, 'n'));
  EXPECT_EQ(read_file(dir_ / "copy.bin"), source_);
  EXPECT_GT(files.count(Call::Write), 100);
  EXPECT_EQ(names(), (std::set<std::string>{"copy.bin", "kept.txt", "new.txt", "source.bin"}));
}

TEST_F(FilesTest, ANewFileNeverTakesAnExistingName) {
  // The link points to a file that does not exist. An open that followed it would create
  // elsewhere.txt, so the name of a dangling link has to count as taken too.
  fs::create_symlink(dir_ / "elsewhere.txt", dir_ / "link.txt");
  for (const char* taken : {"kept.txt", "link.txt"}) {
    EXPECT_FALSE(Files::system().write_new_file(dir_ / taken, "x")) << taken;
    auto fd = create_new_file(dir_ / taken);
    // For create_new_file a taken name is no error: the result succeeds but holds an invalid
    // descriptor, whereas write_new_file reports a failure.
    ASSERT_TRUE(fd) << taken;
    EXPECT_FALSE(fd->valid()) << taken;
  }
  EXPECT_EQ(read_file(dir_ / "kept.txt"), "old text");
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere.txt"));
}

TEST(TemporaryNameTest, TellsTheTemporaryFilesOfAReplaceFromOtherNames) {
  // The accepted form is a dot, the file's name, ".tmp-", a number, a dash and another number.
  // "..env.tmp-1-17" therefore belongs to ".env", while ".tmp-42-0" has no file name in it and is
  // refused.
  const std::pair<std::string_view, bool> cases[] = {
      {".kept.txt.tmp-4242-0", true}, {"..env.tmp-1-17", true},    {"kept.txt", false},
      {"kept.txt.tmp-4242-0", false}, {".kept.txt.tmp-42", false}, {".kept.txt.tmp-x-0", false},
      {".kept.txt.tmp-42-", false},   {".tmp-42-0", false},        {".env", false},
  };
  for (const auto& [name, temporary] : cases) EXPECT_EQ(is_temporary_name(name), temporary) << name;
}

}  // namespace
}  // namespace vespolin::io
