#include "app/commands.h"

#include <optional>
#include <string>

#include "commands/app_state.h"
#include "commands/router.h"
#include "platform/app_paths.h"
#include "platform/thread_pool.h"
#include "services/recent.h"

namespace vespolin::app {
namespace {

constexpr size_t kBlockingThreads = 4;

// TODO(lead): stands in until the desktop launcher (opening items in other
// applications) is built; replace it there and drop this class.
class UnavailableLauncher : public platform::Launcher {
 public:
  Result<void> open_default(const std::filesystem::path&) override { return unavailable(); }
  Result<void> open_with(const std::filesystem::path&, const std::filesystem::path&) override { return unavailable(); }
  Result<void> reveal(const std::filesystem::path&) override { return unavailable(); }

 private:
  static AppError unavailable() { return AppError::library("他のアプリケーションで開く機能はまだありません"); }
};

}  // namespace

// Declaration order is construction order; the destructor takes them down so
// that nothing runs against released state: the router's command thread first,
// then the blocking pool (whose tasks reach the state and the router's context),
// and the state last, which closes an open library (database closed, lock removed).
struct Commands::Parts {
  explicit Parts(host::DesktopServices& services) {
    pool.emplace(kBlockingThreads);
    router.emplace(commands::Context{state, services.events, *pool, services.file_scope, services.clipboard,
                                     launcher, platform::config_dir() / std::string(services::recent::kListFileName)},
                   commands::make_command_thread());
  }
  ~Parts() {
    router.reset();
    pool.reset();
  }

  commands::AppState state;
  UnavailableLauncher launcher;
  std::optional<platform::ThreadPool> pool;
  std::optional<commands::Router> router;
};

Commands::Commands(host::DesktopServices& services) : parts_(std::make_unique<Parts>(services)) {}

Commands::~Commands() = default;

platform::CommandHandler& Commands::handler() { return *parts_->router; }

}  // namespace vespolin::app
