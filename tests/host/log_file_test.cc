/*
 * Checks the format of a log line and the size cap of the log file. Lines reach the file through
 * CappedLogFile with a limit of 20 bytes, or through HostLogSink with the real limit. A line that
 * would pass the limit starts the file over.
 */
#include "host/log_file.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>
#include <iterator>

namespace vespolin::host {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LogLine, IsInUtcWithLevelAndTarget) {
  // 2024-05-01 09:03:07 UTC, whatever the local zone.
  const auto time = std::chrono::system_clock::from_time_t(1714554187);
  EXPECT_EQ(format_log_line(time, platform::LogLevel::Warn, "commands::library", "ライブラリ"),
            "[2024-05-01][09:03:07][WARN][commands::library] ライブラリ\n");
  EXPECT_EQ(format_log_line(time, platform::LogLevel::Info, "app", "x"), "[2024-05-01][09:03:07][INFO][app] x\n");
}

class CappedLogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vespolin-log-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    // The "logs" folder is not created here, so the first test below also shows that the log makes
    // it.
    path_ = folder_ / "logs" / "vespolin.log";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path path_;
};

TEST_F(CappedLogFileTest, StartsANewFileWhenTheLinesWouldPassTheLimit) {
  CappedLogFile log(path_, 20);
  log.append("0123456789\n");  // 11 bytes
  log.append("abcdefgh\n");    // 20: exactly the limit, still the same file
  EXPECT_EQ(read(path_), "0123456789\nabcdefgh\n");
  log.append("x\n");  // would pass the limit: the old file is gone
  EXPECT_EQ(read(path_), "x\n");
  // A single entry in the folder means that no copy of the old file is kept.
  EXPECT_EQ(std::distance(fs::directory_iterator(path_.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CappedLogFileTest, CountsWhatAnEarlierRunWrote) {
  fs::create_directories(path_.parent_path());
  // The 15 bytes already there and the 11 of the new line make 26, above the limit of 20, so the
  // first append replaces the file.
  std::ofstream(path_) << std::string(15, 'a');
  CappedLogFile log(path_, 20);
  log.append("0123456789\n");
  EXPECT_EQ(read(path_), "0123456789\n");
}

TEST_F(CappedLogFileTest, TheRealLimitIsFortyThousandBytes) {
  HostLogSink sink(path_.parent_path());
  const std::string message(100, 'm');
  size_t written = 0;
  // The timestamp has a fixed width, so any time gives the same size: 133 bytes for this message.
  const size_t line_size = format_log_line({}, platform::LogLevel::Info, "t", message).size();
  while (written + line_size <= kLogFileLimit) {
    sink.write(platform::LogLevel::Info, "t", message);
    written += line_size;
  }
  EXPECT_EQ(fs::file_size(path_), written);
  sink.write(platform::LogLevel::Info, "t", message);
  EXPECT_EQ(fs::file_size(path_), line_size);
}

}  // namespace
}  // namespace vespolin::host
