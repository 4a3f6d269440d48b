// The program that the item commands' kill trial kills (kill_trial_test.cc):
//
//   item_command_loop <library folder> <seed> <calls>
//
// It opens the library through the command router, as the desktop program does
// (the refresh after opening included), then makes `calls` calls at random, one
// after another, each answered before the next: renames, and moves into and out
// of the trash and permanent deletions of one to three items. It ends with 0
// when every call succeeded; a failed call ends it with 1 and its answer on
// standard error.
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands/router.h"
#include "platform/thread_pool.h"
#include "support/fake_host.h"

namespace vespolin {
namespace {

// The reply of the call; none, with the answer on standard error, for any other answer.
std::optional<json::Value> call(commands::Router& router, const std::string& name, const json::Value& args) {
  std::promise<platform::CommandReply> answer;
  std::future<platform::CommandReply> answered = answer.get_future();
  if (!router.handle_text(name, json::write(args),
                          [&answer](platform::CommandReply reply) { answer.set_value(std::move(reply)); })) {
    std::cerr << "no such command: " << name << '\n';
    return std::nullopt;
  }
  platform::CommandReply reply = answered.get();
  if (reply.kind == platform::CommandReply::Kind::Ok) return std::move(reply.value);
  std::cerr << name << ' ' << json::write(args) << ": "
            << (reply.kind == platform::CommandReply::Kind::Error ? json::write(reply.value) : reply.text) << '\n';
  return std::nullopt;
}

// The ids of every item, live and trashed.
std::optional<std::vector<std::string>> item_ids(commands::Router& router) {
  std::vector<std::string> ids;
  for (bool in_trash : {false, true}) {
    auto page = call(router, "items_query", {{"filter", {{"inTrash", in_trash}}}, {"limit", 1000}});
    if (!page) return std::nullopt;
    for (const json::Value& item : (*page)["items"]) ids.push_back(item["id"].get<std::string>());
  }
  return ids;
}

int run(const std::filesystem::path& root, uint64_t seed, uint64_t calls) {
  commands::AppState state;
  test_support::FakeEventSink events;
  test_support::FakeFileScope file_scope;
  test_support::FakeClipboard clipboard;
  test_support::FakeLauncher launcher;
  // Declared before the router, so it outlives it and finishes what the calls started.
  platform::ThreadPool pool(2);
  commands::Router router(
      commands::Context{state, events, pool, file_scope, clipboard, launcher, root.parent_path() / "recent.json"},
      commands::make_command_thread());
  if (!call(router, "library_open", {{"path", root.string()}})) return 1;
  auto ids = item_ids(router);
  if (!ids) return 1;

  std::mt19937_64 random(seed);
  auto pick = [&] { return (*ids)[random() % ids->size()]; };
  auto some = [&] {
    json::Value picked = json::Value::array();
    for (uint64_t n = 1 + random() % 3; n > 0; --n) picked.push_back(pick());
    return picked;
  };
  for (uint64_t n = 0; n < calls && !ids->empty(); ++n) {
    const uint64_t choice = random() % 10;
    std::optional<json::Value> reply;
    if (choice < 5) {
      reply = call(router, "item_rename", {{"id", pick()}, {"name", "名前 " + std::to_string(n)}});
    } else if (choice < 7) {
      reply = call(router, "items_trash", {{"ids", some()}});
    } else if (choice < 9) {
      reply = call(router, "items_restore", {{"ids", some()}});
    } else {
      const json::Value doomed = some();
      reply = call(router, "items_delete_permanently", {{"ids", doomed}});
      for (const json::Value& id : doomed) std::erase(*ids, id.get<std::string>());
    }
    if (!reply) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vespolin

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: item_command_loop <library folder> <seed> <calls>\n";
    return 2;
  }
  return vespolin::run(argv[1], std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10));
}
