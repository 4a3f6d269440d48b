#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "commands/library.h"
#include "commands/thumbnail_jobs.h"
#include "platform/log.h"
#include "platform/low_priority.h"
#include "services/item_service/refresh.h"
#include "services/item_service/thumbnail.h"

namespace vespolin::commands::library {
namespace {

using vespolin::library::Library;

constexpr std::string_view kLogTarget = "commands::library";
// Rows read per hold of the library slot: a command waits for at most one such read.
constexpr int64_t kRowsPerRead = 2'000;
// Changed items taken over per hold of the slot: writing one, its full-text row
// above all, can take milliseconds, and a command waits for at most these few.
constexpr size_t kChangesPerHold = 4;

// One refresh after opening, carried from each page of rows to the next.
struct Refresh {
  AppState& state;
  platform::EventSink& events;
  platform::BlockingPool& pool;
  std::filesystem::path root;
  uint64_t number = 0;  // see RefreshRuns
  int64_t after = 0;    // the last row of the pages done
  size_t refreshed = 0;
  std::vector<model::ThumbnailJob> jobs{};  // of the items taken over
};

bool is_latest(const Refresh& refresh) {
  std::lock_guard lock(refresh.state.refreshes.mutex);
  return refresh.state.refreshes.value.latest == refresh.number;
}

// The program ends or a later refresh has started: the refresh ends, also inside
// the hashing of a large file, whose item the next one takes over.
bool is_over(const Refresh& refresh) { return refresh.state.exiting || !is_latest(refresh); }

// Commands go first: the refresh waits while any waits for the slot (take_slot),
// until it has the slot; the mutex alone would let the refresh take it back
// before a woken command runs. So a command, the page's first query after an
// open among them, waits for one hold of the refresh at most.
void give_way_to_commands(const Refresh& refresh) {
  while (refresh.state.slot_waiters > 0 && !is_over(refresh)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs `work` on the open library while holding the slot, if the refresh goes
// on: its library is still open and in place, no later refresh has started, and
// the program does not end; none otherwise. Waiting commands go first.
template <class F>
auto while_open(Refresh& refresh, F work) -> std::optional<std::invoke_result_t<F, Library&>> {
  give_way_to_commands(refresh);
  if (is_over(refresh)) return std::nullopt;
  std::lock_guard lock(refresh.state.library.mutex);
  const std::optional<Library>& open = refresh.state.library.value;
  if (!open || open->root() != refresh.root || !open->check_in_place()) return std::nullopt;
  return work(*refresh.state.library.value);
}

// From here on, opening the library again starts a refresh of it.
void stop_running(const Refresh& refresh) {
  std::lock_guard lock(refresh.state.refreshes.mutex);
  RefreshRuns& runs = refresh.state.refreshes.value;
  if (runs.latest == refresh.number) runs.running_for.reset();
}

void fail(Refresh& refresh, const AppError& error) {
  platform::log_warn(kLogTarget, format_message("実体変更の反映に失敗: {}", {error.display()}));
  stop_running(refresh);
}

// Starts the jobs of the thumbnails the library has marked as still to be made:
// those that an earlier run of the program left when it ended or was killed, or
// when the library's folder was moved, before their jobs ran. A database that
// cannot be read keeps the marks for the next open; the refresh says why.
void start_pending_thumbnails(Refresh& refresh) {
  auto jobs = while_open(refresh, services::item_service::pending_thumbnail_jobs);
  if (!jobs || !*jobs) return;
  spawn_thumbnail_jobs(refresh.state, refresh.pool, refresh.events, std::move(jobs->value()),
                       {kThumbnailRegenerationSkipped, kLogTarget});
}

// Ends the refresh. One that went through every row tells the page how many
// items changed, while holding the slot, so that the reload this triggers sees
// them all. Its thumbnails are remade in any case, also when another library
// was opened or this one closed meanwhile: their jobs carry the library's paths.
void finish(Refresh& refresh, bool went_through) {
  stop_running(refresh);
  if (went_through && refresh.refreshed > 0) {
    while_open(refresh, [&](Library&) {
      refresh.events.emit("items:refreshed", json::Value(refresh.refreshed));
      return true;
    });
  }
  spawn_thumbnail_jobs(refresh.state, refresh.pool, refresh.events, std::move(refresh.jobs),
                       {kThumbnailRegenerationSkipped, kLogTarget});
}

// Where the parts of `page` end that are taken over under one hold of the slot
// each: after every kChangesPerHold records of `changes`, and at the page's end.
std::vector<size_t> part_ends(const repository::items::FileRecordPage& page,
                              const std::vector<services::item_service::FileChange>& changes) {
  std::unordered_set<std::string_view> changed;
  for (const services::item_service::FileChange& change : changes) changed.insert(change.record.id);
  std::vector<size_t> ends;
  size_t in_part = 0;
  for (size_t i = 0; i < page.records.size(); ++i) {
    if (changed.contains(page.records[i].id) && ++in_part == kChangesPerHold) {
      ends.push_back(i + 1);
      in_part = 0;
    }
  }
  if (ends.empty() || ends.back() != page.records.size()) ends.push_back(page.records.size());
  return ends;
}

// Takes over what changed on the next page of rows, then queues the page after
// it on the pool. The slot is held only to read the rows and to take over what
// changed, a few items at a time; the files are tested in between without it,
// at the lowest processor priority, so commands keep running meanwhile, and what
// they change of the page's items is taken into account.
void refresh_page(const std::shared_ptr<Refresh>& refresh) {
  auto page = while_open(*refresh, [&](Library& library) {
    return services::item_service::read_records(library, refresh->after, kRowsPerRead);
  });
  if (!page) return finish(*refresh, false);
  if (!*page) return fail(*refresh, page->error());
  const std::vector<repository::items::FileRecord>& records = (*page)->records;
  if (records.empty()) return finish(*refresh, true);
  refresh->after = (*page)->last_row;
  std::vector<services::item_service::FileChange> changes;
  platform::run_at_lowest_priority([&] {
    changes = services::item_service::find_changes(refresh->root, records, [&] { return is_over(*refresh); });
  });
  size_t first = 0;
  for (const size_t end : part_ends(**page, changes)) {
    auto taken = while_open(*refresh, [&](Library& library) -> Result<void> {
      VESPOLIN_TRY_ASSIGN(items, services::item_service::take_over(
                                     library, services::item_service::part_of(**page, first, end), changes));
      refresh->refreshed += items.size();
      std::ranges::move(services::item_service::refresh_thumbnail_jobs(library, items),
                        std::back_inserter(refresh->jobs));
      return {};
    });
    if (!taken) return finish(*refresh, false);
    if (!*taken) return fail(*refresh, taken->error());
    first = end;
  }
  if (records.size() < static_cast<size_t>(kRowsPerRead)) return finish(*refresh, true);
  refresh->pool.spawn([refresh] { refresh_page(refresh); });
}

}  // namespace

// Takes over the files changed while the library was closed, a page of rows
// per task of the pool, and ends between two pages when another library (or
// none) is open, a later refresh has started, or the program ends, and in the
// last two cases also between two reads of a file it hashes. The page
// hears of it once, with the number of changed items, after they were all
// written; then the thumbnails of the changed pictures are remade. A library
// opened anew first gets the thumbnails it has marked as still to be made.
void spawn_refresh_from_disk(Context& context, Opening opening) {
  std::filesystem::path root;
  {
    const std::unique_lock lock = take_slot(context.state);
    if (!context.state.library.value) return;
    root = context.state.library.value->root();
  }
  uint64_t number = 0;
  {
    std::lock_guard lock(context.state.refreshes.mutex);
    RefreshRuns& runs = context.state.refreshes.value;
    if (opening == Opening::AlreadyOpen && runs.running_for == root) return;
    number = ++runs.latest;
    runs.running_for = root;
  }
  auto refresh =
      std::make_shared<Refresh>(Refresh{context.state, context.events, context.pool, std::move(root), number});
  context.pool.spawn([refresh, opening] {
    if (opening == Opening::Anew) start_pending_thumbnails(*refresh);
    refresh_page(refresh);
  });
}

}  // namespace vespolin::commands::library
