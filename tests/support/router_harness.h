// A router with fake desktop facilities, and calls to it by name and JSON text,
// as the page makes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "commands/router.h"
#include "services/recent.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace vespolin::test_support {

// Everything a command needs, with the recent list in a temporary folder and
// the synchronous commands run inline on the calling thread.
struct TestApp {
  TempDir dir;
  commands::AppState state;
  FakeEventSink events;
  InlinePool pool;
  FakeFileScope file_scope;
  FakeClipboard clipboard;
  FakeLauncher launcher;
  std::unique_ptr<commands::Router> router;

  // `async_pool` runs the asynchronous work (by default the inline `pool`);
  // `table` holds the commands (by default all of the application's).
  explicit TestApp(platform::BlockingPool* async_pool = nullptr,
                   commands::CommandTable table = commands::all_commands());

  commands::Context context(platform::BlockingPool& async_pool);
  std::filesystem::path recent_list_file() const { return dir / "config" / services::recent::kListFileName; }
  // Creates and opens a new library `name` in the temporary folder through
  // library_create; returns its folder (the test fails if the command does).
  std::filesystem::path create_library(std::string_view name = "test.vespolin");
};

// Sends one call, with `args_json` parsed as the payload, and waits for its answer
// (at most a minute). The command must exist.
platform::CommandReply call(commands::Router& router, std::string_view name, std::string_view args_json = "{}");
// Sends one call carrying raw bytes instead of JSON.
platform::CommandReply call_with_bytes(commands::Router& router, std::string_view name);

// Short checks of an answer, with the answer printed when they fail.
testing::AssertionResult is_ok(const platform::CommandReply& reply);
// The error object {"code", "message"} with this code (and message, when given).
testing::AssertionResult is_error(const platform::CommandReply& reply, std::string_view code,
                                  std::string_view message = {});
testing::AssertionResult is_refusal(const platform::CommandReply& reply, std::string_view text);

}  // namespace vespolin::test_support
