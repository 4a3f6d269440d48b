#include "commands/thumbnail_jobs.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/image_tools.h"
#include "support/item_files.h"
#include "support/log_capture.h"
#include "support/must.h"
#include "support/temp_dir.h"

#include <set>

#include "platform/thread_pool.h"
#include "services/import_service/import.h"
#include "services/item_service/rename.h"
#include "services/item_service/trash.h"

namespace vespolin::commands {
namespace {

using test_support::convert;
using test_support::must;
using test_support::shell_quoted;

// The job its import makes for a new picture item of `library` whose file is a
// copy of `picture`.
model::ThumbnailJob imported_job(library::Library& library, const std::string& id,
                                 const std::filesystem::path& picture) {
  const model::Item item = test_support::put_item(
      library, {id, id + picture.extension().string(), model::ItemKind::Image, test_support::read_file(picture)});
  return services::import_service::import_thumbnail_job(library, item).value();
}

// The runner with an open library in the slot, whose items the jobs are for.
class ThumbnailJobs : public testing::Test {
 protected:
  ThumbnailJobs() { state_.library.value.emplace(must(library::Library::create(dir_ / "test.vespolin"))); }

  library::Library& library() { return *state_.library.value; }

  // The job of a new item of the open library whose file is a copy of `picture`.
  model::ThumbnailJob item_job(const std::string& id, const std::filesystem::path& picture) {
    return imported_job(library(), id, picture);
  }

  std::vector<std::string> announced() const {
    std::vector<std::string> ids;
    for (const auto& [name, payload] : events_.events()) {
      EXPECT_EQ(name, "thumbnail:ready");
      ids.push_back(payload["itemId"].get<std::string>());
    }
    return ids;
  }

  test_support::TempDir dir_;
  AppState state_;
  test_support::FakeEventSink events_;
};

TEST_F(ThumbnailJobs, AnnouncesEachWrittenThumbnailAndLogsEachFailure) {
  convert("-size 40x30 xc:blue " + shell_quoted(dir_ / "a.png"));
  test_support::write_file(dir_ / "b.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
  convert("-size 20x20 xc:red " + shell_quoted(dir_ / "c.jpg"));
  std::vector<model::ThumbnailJob> jobs = {
      item_job("a", dir_ / "a.png"),
      item_job("b", dir_ / "b.svg"),
      item_job("c", dir_ / "c.jpg"),
  };
  test_support::ManualPool pool;
  test_support::LogCapture log;
  spawn_thumbnail_jobs(state_, pool, events_, jobs, {kThumbnailSkipped, "commands::items"});
  pool.run_all();

  auto sent = events_.events();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, "thumbnail:ready");
  EXPECT_EQ(json::write(sent[0].second), R"({"itemId":"a"})");
  EXPECT_EQ(json::write(sent[1].second), R"({"itemId":"c"})");
  EXPECT_TRUE(std::filesystem::exists(jobs[0].thumbnail));
  EXPECT_FALSE(std::filesystem::exists(jobs[1].thumbnail));

  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::Info);
  EXPECT_EQ(lines[0].target, "commands::items");
  EXPECT_EQ(lines[0].message.rfind("サムネイル生成をスキップ (b): サムネイル生成に失敗: ", 0), 0u) << lines[0].message;
}

TEST_F(ThumbnailJobs, SpawnsOnlyWhenThereIsWork) {
  test_support::ManualPool pool;
  spawn_thumbnail_jobs(state_, pool, events_, {}, {kThumbnailRegenerationSkipped, "commands::library"});
  EXPECT_EQ(pool.pending(), 0u);
  test_support::LogCapture log;
  spawn_thumbnail_jobs(state_, pool, events_,
                       {{"x", "/nonexistent", false, "x.png", "png", 1, "/nonexistent/thumbs/x.webp"}},
                       {kThumbnailRegenerationSkipped, "commands::library"});
  EXPECT_EQ(pool.pending(), 1u);
  EXPECT_TRUE(log.lines().empty()) << "nothing runs before the pool runs it";
  pool.run_all();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message.rfind("サムネイル再生成をスキップ (x): ", 0), 0u);
}

