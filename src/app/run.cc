#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "app/commands.h"
#include "app/context.h"
#include "host/desktop_app.h"
#include "host/log_file.h"
#include "platform/app_paths.h"
#include "platform/log.h"

namespace vespolin::app {
namespace {

constexpr size_t kStartupStackSize = 8 * 1024 * 1024;

bool has_flag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == flag) return true;
  }
  return false;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
// Ends the process with the start-up failure status when that goes wrong.
host::AppContext context_from_startup_thread() {
  struct Startup {
    std::optional<host::AppContext> context;
  } startup;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStartupStackSize);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* self = static_cast<Startup*>(data);
        try {
          self->context = generate_context();
        } catch (...) {
          self->context.reset();
        }
        return nullptr;
      },
      &startup);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::fprintf(stderr, "8 MiB のスタックを持つスレッドを作成できませんでした: %s\n", std::strerror(created));
    std::exit(kStartupFailureStatus);
  }
  pthread_setname_np(thread, "context-create");
  pthread_join(thread, nullptr);
  if (!startup.context) {
    std::fprintf(stderr, "生成されたアプリケーションコンテキストの作成に失敗しました\n");
    std::exit(kStartupFailureStatus);
  }
  return std::move(*startup.context);
}

}  // namespace

int run(int argc, char** argv) {
  // Facilities first: logging, then the services the commands reach the desktop through.
  platform::set_log_sink(std::make_shared<host::HostLogSink>(platform::log_dir()));
  host::DesktopServices services;
  const host::DesktopOptions options{.automation = has_flag(argc, argv, "--automation"),
                                     .config_folder = platform::config_dir(),
                                     .data_folder = platform::data_dir()};
  // The managed state and the router.
  Commands commands(services);
  const host::AppContext context = context_from_startup_thread();

  host::DesktopApp app(context, commands.handler(), services, options);
  if (auto built = app.build(); !built) {
    std::fprintf(stderr, "アプリケーションの実行中にエラーが発生しました: %s\n", built.error().c_str());
    return kStartupFailureStatus;
  }
  platform::log_info("app::run", "Vespolin 0.1.0 を起動しました");
  app.run();
  // The main loop has ended: a clipboard read still waiting for it gives up, so
  // that the commands' threads can finish before the state is released.
  services.clipboard.shut_down();
  return 0;
}

}  // namespace vespolin::app
