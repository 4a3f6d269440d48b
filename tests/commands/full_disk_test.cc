// A full disk or a failing device under the commands that write a library's
// files: nothing half-made stays behind, no text is lost, and the reply says
// what went wrong.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "library/library.h"
#include "support/faulty_files.h"
#include "support/must.h"
#include "support/open_app.h"

namespace vespolin::commands {
namespace {

namespace fs = std::filesystem;
using test_support::FaultyFiles;
using test_support::must;
using test_support::read_file;
using test_support::write_file;
using Call = FaultyFiles::Call;

struct Fault {
  Call call;
  int error;
};

const Fault kDiskFull{Call::Write, ENOSPC};
const Fault kDeviceError{Call::Write, EIO};
const Fault kFlushFails{Call::Sync, EIO};
const Fault kRenameFails{Call::Rename, EIO};

std::string describe(const Fault& fault) {
  static const char* const kCalls[] = {"write", "sync", "rename"};
  return std::string(kCalls[static_cast<int>(fault.call)]) + ": " + std::strerror(fault.error);
}

// The text of a failed write as the commands give it: an I/O error with the system's reason.
testing::AssertionResult is_write_failure(std::string_view text, const Fault& fault) {
  const std::string reason = test_support::os_error_text(fault.error);
  if (text.starts_with("I/O エラー: ") && text.find(reason) != std::string_view::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "not a write failure with \"" << reason << "\": " << text;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The open library writes through FaultyFiles, made anew for each case.
class FullDiskTest : public test_support::OpenAppTest {
 protected:
  void TearDown() override { close_library(); }

  // Reopens the library with files that fail from the first call of `fault` on.
  FaultyFiles& reopen_failing(const Fault& fault) {
    FaultyFiles& files = reopen();
    files.fail_from(fault.call, 1, fault.error);
    return files;
  }
  FaultyFiles& reopen() {
    close_library();
    files_ = std::make_unique<FaultyFiles>();
    std::lock_guard lock(app_.state.library.mutex);
    app_.state.library.value.emplace(must(library::Library::open(root(), *files_)));
    return *files_;
  }
  void close_library() {
    std::lock_guard lock(app_.state.library.mutex);
    app_.state.library.value.reset();
  }

  std::unique_ptr<FaultyFiles> files_;
};

TEST_F(FullDiskTest, AFailedImportLeavesNoItemAndSkipsTheFileWithTheReason) {
  const fs::path source = app_.dir / "in" / "letter.txt";
  write_file(source, "Dear reader");
  for (const Fault& fault : {kDiskFull, kDeviceError, kFlushFails, kRenameFails}) {
    SCOPED_TRACE(describe(fault));
    reopen_failing(fault);
    json::Value reply = ok("items_import", {{"paths", {source.string()}}});
    EXPECT_TRUE(reply["imported"].empty());
    ASSERT_EQ(reply["skipped"].size(), 1u);
    EXPECT_EQ(reply["skipped"][0]["path"], source.string());
    EXPECT_TRUE(is_write_failure(reply["skipped"][0]["reason"].get<std::string>(), fault));
    EXPECT_EQ(count("SELECT COUNT(*) FROM items"), 0);
    EXPECT_EQ(names_in(root() / "files"), std::set<std::string>{}) << "no copy, import folder or batch list";
    EXPECT_EQ(read_file(source), "Dear reader");
  }
  // The same file imports once the disk has room again.
  reopen();
  EXPECT_EQ(ok("items_import", {{"paths", {source.string()}}})["imported"].size(), 1u);
}

TEST_F(FullDiskTest, AFailedExportKeepsTheFilesCopiedBeforeAndLeavesNoPartOfTheFailedOne) {
  add_item("a", "a.txt", std::string(10'000, 'a'));
  add_item("b", "b.txt", std::string(10'000, 'b'));
  const fs::path dest = app_.dir / "out";
  fs::create_directories(dest);
  for (const Fault& fault : {kDiskFull, kDeviceError}) {
    SCOPED_TRACE(describe(fault));
    fs::remove_all(dest / "measure");
    fs::create_directories(dest / "measure");
    // The calls one copy takes, so that the disk fills up at the second one.
    FaultyFiles& files = reopen();
    ok("items_export", {{"ids", {"a"}}, {"destDir", (dest / "measure").string()}});
    const int per_copy = files.count(Call::Write);
    files.fail_from(fault.call, 2 * per_copy + 1, fault.error);
    fs::remove_all(dest / "measure");

    platform::CommandReply reply = call("items_export", {{"ids", {"a", "b"}}, {"destDir", dest.string()}});
    ASSERT_TRUE(test_support::is_error(reply, "io"));
    EXPECT_TRUE(is_write_failure(reply.value["message"].get<std::string>(), fault));
    EXPECT_EQ(names_in(dest), std::set<std::string>{"a.txt"});
    EXPECT_EQ(read_file(dest / "a.txt"), std::string(10'000, 'a'));
    fs::remove(dest / "a.txt");
  }
}

TEST_F(FullDiskTest, AFailedNoteSaveKeepsTheOldTextAndReportsTheTextUnsaved) {
  const std::string id = ok("note_create", {{"title", "plan"}})["id"].get<std::string>();
  ok("note_write", {{"id", id}, {"content", "old text"}});
  const fs::path folder = root() / "files" / id;
  const std::set<std::string> saved_names = names_in(folder);
  for (const Fault& fault : {kDiskFull, kDeviceError, kFlushFails, kRenameFails}) {
    SCOPED_TRACE(describe(fault));
    reopen_failing(fault);
    platform::CommandReply reply = call("note_write", {{"id", id}, {"content", "new text, not saved"}});
    ASSERT_TRUE(test_support::is_error(reply, "io"));
    EXPECT_TRUE(is_write_failure(reply.value["message"].get<std::string>(), fault));
    EXPECT_EQ(ok("note_read", {{"id", id}}), "old text");
    EXPECT_EQ(names_in(folder), saved_names) << "no temporary file stays";
    EXPECT_EQ(count("SELECT size FROM items WHERE id = ?1", id), 8);
    EXPECT_TRUE(ok("items_query", {{"filter", {{"text", "saved"}}}})["items"].empty())
        << "the search knows the old text";
  }
}

}  // namespace
}  // namespace vespolin::commands
