/*
 * Drives the command router, mostly through small probe commands, and checks its replies to
 * command names, payloads, errors and threads. A call goes in as a name and a payload, the command
 * decodes its arguments, and the outcome reaches the caller's callback as an ok value, an error
 * object or a refusal text. A refusal means the arguments could not be decoded, while an error
 * object comes from the command's own work. The threading tests build their own tables and use a
 * gate or a hand-run pool, so queueing is observed without sleeping. The last test sends real
 * commands paths that hold a NUL.
 */
#include "commands/router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/thread_pool.h"
#include "support/router_harness.h"
#include "support/temp_dir.h"

namespace vespolin::commands {
namespace {

using test_support::call;
using test_support::call_with_bytes;
using test_support::is_error;
using test_support::is_ok;
using test_support::is_refusal;

// An empty optional becomes JSON null, so a test can tell "none" from a value such as an empty
// list.
json::Value optional_to_json(const auto& value) { return value ? json::Value(*value) : json::Value(); }

// Commands that echo what the argument rules gave them.
CommandTable probe_table() {
  CommandTable table;
  table.add_sync("probe_text", [](Context&, const Args& args) -> Outcome {
    VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
    return json::Value(id);
  });
  // The reads run in the order limit, latitude, groupId, tags, and the first failure returns its
  // refusal. The tests below rely on limit being read first.
  table.add_sync("probe_optional", [](Context&, const Args& args) -> Outcome {
    VESPOLIN_TRY_ASSIGN(limit, args.optional_integer("limit"));
    VESPOLIN_TRY_ASSIGN(latitude, args.optional_number("latitude"));
    VESPOLIN_TRY_ASSIGN(group, args.optional_text("groupId"));
    VESPOLIN_TRY_ASSIGN(tags, args.optional_text_list("tags"));
    return json::Value{{"limit", optional_to_json(limit)},
                       {"latitude", optional_to_json(latitude)},
                       {"groupId", optional_to_json(group)},
                       {"tags", optional_to_json(tags)}};
  });
  // The filter is read before the sort and the ids, so a payload with several bad arguments is
  // refused for the filter.
  table.add_sync("probe_query", [](Context&, const Args& args) -> Outcome {
    VESPOLIN_TRY_ASSIGN(filter, args.item_filter("filter"));
    VESPOLIN_TRY_ASSIGN(sort, args.optional_item_sort("sort"));
    VESPOLIN_TRY_ASSIGN(ids, args.required_text_list("ids"));
    return json::Value{{"inTrash", filter.in_trash}, {"sorted", sort.has_value()}, {"ids", ids}};
  });
  // with_library runs the lambda on the open library. With none open the lambda is not entered and
  // the reply is the no_library_open error.
  table.add_sync("probe_library", [](Context& context, const Args&) -> Outcome {
    return with_library(context.state, [](library::Library& library) -> Result<json::Value> {
      return json::Value(library.meta().format_version);
    });
  });
  // The empty message checks that the error object keeps its message key even when there is
  // nothing to say.
  table.add_sync("probe_error", [](Context&, const Args&) -> Outcome { return AppError::library(""); });
  return table;
}

TEST(Router, AnswersOnlyExactCommandNames) {
  test_support::TestApp app;
  // Near misses of a real name: wrong case, a trailing space, one letter too many, and the empty
  // name. Matching must neither trim nor fold case.
  for (std::string name : {"Library_close", "library_close ", "library_closed", "", "LIBRARY_CLOSE"}) {
    bool answered = false;
    // For an unknown name handle() returns false and drops the callback, so the caller has to
    // answer by itself. handle_text() must do the same for a payload given as text.
    EXPECT_FALSE(app.router->handle(name, json::Value::object(), [&](platform::CommandReply) { answered = true; }))
        << name;
    EXPECT_FALSE(app.router->handle_text(name, "{}", [&](platform::CommandReply) { answered = true; })) << name;
    EXPECT_FALSE(answered) << name;
  }
  // The exact spelling works, which shows that the refusals above came from the names.
  EXPECT_TRUE(is_ok(call(*app.router, "library_close")));
}

TEST(Router, RequiredArguments) {
  test_support::TestApp app(nullptr, probe_table());
  struct Case {
    std::string payload;
    std::string refusal;  // empty: accepted
  };
  const std::string prefix = "invalid args `id` for command `probe_text`: ";
  // A payload that is not an object counts as one without the key, so an array and a bare string
  // get the same text as {}. A key that is present but null is a type error instead, because the
  // value is there and is not a string.
  const Case cases[] = {
      {R"({"id": "x", "unknown": [1, {"deep": null}]})", ""},
      {"{}", prefix + "command probe_text missing required key id"},
      {"[]", prefix + "command probe_text missing required key id"},
      {R"("id")", prefix + "command probe_text missing required key id"},
      {R"({"ID": "x"})", prefix + "command probe_text missing required key id"},
      {R"({"id": null})", prefix + "invalid type: null, expected a string"},
      {R"({"id": 5})", prefix + "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto reply = call(*app.router, "probe_text", c.payload);
    if (c.refusal.empty()) {
      EXPECT_TRUE(is_ok(reply)) << c.payload;
      // Unknown keys, however deeply nested, are ignored and do not disturb the wanted one.
      EXPECT_EQ(reply.value, "x");
    } else {
      EXPECT_TRUE(is_refusal(reply, c.refusal)) << c.payload;
    }
  }
  EXPECT_TRUE(
      is_refusal(call_with_bytes(*app.router, "probe_text"),
                 prefix + "command probe_text expected a value for key id but the IPC call used a bytes payload"));
}

TEST(Router, OptionalArguments) {
  test_support::TestApp app(nullptr, probe_table());
  // Three ways to say little: a null limit and an absent groupId both arrive as none, while the
  // empty tags list is a value and stays a list.
  auto reply = call(*app.router, "probe_optional", R"({"limit": null, "latitude": 35, "tags": []})");
  ASSERT_TRUE(is_ok(reply));
  EXPECT_TRUE(reply.value["limit"].is_null());
  EXPECT_TRUE(reply.value["latitude"].is_number_float());  // the integer 35 arrives as 35.0
  EXPECT_EQ(reply.value["latitude"].get<double>(), 35.0);
  EXPECT_TRUE(reply.value["groupId"].is_null());
  EXPECT_EQ(reply.value["tags"], json::Value::array());

  // A payload that is not an object leaves every optional argument none.
  reply = call(*app.router, "probe_optional", "[1, 2]");
  ASSERT_TRUE(is_ok(reply));
  EXPECT_EQ(json::write(reply.value), R"({"limit":null,"latitude":null,"groupId":null,"tags":null})");

  const std::string limit = "invalid args `limit` for command `probe_optional`: ";
  // A number's spelling decides its type: 1e3 is floating point although it is whole, and is
  // reported as 1000.0. 9223372036854775808 is 2^63, one more than an i64 holds, so the type is
  // right and the refusal says "invalid value".
  const std::pair<std::string, std::string> refused[] = {
      {R"({"limit": 10.5})", limit + "invalid type: floating point `10.5`, expected i64"},
      {R"({"limit": "10"})", limit + "invalid type: string \"10\", expected i64"},
      {R"({"limit": 1e3})", limit + "invalid type: floating point `1000.0`, expected i64"},
      {R"({"limit": 9223372036854775808})", limit + "invalid value: integer `9223372036854775808`, expected i64"},
      // The first failing argument ends the decoding.
      {R"({"limit": true, "latitude": "north"})", limit + "invalid type: boolean `true`, expected i64"},
      {R"({"latitude": "north"})",
       "invalid args `latitude` for command `probe_optional`: invalid type: string \"north\", expected f64"},
      {R"({"tags": ["a", 1]})",
       "invalid args `tags` for command `probe_optional`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& [payload, refusal] : refused) {
    EXPECT_TRUE(is_refusal(call(*app.router, "probe_optional", payload), refusal)) << payload;
  }
  // Raw bytes fail the first argument even when it is optional.
  EXPECT_TRUE(is_refusal(call_with_bytes(*app.router, "probe_optional"),
                         limit + "command probe_optional expected a value for key limit but the IPC call used a "
                                 "bytes payload"));
}

TEST(Router, RecordArguments) {
  test_support::TestApp app(nullptr, probe_table());
  auto reply = call(*app.router, "probe_query", R"({"filter": {"inTrash": true}, "sort": "nameAsc", "ids": ["a"]})");
  ASSERT_TRUE(is_ok(reply));
  EXPECT_EQ(json::write(reply.value), R"({"inTrash":true,"sorted":true,"ids":["a"]})");
  // The empty filter object is accepted here, so decoding goes on and the refusal is about the
  // sort.
  EXPECT_TRUE(is_refusal(call(*app.router, "probe_query", R"({"filter": {}, "sort": "random", "ids": []})"),
                         "invalid args `sort` for command `probe_query`: unknown variant `random`, expected one of "
                         "`importedDesc`, `importedAsc`, `modifiedDesc`, `modifiedAsc`, `createdDesc`, `createdAsc`, "
                         "`nameAsc`, `nameDesc`, `sizeDesc` or `sizeAsc`"));
  // A null filter does not stand for an empty one: the argument must be an object, even if it has
  // no keys.
  EXPECT_TRUE(is_refusal(call(*app.router, "probe_query", R"({"filter": null, "ids": []})"),
                         "invalid args `filter` for command `probe_query`: invalid type: null, expected struct "
                         "ItemFilter"));
}

TEST(Router, RefusesArgumentTextThatIsNotOneJsonValue) {
  test_support::TestApp app(nullptr, probe_table());
  // Column 13 is the opening quote of the second "id", counted from 1. A repeated key is refused
  // instead of letting one of the two values win. The text names no argument, because it fails
  // before an argument is looked up.
  EXPECT_TRUE(is_refusal(call(*app.router, "probe_text", R"({"id": "a", "id": "b"})"),
                         "invalid args for command `probe_text`: duplicate field `id` at line 1 column 13"));
  // The object ends at column 11, and the stray x stands at column 13.
  EXPECT_TRUE(is_refusal(call(*app.router, "probe_text", R"({"id": "a"} x)"),
                         "invalid args for command `probe_text`: trailing characters at line 1 column 13"));
  // Also for commands without arguments: nothing runs.
  EXPECT_TRUE(is_refusal(call(*app.router, "probe_error", R"({"a": {"b": 1, "b": 2}})"),
                         "invalid args for command `probe_error`: duplicate field `b` at line 1 column 16"));
}

TEST(Router, AppErrorsBecomeTheErrorObject) {
  test_support::TestApp app(nullptr, probe_table());
  auto reply = call(*app.router, "probe_error");
  EXPECT_TRUE(is_error(reply, "library", ""));
  // Comparing the written text also fixes the key order, code before message.
  EXPECT_EQ(json::write(reply.value), R"({"code":"library","message":""})");
  EXPECT_TRUE(is_error(call(*app.router, "probe_library"), "no_library_open", "ライブラリが開かれていません"));
}

TEST(Router, RunsSynchronousCommandsInArrivalOrderOffTheCallersThread) {
  test_support::TestApp app;
  std::promise<void> release;
  // A shared_future can be copied into the command's closure; a plain future can only be moved.
  std::shared_future<void> released = release.get_future().share();
  // Needs no lock: the commands that write it run one after another on the command thread, and the
  // test reads it only after the router is gone.
  std::vector<int> order;
  CommandTable table;
  table.add_sync("wait", [released, &order](Context&, const Args&) -> Outcome {
    released.wait();
    order.push_back(0);
    return json::Value();
  });
  table.add_sync("note", [&order](Context&, const Args& args) -> Outcome {
    VESPOLIN_TRY_ASSIGN(n, args.optional_integer("n"));
    // A missing n would be noted as -1, a value the expected list does not hold.
    order.push_back(static_cast<int>(n.value_or(-1)));
    return json::Value();
  });
  // Atomic because the callbacks run on the command thread while this thread reads the count.
  std::atomic<int> answered = 0;
  {
    // The inner scope makes the router's destructor part of the test. The router must also go
    // before order and answered, since its queued commands and callbacks hold references to them.
    Router router(app.context(app.pool), make_command_thread(), std::move(table));
    auto count = [&](platform::CommandReply) { ++answered; };
    // The first command blocks the command thread; handle() still returns at once.
    ASSERT_TRUE(router.handle("wait", json::Value::object(), count));
    for (int n = 1; n <= 20; ++n) ASSERT_TRUE(router.handle("note", json::Value{{"n", n}}, count));
    // All 21 commands are accepted, but "wait" holds the only command thread, so no reply can have
    // come yet.
    EXPECT_EQ(answered, 0);
    // The gate must open before the scope ends, as the destructor waits for the queue and "wait"
    // would otherwise block it for good.
    release.set_value();
  }  // destroying the router finishes the queued commands
  EXPECT_EQ(answered, 21);
  // "wait" notes 0 and the others 1 to 20, so any overtaking shows as a list out of order.
  std::vector<int> expected;
  for (int n = 0; n <= 20; ++n) expected.push_back(n);
  EXPECT_EQ(order, expected);
}

TEST(Router, AsynchronousCommandsDecodeAndRunOnThePool) {
  // Declared before the app, which gets a pointer to it, so that it outlives the app.
  test_support::ManualPool pool;
  CommandTable table;
  // The text is the message for an exception that leaves the command: {} is replaced by what(), so
  // "boom" gives "作業が失敗しました: boom".
  table.add_async("slow", "作業が失敗しました: {}", [](Context&, const Args& args) -> Outcome {
    VESPOLIN_TRY_ASSIGN(what, args.required_text("what"));
    if (what == "throw") throw std::runtime_error("boom");
    return json::Value(what);
  });
  test_support::TestApp app(&pool, std::move(table));
  std::vector<platform::CommandReply> replies;
  auto keep = [&](platform::CommandReply reply) { replies.push_back(std::move(reply)); };
  ASSERT_TRUE(app.router->handle("slow", json::Value{{"what", "done"}}, keep));
  // handle() returns true even for a payload the command cannot use: the name is known, and the
  // refusal comes later through the callback.
  ASSERT_TRUE(app.router->handle("slow", std::vector<uint8_t>{0}, keep));
  ASSERT_TRUE(app.router->handle("slow", json::Value{{"what", "throw"}}, keep));
  // Nothing is decoded or run before the pool runs the tasks.
  EXPECT_TRUE(replies.empty());
  // One task for each call, run in the order of the calls, which is why the replies can be checked
  // by index.
  EXPECT_EQ(pool.run_all(), 3u);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_TRUE(is_ok(replies[0]));
  EXPECT_EQ(replies[0].value, "done");
  EXPECT_TRUE(is_refusal(replies[1],
                         "invalid args `what` for command `slow`: command slow expected a value for key "
                         "what but the IPC call used a bytes payload"));
  EXPECT_TRUE(is_error(replies[2], "library", "作業が失敗しました: boom"));
}

// A NUL ends a path for the system, which would then use another path than the
// one given: every path argument holding one is refused before the disk is touched.
TEST(PathArguments, ANulIsRefusedBeforeTheDiskIsTouched) {
  namespace fs = std::filesystem;
  test_support::TestApp app;
  // The library stays open, so the last check can tell whether library_open replaced it.
  const fs::path root = app.create_library();
  const fs::path scratch = app.dir / "scratch";
  fs::create_directories(scratch / "x");
  test_support::write_file(scratch / "a.txt", "a");
  // A real item is imported so that the export and the open-with below have a valid id, leaving
  // the path as their one bad argument.
  auto imported =
      call(*app.router, "items_import", json::write(json::Value{{"paths", {(scratch / "a.txt").string()}}}));
  ASSERT_TRUE(is_ok(imported));
  const std::string id = imported.value["imported"][0]["id"];
  // Built by count, because a "\0" literal would be read as a C string and give an empty one.
  const std::string nul(1, '\0');

  // Cut at the NUL, these paths would still mean something to the system: a new library's place,
  // the open library, an existing folder, a real program. A command that missed the check would
  // therefore act instead of failing.
  const std::pair<std::string, json::Value> calls[] = {
      {"library_create", {{"path", (scratch / "new").string() + nul + "y.vespolin"}}},
      {"library_open", {{"path", root.string() + nul + "other"}}},
      {"library_recent_remove", {{"path", root.string() + nul}}},
      // The cut path is an existing folder under which every name is taken by the
      // cut name: a numbered name would never be found.
      {"items_export", {{"ids", {id}}, {"destDir", (scratch / "x").string() + nul + "y"}}},
      {"item_open_with", {{"id", id}, {"appPath", "/bin/true" + nul + "x"}}},
  };
  for (const auto& [name, args] : calls) {
    EXPECT_TRUE(
        is_error(call(*app.router, name, json::write(args)), "invalid_input", "パスに NUL 文字が含まれています"))
        << name;
  }
  // No trace of the cut paths: no folder made, no file exported, no program launched, and the same
  // library still open.
  EXPECT_FALSE(fs::exists(scratch / "new"));
  EXPECT_TRUE(fs::is_empty(scratch / "x"));
  EXPECT_TRUE(app.launcher.launches().empty());
  EXPECT_EQ(app.state.library.value->root(), root);
}

}  // namespace
}  // namespace vespolin::commands
