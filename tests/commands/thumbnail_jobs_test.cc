#include "commands/thumbnail_jobs.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/image_tools.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace vespolin::commands {
namespace {

using testing::convert;
using testing::shell_quoted;

TEST(ThumbnailJobs, AnnouncesEachWrittenThumbnailAndLogsEachFailure) {
  testing::TempDir dir;
  convert("-size 40x30 xc:blue " + shell_quoted(dir / "a.png"));
  testing::write_file(dir / "b.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
  convert("-size 20x20 xc:red " + shell_quoted(dir / "c.jpg"));
  std::vector<ThumbnailJob> jobs = {
      {"a", dir / "a.png", dir / "thumbs" / "a.webp"},
      {"b", dir / "b.svg", dir / "thumbs" / "b.webp"},
      {"c", dir / "c.jpg", dir / "thumbs" / "c.webp"},
  };
  testing::FakeEventSink events;
  testing::LogCapture log;
  run_thumbnail_jobs(events, jobs, {kThumbnailSkipped, "commands::items"});

  auto sent = events.events();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, "thumbnail:ready");
  EXPECT_EQ(json::write(sent[0].second), R"({"itemId":"a"})");
  EXPECT_EQ(json::write(sent[1].second), R"({"itemId":"c"})");
  EXPECT_TRUE(std::filesystem::exists(dir / "thumbs" / "a.webp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "thumbs" / "b.webp"));

  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::Info);
  EXPECT_EQ(lines[0].target, "commands::items");
  EXPECT_EQ(lines[0].message.rfind("サムネイル生成をスキップ (b): サムネイル生成に失敗: ", 0), 0u) << lines[0].message;
}

TEST(ThumbnailJobs, SpawnsOnlyWhenThereIsWork) {
  testing::ManualPool pool;
  testing::FakeEventSink events;
  spawn_thumbnail_jobs(pool, events, {}, {kThumbnailRegenerationSkipped, "commands::library"});
  EXPECT_EQ(pool.pending(), 0u);
  testing::LogCapture log;
  spawn_thumbnail_jobs(pool, events, {{"x", "/nonexistent/x.png", "/nonexistent/x.webp"}},
                       {kThumbnailRegenerationSkipped, "commands::library"});
  EXPECT_EQ(pool.pending(), 1u);
  EXPECT_TRUE(log.lines().empty()) << "nothing runs before the pool runs it";
  pool.run_all();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message.rfind("サムネイル再生成をスキップ (x): ", 0), 0u);
}

}  // namespace
}  // namespace vespolin::commands