// A thumbnail asked for while a job for it waits to start (a check, or an open
// of the library, while an import's jobs wait) gets no second job: the waiting
// one renders the file as it stands when it starts. Once that job has started,
// or the program's end has left it, the thumbnail can be asked for again.
TEST_F(ThumbnailJobs, AThumbnailWhoseJobWaitsGetsNoSecondOne) {
  convert("-size 16x16 xc:teal " + shell_quoted(dir_ / "teal.png"));
  const model::ThumbnailJob job = item_job("picture", dir_ / "teal.png");
  test_support::ManualPool pool;
  spawn_thumbnail_jobs(state_, pool, events_, {job}, {kThumbnailSkipped, "commands::items"});
  spawn_thumbnail_jobs(state_, pool, events_, {job, job}, {kThumbnailSkipped, "commands::items"});
  EXPECT_EQ(pool.pending(), 1u);
  pool.run_all();
  EXPECT_EQ(announced(), std::vector<std::string>{"picture"});

  spawn_thumbnail_jobs(state_, pool, events_, {job}, {kThumbnailSkipped, "commands::items"});
  state_.exiting = true;
  pool.run_all();
  state_.exiting = false;  // as in a test's next run
  spawn_thumbnail_jobs(state_, pool, events_, {job}, {kThumbnailSkipped, "commands::items"});
  EXPECT_EQ(pool.pending(), 1u);
  pool.run_all();
  EXPECT_EQ(announced(), (std::vector<std::string>{"picture", "picture"}));
}

// The workers take the jobs in list order and queue themselves again after each
// one, so a task queued meanwhile waits for one job, not for the whole list.
TEST_F(ThumbnailJobs, WorkersTakeTheJobsInListOrderOneAtATime) {
  const size_t count = thumbnail_workers() * 2 + 1;
  std::vector<model::ThumbnailJob> jobs;
  for (size_t i = 0; i < count; ++i) {
    std::string id = "j" + std::to_string(i);
    jobs.push_back({id, "/nonexistent", false, id + ".png", "png", 1, "/nonexistent/thumbs/" + id + ".webp"});
  }
  test_support::ManualPool pool;
  test_support::LogCapture log;
  spawn_thumbnail_jobs(state_, pool, events_, jobs, {kThumbnailSkipped, "commands::items"});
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
TEST_F(ThumbnailJobs, ParallelWorkersAnnounceEachThumbnailOnce) {
  convert("-size 64x48 xc:green " + shell_quoted(dir_ / "green.png"));
  test_support::write_file(dir_ / "broken.png", "not a picture");
  std::vector<model::ThumbnailJob> jobs;
  std::set<std::string> written;
  for (int i = 0; i < 24; ++i) {
    std::string id = "t" + std::to_string(i);
    bool fails = i % 5 == 0;
    jobs.push_back(item_job(id, fails ? dir_ / "broken.png" : dir_ / "green.png"));
    if (!fails) written.insert(id);
  }
  test_support::LogCapture log;
  {
    platform::ThreadPool pool(4);
    spawn_thumbnail_jobs(state_, pool, events_, jobs, {kThumbnailSkipped, "commands::items"});
  }  // the pool finishes its queue, requeued workers included, before it goes
  const std::vector<std::string> ids = announced();
  EXPECT_EQ(std::multiset<std::string>(ids.begin(), ids.end()),
            std::multiset<std::string>(written.begin(), written.end()));
  for (const model::ThumbnailJob& job : jobs)
    EXPECT_EQ(std::filesystem::exists(job.thumbnail), written.contains(job.item_id)) << job.item_id;
  EXPECT_EQ(log.lines().size(), jobs.size() - written.size());
}

// A job carries its library's paths and finds its item's file when it runs: a
// move to the trash, a new name, another library opened or this one closed
// meanwhile cost no thumbnail. Only a deleted item gets none: its job finds no
// file, which is logged as for any job whose file is gone.
TEST_F(ThumbnailJobs, MakeTheThumbnailsOfItemsMovedMeanwhileInALibraryNoLongerOpen) {
  convert("-size 16x16 xc:navy " + shell_quoted(dir_ / "navy.png"));
  for (const bool another_opened : {true, false}) {
    SCOPED_TRACE(another_opened ? "another library opened" : "library closed");
    state_.library.value.reset();
    library::Library& library = state_.library.value.emplace(
        must(library::Library::create(dir_ / (another_opened ? "switched.vespolin" : "closed.vespolin"))));
    std::vector<model::ThumbnailJob> jobs;
    for (const char* id : {"kept", "trashed", "renamed", "deleted"})
      jobs.push_back(imported_job(library, id, dir_ / "navy.png"));
    test_support::ManualPool pool;
    test_support::LogCapture log;
    spawn_thumbnail_jobs(state_, pool, events_, jobs, {kThumbnailSkipped, "commands::items"});
    must(services::item_service::trash(library, {"trashed"}));
    must(services::item_service::rename(library, "renamed", "new name"));
    must(services::item_service::delete_permanently(library, {"deleted"}));
    state_.library.value.reset();
    if (another_opened) state_.library.value.emplace(must(library::Library::create(dir_ / "other.vespolin")));
    pool.run_all();
    for (const model::ThumbnailJob& job : jobs)
      EXPECT_EQ(std::filesystem::exists(job.thumbnail), job.item_id != "deleted") << job.item_id;
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message.rfind("サムネイル生成をスキップ (deleted): ", 0), 0u) << log.lines()[0].message;
  }
  EXPECT_EQ(announced(), (std::vector<std::string>{"kept", "trashed", "renamed", "kept", "trashed", "renamed"}));
}

