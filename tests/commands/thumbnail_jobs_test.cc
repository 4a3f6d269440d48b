#include "commands/thumbnail_jobs.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/image_tools.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <set>

#include "platform/thread_pool.h"

namespace vespolin::commands {
namespace {

using test_support::convert;
using test_support::shell_quoted;

TEST(ThumbnailJobs, AnnouncesEachWrittenThumbnailAndLogsEachFailure) {
  test_support::TempDir dir;
  convert("-size 40x30 xc:blue " + shell_quoted(dir / "a.png"));
  test_support::write_file(dir / "b.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
  convert("-size 20x20 xc:red " + shell_quoted(dir / "c.jpg"));
  std::vector<model::ThumbnailJob> jobs = {
      {"a", dir / "a.png", dir / "thumbs" / "a.webp"},
      {"b", dir / "b.svg", dir / "thumbs" / "b.webp"},
      {"c", dir / "c.jpg", dir / "thumbs" / "c.webp"},
  };
  test_support::ManualPool pool;
  test_support::FakeEventSink events;
  test_support::LogCapture log;
  spawn_thumbnail_jobs(pool, events, jobs, {kThumbnailSkipped, "commands::items"});
  pool.run_all();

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
  test_support::ManualPool pool;
  test_support::FakeEventSink events;
  spawn_thumbnail_jobs(pool, events, {}, {kThumbnailRegenerationSkipped, "commands::library"});
  EXPECT_EQ(pool.pending(), 0u);
  test_support::LogCapture log;
  spawn_thumbnail_jobs(pool, events, {{"x", "/nonexistent/x.png", "/nonexistent/x.webp"}},
                       {kThumbnailRegenerationSkipped, "commands::library"});
  EXPECT_EQ(pool.pending(), 1u);
  EXPECT_TRUE(log.lines().empty()) << "nothing runs before the pool runs it";
  pool.run_all();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message.rfind("サムネイル再生成をスキップ (x): ", 0), 0u);
}

// The workers take the jobs in list order and queue themselves again after each
// one, so a task queued meanwhile waits for one job, not for the whole list.
TEST(ThumbnailJobs, WorkersTakeTheJobsInListOrderOneAtATime) {
  const size_t count = thumbnail_workers() * 2 + 1;
  std::vector<model::ThumbnailJob> jobs;
  for (size_t i = 0; i < count; ++i) {
    std::string id = "j" + std::to_string(i);
    jobs.push_back({id, "/nonexistent/" + id + ".png", "/nonexistent/" + id + ".webp"});
  }
  test_support::ManualPool pool;
  test_support::FakeEventSink events;
  test_support::LogCapture log;
  spawn_thumbnail_jobs(pool, events, jobs, {kThumbnailSkipped, "commands::items"});
  EXPECT_EQ(pool.pending(), thumbnail_workers());
  bool other_ran = false;
  pool.spawn([&] { other_ran = true; });
  pool.run_all();
  EXPECT_TRUE(other_ran);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), count);
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(lines[i].message.rfind("サムネイル生成をスキップ (j" + std::to_string(i) + ")", 0), 0u);
}

// On real threads every written thumbnail is announced once and every failure
// logged once, whatever order the workers finish in.
TEST(ThumbnailJobs, ParallelWorkersAnnounceEachThumbnailOnce) {
  test_support::TempDir dir;
  convert("-size 64x48 xc:green " + shell_quoted(dir / "green.png"));
  std::vector<model::ThumbnailJob> jobs;
  std::set<std::string> written;
  for (int i = 0; i < 24; ++i) {
    std::string id = "t" + std::to_string(i);
    bool fails = i % 5 == 0;
    jobs.push_back({id, fails ? dir / "missing.png" : dir / "green.png", dir / "thumbs" / (id + ".webp")});
    if (!fails) written.insert(id);
  }
  test_support::FakeEventSink events;
  test_support::LogCapture log;
  {
    platform::ThreadPool pool(4);
    spawn_thumbnail_jobs(pool, events, jobs, {kThumbnailSkipped, "commands::items"});
  }  // the pool finishes its queue, requeued workers included, before it goes
  std::multiset<std::string> announced;
  for (const auto& [name, payload] : events.events()) announced.insert(payload["itemId"].get<std::string>());
  EXPECT_EQ(announced, std::multiset<std::string>(written.begin(), written.end()));
  for (const std::string& id : written) EXPECT_TRUE(std::filesystem::exists(dir / "thumbs" / (id + ".webp"))) << id;
  EXPECT_EQ(log.lines().size(), jobs.size() - written.size());
}

}  // namespace
}  // namespace vespolin::commands
