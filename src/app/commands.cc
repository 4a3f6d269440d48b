#include "app/commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "commands/app_state.h"
#include "commands/router.h"
#include "commands/thumbnail_jobs.h"
#include "host/desktop_entry.h"
#include "platform/app_paths.h"
#include "platform/thread_pool.h"
#include "services/recent.h"

namespace vespolin::app {
namespace {

// Enough for the asynchronous commands and the background refresh, and for a
// thumbnail worker on every core (commands::thumbnail_workers).
size_t blocking_threads() { return std::max<size_t>(4, commands::thumbnail_workers()); }

}  // namespace

// Declaration order is construction order; the destructor takes them down so
// that nothing runs against released state: the router's command thread first,
// then the blocking pool (whose tasks reach the state and the router's context),
// and the state last, which closes an open library (database closed, lock removed).
// The background work is told first that the program ends, so that the pool's
// last tasks are the commands' and not the refresh's pages or thumbnail jobs,
// which the next open or check makes up for.
struct Commands::Parts {
  explicit Parts(host::DesktopServices& services) {
    pool.emplace(blocking_threads());
    router.emplace(commands::Context{state, services.events, *pool, services.file_scope, services.clipboard, launcher,
                                     platform::config_dir() / std::string(services::recent::kListFileName)},
                   commands::make_command_thread());
  }
  ~Parts() {
    state.exiting = true;
    router.reset();
    pool.reset();
  }

  commands::AppState state;
  host::DesktopLauncher launcher;
  std::optional<platform::ThreadPool> pool;
  std::optional<commands::Router> router;
};

Commands::Commands(host::DesktopServices& services) : parts_(std::make_unique<Parts>(services)) {}

Commands::~Commands() = default;

platform::CommandHandler& Commands::handler() { return *parts_->router; }

}  // namespace vespolin::app