// A command may hold the library for seconds (a large import): the jobs go on
// meanwhile.
TEST_F(ThumbnailJobs, DoNotWaitForACommandThatHoldsTheLibrary) {
  convert("-size 16x16 xc:teal " + shell_quoted(dir_ / "teal.png"));
  const model::ThumbnailJob job = item_job("picture", dir_ / "teal.png");
  platform::ThreadPool pool(1);
  {
    std::lock_guard held(state_.library.mutex);
    spawn_thumbnail_jobs(state_, pool, events_, {job}, {kThumbnailSkipped, "commands::items"});
    EXPECT_TRUE(events_.wait_for(1)) << "no thumbnail while a command held the library";
  }
  EXPECT_TRUE(std::filesystem::exists(job.thumbnail));
}

// Records the events and asks the program to end at the first one.
class EndingAtFirstEvent : public platform::EventSink {
 public:
  explicit EndingAtFirstEvent(AppState& state) : state_(state) {}
  void emit(std::string_view event, const json::Value& payload) override {
    recorded.emit(event, payload);
    state_.exiting = true;
  }
  test_support::FakeEventSink recorded;

 private:
  AppState& state_;
};

// When the program ends, the runners stop between their jobs instead of holding
// the exit up: the job under way is finished, and no other is started.
TEST_F(ThumbnailJobs, StartNoFurtherJobOnceTheProgramEnds) {
  convert("-size 16x16 xc:olive " + shell_quoted(dir_ / "olive.png"));
  std::vector<model::ThumbnailJob> jobs;
  for (const char* id : {"first", "second", "third"}) jobs.push_back(item_job(id, dir_ / "olive.png"));
  EndingAtFirstEvent events(state_);
  test_support::ManualPool pool;
  test_support::LogCapture log;
  spawn_thumbnail_jobs(state_, pool, events, jobs, {kThumbnailSkipped, "commands::items"});
  pool.run_all();
  ASSERT_EQ(events.recorded.events().size(), 1u);
  EXPECT_EQ(json::write(events.recorded.events()[0].second), R"({"itemId":"first"})");
  for (const model::ThumbnailJob& job : jobs)
    EXPECT_EQ(std::filesystem::exists(job.thumbnail), job.item_id == "first") << job.item_id;
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace vespolin::commands
