#include "app/commands.h"

namespace vespolin::app {
namespace {

// TODO(lead): stands in for the command router until it is on main. Replace with
//   commands::AppState state;
//   platform::ThreadPool pool{4};
//   commands::Router router{commands::Context{state, services.events, pool, services.file_scope,
//                                             services.clipboard, launcher,
//                                             platform::config_dir() / "recent_libraries.json"},
//                           commands::make_command_thread()};
// in Parts below (declared in this order, destroyed router first), and return the router.
class NoCommands : public platform::CommandHandler {
 public:
  bool handle(const std::string&, platform::CommandPayload, platform::Responder) override { return false; }
};

}  // namespace

struct Commands::Parts {
  NoCommands handler;
};

Commands::Commands(host::DesktopServices&) : parts_(std::make_unique<Parts>()) {}

Commands::~Commands() = default;

platform::CommandHandler& Commands::handler() { return parts_->handler; }

}  // namespace vespolin::app
