// AppState: the state every command shares, one instance per process.
//
// `library` is the library slot: the open library, or none. Only the library
// lifecycle commands put a Library in or take one out; everything else borrows
// it through with_library() while holding the slot's mutex. `opened_externally`
// holds the ids of items handed to other applications since the program
// started; it is not tied to a library and never saved.
//
// Lock order: `library` before the open library's Db mutex, never the other way
// round; `opened_externally`, `refreshes` and `thumbnails_waiting` are always
// taken alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "error.h"
#include "library/library.h"

namespace vespolin::commands {

// A value and the mutex that guards it.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value;
};

// The refreshes after opening a library (see commands/library.h).
struct RefreshRuns {
  // The number of the latest refresh started: only that one goes on.
  uint64_t latest = 0;
  // The library folder the latest one works on, while it runs.
  std::optional<std::filesystem::path> running_for;
};

struct AppState {
  Guarded<std::optional<library::Library>> library;
  Guarded<std::set<std::string>> opened_externally;
  Guarded<RefreshRuns> refreshes;
  // The thumbnails, by path, whose job is queued and has not started (see
  // commands/thumbnail_jobs.h).
  Guarded<std::set<std::filesystem::path>> thumbnails_waiting;
  // Set once, when the program ends: the work left in the background stops at
  // its next step instead of holding the exit, and the library's lock, up.
  std::atomic<bool> exiting{false};
  // How many callers of take_slot wait for the library slot: the refresh after
  // opening a library lets them go first (see commands/library.h).
  std::atomic<int> slot_waiters{0};
};

// Takes the library slot, counted in AppState::slot_waiters while it waits. Every
// command takes the slot this way.
inline std::unique_lock<std::mutex> take_slot(AppState& state) {
  ++state.slot_waiters;
  std::unique_lock lock(state.library.mutex);
  --state.slot_waiters;
  return lock;
}

// Runs `work` on the open Library while holding the library slot for its whole run.
// With no library open the work does not run: AppError::NoLibraryOpen; nor when
// the library's folder was moved or renamed since it was opened (the error of
// Library::check_in_place), since its files would be written at the old place.
template <class F>
auto with_library(AppState& state, F&& work) -> std::invoke_result_t<F, library::Library&> {
  const std::unique_lock lock = take_slot(state);
  if (!state.library.value) return AppError::no_library_open();
  if (auto in_place = state.library.value->check_in_place(); !in_place) return std::move(in_place).error();
  return std::forward<F>(work)(*state.library.value);
}

}  // namespace vespolin::commands
