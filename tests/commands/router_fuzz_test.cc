// Fuzzing of the command arguments: every command of the router, on a small
// library, with random argument objects whose keys are the commands' own and
// whose values are random JSON. Every call must be answered (a reply, an error
// object or a refusal), and nothing may reach outside the library: what the
// launcher is asked to open lies inside it. Run with the sanitizers by hand for
// longer (see support/fuzz_budget.h).
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "support/fuzz_budget.h"
#include "support/random_json.h"
#include "support/router_harness.h"

namespace vespolin::commands {
namespace {

namespace fs = std::filesystem;

// Commands are picked by position, so a command absent from this list is never fuzzed. The size is
// written out: with fewer names than 48 the remaining entries would be empty strings, and with
// more the array would not compile.
constexpr std::array<std::string_view, 48> kCommands = {"library_create",
                                                        "library_open",
                                                        "library_close",
                                                        "library_recent",
                                                        "library_recent_remove",
                                                        "items_locations",
                                                        "item_set_location",
                                                        "items_set_location",
                                                        "tags_list",
                                                        "tag_create",
                                                        "tag_rename",
                                                        "tag_delete",
                                                        "tag_merge",
                                                        "tag_set_group",
                                                        "items_add_tags",
                                                        "items_remove_tags",
                                                        "items_tags",
                                                        "tag_groups_list",
                                                        "tag_group_create",
                                                        "tag_group_rename",
                                                        "tag_group_delete",
                                                        "tag_group_set_color",
                                                        "item_exif",
                                                        "item_open_external",
                                                        "item_open_with",
                                                        "item_reveal",
                                                        "items_query",
                                                        "items_trash",
                                                        "items_restore",
                                                        "items_delete_permanently",
                                                        "items_export",
                                                        "item_links",
                                                        "item_link_add",
                                                        "item_link_remove",
                                                        "items_link_add",
                                                        "note_create",
                                                        "note_read",
                                                        "note_write",
                                                        "item_rename",
                                                        "items_refresh_external",
                                                        "library_check",
                                                        "items_import",
                                                        "items_import_clipboard",
                                                        "items_import_url",
                                                        "smart_filters_list",
                                                        "smart_filter_create",
                                                        "smart_filter_rename",
                                                        "smart_filter_delete"};

// Every argument key any command reads.
constexpr std::array<std::string_view, 27> kKeys = {
    "appPath", "color", "content", "destDir",  "filter", "from",      "fromIds", "groupId", "id",
    "ids",     "into",  "itemIds", "latitude", "limit",  "longitude", "name",    "offset",  "options",
    "path",    "paths", "query",   "sort",     "tagIds", "tags",      "title",   "to",      "url"};

// Sets up a library with two imported texts and a tag, and gathers in texts_ the strings that
// random arguments may use. Without real ids and paths among them, nearly all calls would end at
// the first lookup and the deeper code would hardly run.
class RouterFuzz : public testing::Test {
 protected:
  // The working directory is changed first, before a command can resolve a relative path. The
  // member working_dir_ has recorded the old one by then, because members are initialised before
  // the constructor body runs.
  RouterFuzz() {
    // Relative paths in the arguments land in the test's own folder.
    fs::current_path(app_.dir.path());
    root_ = app_.create_library();
    test_support::write_file(app_.dir / "in" / "a.txt", "text");
    test_support::write_file(app_.dir / "in" / "n.md", "# note [[link]]");
    auto imported = test_support::call(
        *app_.router, "items_import",
        json::write(json::Value{{"paths", {(app_.dir / "in/a.txt").string(), (app_.dir / "in/n.md").string()}}}));
    // The ids of the imported items let random calls hit rows that exist, at least until a command
    // deletes them.
    for (const json::Value& item : imported.value["imported"]) texts_.push_back(item["id"]);
    auto tag = test_support::call(*app_.router, "tag_create", R"({"name":"fuzz"})");
    // Only a successful reply carries an id, so a failed one adds nothing to the pool.
    if (tag.kind == platform::CommandReply::Kind::Ok) texts_.push_back(tag.value["id"]);
    for (const char* path : {"out", "in/a.txt", "new.vespolin", "test.vespolin", "in"}) {
      texts_.push_back((app_.dir / path).string());
    }
    // The web addresses point at the local machine, so an import by URL does not go out to the
    // network. The others try a foreign scheme and strings that themselves hold JSON text.
    texts_.insert(texts_.end(), {root_.string(), "http://127.0.0.1:1/f.png", "https://127.0.0.1:1/", "ftp://x", "{}",
                                 R"({"text":"a","tagIds":[]})", "[null]"});
    // Gives exports a destination that exists; "new.vespolin" in the pool is not created here.
    fs::create_directories(app_.dir / "out");
  }
  // Runs before app_ is destroyed, so the process has left the test folder by the time that member
  // goes away. It also keeps later tests in this process from starting in the wrong directory.
  ~RouterFuzz() override { fs::current_path(working_dir_); }

