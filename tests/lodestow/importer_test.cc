#include "lodestow/importer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "support/eagle_library.h"
#include "support/library_fixture.h"

namespace vespolin::lodestow {
namespace {

namespace fs = std::filesystem;

// An exception nobody expected, whose text carries outside text (a folder name
// with a line feed and an escape sequence), is one line like every other message,
// and the target's .lock is gone.
TEST(ImporterTest, AnUnexpectedExceptionIsReportedOnOneLineAndTheLockGoes) {
  test_support::TempDir dir;
  const fs::path eagle = dir / "Eagle.library";
  const fs::path target = dir / "target.vespolin";
  test_support::write_eagle_item(eagle, "item.info", "{}", {{"x.png", "x"}});
  test_support::make_library_folder(target);
  const StopRequested throwing = []() -> bool { throw std::runtime_error("bad folder a\nb\x1b[2J: gone"); };

  std::ostringstream out;
  std::ostringstream err;
  const int status = run_reporting_exceptions({eagle.string(), target.string()}, out, err, throwing);

  EXPECT_EQ(status, kExitFailed);
  EXPECT_EQ(err.str(), "予期しないエラー: bad folder a\\nb\\x1b[2J: gone\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(fs::exists(target / ".lock"));
}

}  // namespace
}  // namespace vespolin::lodestow
