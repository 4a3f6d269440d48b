// The program that the item commands' kill trial kills (kill_trial_test.cc):
//
//   item_command_loop <library folder> <seed> <calls> [<command> <file call> <n>]
//
// It opens the library through the command router, as the desktop program does
// (the refresh after opening included), then makes `calls` calls at random, one
// after another, each answered before the next: renames, moves into and out of
// the trash and permanent deletions of one to three items, new notes, and two
// saves in a row of a live text item, as the editor saves edits that keep the
// text's length within a second (every saved text has the same length). It ends
// with 0 when every call succeeded; a failed call ends it with 1 and its answer
// on standard error. With the last three arguments it kills itself at that point
// (see kill_point.h).
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands/kill_point.h"
#include "commands/router.h"
#include "platform/thread_pool.h"
#include "services/note_service/text_rules.h"
#include "support/fake_host.h"

namespace vespolin {
namespace {

// The reply of the call; none, with the answer on standard error, for any other answer.
std::optional<json::Value> call(commands::Router& router, const std::string& name, const json::Value& args) {
  kill_point::CommandCall counted(name);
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

struct Entry {
  std::string id;
  bool text = false;  // one the editor saves
  bool trashed = false;
};

// Every item, live and trashed.
std::optional<std::vector<Entry>> list_items(commands::Router& router) {
  std::vector<Entry> entries;
  for (bool in_trash : {false, true}) {
    auto page = call(router, "items_query", {{"filter", {{"inTrash", in_trash}}}, {"limit", 1000}});
    if (!page) return std::nullopt;
    for (const json::Value& item : (*page)["items"]) {
      entries.push_back({item["id"].get<std::string>(),
                         services::note_service::is_editable_extension(item["ext"].get<std::string>()), in_trash});
    }
  }
  return entries;
}

void set_trashed(std::vector<Entry>& entries, const json::Value& ids, bool trashed) {
  for (Entry& entry : entries) {
    for (const json::Value& id : ids) {
      if (id.get<std::string>() == entry.id) entry.trashed = trashed;
    }
  }
}

// The text of the `version`th save of call `n`: every one has the same length.
std::string saved_text(uint64_t n, int version) {
  return "保存 " + std::to_string(1'000'000 + n).substr(1) + "-" + std::to_string(version) + " の本文";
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
  auto entries = list_items(router);
  if (!entries) return 1;

  std::mt19937_64 random(seed);
  auto pick = [&] { return (*entries)[random() % entries->size()].id; };
  auto some = [&] {
    json::Value picked = json::Value::array();
    for (uint64_t n = 1 + random() % 3; n > 0; --n) picked.push_back(pick());
    return picked;
  };
  for (uint64_t n = 0; n < calls && !entries->empty(); ++n) {
    const uint64_t choice = random() % 14;
    std::optional<json::Value> reply = json::Value();
    if (choice < 5) {
      reply = call(router, "item_rename", {{"id", pick()}, {"name", "名前 " + std::to_string(n)}});
    } else if (choice < 7) {
      const json::Value picked = some();
      reply = call(router, "items_trash", {{"ids", picked}});
      set_trashed(*entries, picked, true);
    } else if (choice < 9) {
      const json::Value picked = some();
      reply = call(router, "items_restore", {{"ids", picked}});
      set_trashed(*entries, picked, false);
    } else if (choice < 10) {
      const json::Value doomed = some();
      reply = call(router, "items_delete_permanently", {{"ids", doomed}});
      for (const json::Value& id : doomed) {
        std::erase_if(*entries, [&](const Entry& entry) { return entry.id == id.get<std::string>(); });
      }
    } else if (choice < 11) {
      reply = call(router, "note_create", {{"title", "ノート " + std::to_string(n)}});
      if (reply) entries->push_back({(*reply)["id"].get<std::string>(), true, false});
    } else {
      std::vector<std::string> editable;
      for (const Entry& entry : *entries) {
        if (entry.text && !entry.trashed) editable.push_back(entry.id);
      }
      if (editable.empty()) continue;
      const std::string id = editable[random() % editable.size()];
      for (int version = 1; version <= 2 && reply; ++version) {
        reply = call(router, "note_write", {{"id", id}, {"content", saved_text(n, version)}});
      }
    }
    if (!reply) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vespolin

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) {
    std::cerr << "usage: item_command_loop <library folder> <seed> <calls> [<command> <file call> <n>]\n";
    return 2;
  }
  if (argc == 7) vespolin::kill_point::choose({argv[4], argv[5], std::atoi(argv[6])});
  return vespolin::run(argv[1], std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10));
}