  // Files handed to the launcher must lie in the library's item folders.
  void expect_launches_inside_library() {
    for (const auto& launch : app_.launcher.launches()) {
      // Resolves dots and symbolic links and accepts paths that no longer exist. A file such as
      // files/a/../../x becomes x directly under the root and fails the check below, although its
      // text begins with the right folder.
      const std::string file = fs::weakly_canonical(launch.file).string();
      // The closing slash keeps a sibling such as "files2" from passing. The prefix is compared as
      // text, so root_ has to be in canonical form already.
      EXPECT_TRUE(file.starts_with((root_ / "files/").string()) || file.starts_with((root_ / "trash/").string()))
          << launch.how << " " << file;
    }
  }

  // Must stay a member with an initialiser: reading it in the constructor body after the change of
  // directory would record the test folder instead.
  const fs::path working_dir_ = fs::current_path();
  test_support::TestApp app_;
  fs::path root_;
  std::vector<std::string> texts_;
};

TEST_F(RouterFuzz, EveryCommandAnswersEveryArgumentAndStaysInTheLibrary) {
  // Holds the random generator and decides when to stop. The key choices below draw from this same
  // generator, as do the random values.
  test_support::FuzzBudget budget(3'000);
  test_support::RandomJson random_json(budget.random(), texts_);
  std::uniform_int_distribution<size_t> key_count(0, 4);
  // Both bounds of this distribution are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> key_index(0, kKeys.size() - 1);
  // Stops at the first failure, so the report ends with the input that caused it and is not buried
  // under errors that follow from it.
  while (budget.next() && !HasFailure()) {
    // Takes the commands in turn instead of at random, so they all get nearly the same number of
    // inputs. A count of 50, for example, gives index 2, which is library_close.
    const std::string_view command = kCommands[budget.inputs_run() % kCommands.size()];
    json::Value args = json::Value::object();
    for (size_t i = key_count(budget.random()); i > 0; --i) {
      // A key drawn twice overwrites its earlier value, so an object can end up with fewer keys
      // than were drawn.
      args[std::string(kKeys[key_index(budget.random())])] = random_json.value();
    }
    // Kept as a string because it is both what the router receives and what a failure message
    // prints to repeat the call.
    const std::string text = json::write(args);
    platform::CommandReply reply = test_support::call(*app_.router, command, text);
    // Replies of the other kinds are accepted as they are; only an error object has a required
    // shape.
    if (reply.kind == platform::CommandReply::Kind::Error) {
      EXPECT_TRUE(reply.value.contains("code") && reply.value.contains("message")) << command << " " << text;
    }
    // Adds the command and its arguments to failures reported by the launch check, which does not
    // know them itself.
    SCOPED_TRACE(std::string(command) + " " + text);
    expect_launches_inside_library();
    // Keep the library open most of the time, whatever the commands did to it.
    if (budget.inputs_run() % 50 == 0) {
      // The reply is ignored, since the next round works with or without an open library. Because
      // 50 is not a multiple of the 48 commands, the reopening moves on by two commands each time:
      // index 2 at 50, index 4 at 100.
      test_support::call(*app_.router, "library_open", json::write(json::Value{{"path", root_.string()}}));
    }
  }
  // Shows how many inputs really ran, as the loop may also end early on a failure.
  std::cout << "command fuzz inputs: " << budget.inputs_run() << '\n';
}

}  // namespace
}  // namespace vespolin::commands
