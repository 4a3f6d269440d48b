// The importer program: `lodestow <Eagle.library> <target.vespolin>`.
//
// Exit statuses: 0 when the walk over images/ ran to its end (single items may
// have failed), 1 when images/ is missing or unlistable or the target cannot be
// opened, 2 for a wrong command line. Fatal messages, one line per failed item
// and a progress line every 200 item folders go to `err`; the summary to `out`.
//
// The target library stays open, its .lock held, from the open to the end of the
// run, and is closed on every way out of run(): nothing here ends the process.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <system_error>
#include <vector>

#include "library/library.h"
#include "lodestow/migration.h"
#include "result.h"

namespace vespolin::lodestow {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// The walk was stopped on request before its end (128 + SIGINT, as a shell reports it).
inline constexpr int kExitStopped = 130;

// Asked between two item folders; true ends the walk early.
using StopRequested = std::function<bool()>;

// The counters of a walk, and whether it was stopped before its end.
struct WalkOutcome {
  MigrationCounters counters;
  bool stopped = false;
};

// Migrates every item folder (a folder, or a link to one, named "<id>.info") of
// `images` in listing order, writing one line to `err` per failed item and a
// progress line every 200 item folders. Fails only when `images` cannot be listed.
Result<WalkOutcome, std::error_code> migrate_images(library::Library& library, const std::filesystem::path& images,
                                                    std::ostream& err, const StopRequested& stop_requested);

// The whole program over its arguments (the program's name not included).
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
        const StopRequested& stop_requested);

// run() for the program's entry: an exception that escapes it (none is expected)
// unwinds the stack, so the target's .lock goes, and is reported on `err` as one
// line, "予期しないエラー: <its text>", shown as the other messages are; the run
// then ends with kExitFailed.
int run_reporting_exceptions(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                             const StopRequested& stop_requested);

}  // namespace vespolin::lodestow
